/*
 * Checks the label that shows one axis: its texts and colours, the split into clickable areas,
 * mouse presses, visibility and repainting. Much of this needs no window, since texts(),
 * speedText(), areasFor() and fittedPixelSize() can be asked directly. In the texts() test a row
 * describes drive, interpreter state and flags, and the test prepares drive and state before it
 * gives them to the label. A mouse press needs a paint first, because until then the label has no
 * areas to match it against.
 */
#include <QtTest>

#include <cmath>
#include <limits>

#include "zqdrivefixture.h"
#include "zqgaxislabel.h"
#include "zqgcode.h"

namespace {

// OffPausePoint: 1.25 units past the pause point, Backwards: short of it.
enum Setup { Plain = 0, Auto = 1, NotHomed = 2, Disabled = 4, Checked = 8, OffPausePoint = 16, Backwards = 32 };

// Counts the paints of a widget.
struct PaintCounter : QObject
{
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The comparison adds 1 for a paint and 0 for other events. Returning false lets the event
        // go on to the widget, which must still paint itself.
        count += e->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

} // namespace

class tst_ZqGAxisLabel : public QObject
{
    Q_OBJECT
private slots:
    void texts_data()
    {
        QTest::addColumn<QString>("drive");     // G-drive name, "plain X" or "none"
        QTest::addColumn<QString>("gcode");     // lines of the state, "-" for no state
        QTest::addColumn<int>("setup");
        QTest::addColumn<double>("speed");      // units per second
        QTest::addColumn<QStringList>("texts"); // name, middle, position, speed
        QTest::addColumn<QList<QColor>>("colors"); // name, middle, speed
        using C = QList<QColor>;
        const QColor black = Qt::black, gray = Qt::gray, green = Qt::green, red = Qt::red;
        const QColor darkRed = Qt::darkRed, darkGreen = Qt::darkGreen, blue = Qt::blue;

        QTest::newRow("homed, no state: drive position in the middle")
            << "X" << "-" << int(Plain) << 0.0
            << QStringList{"X:", "12.345", "12.345", "0"} << C{black, black, darkGreen};
        // The work position -2.5 comes from setGPos() and takes the middle as soon as there is a
        // state, even one with no lines loaded.
        QTest::newRow("with a state: work position")
            << "X" << "" << int(Plain) << 0.0
            << QStringList{"X:", "-2.500", "12.345", "0"} << C{black, black, darkGreen};
        QTest::newRow("not homed") << "X" << "" << int(NotHomed) << 0.0
            << QStringList{"X:", "-2.500", "12.345", "0"} << C{black, red, darkGreen};
        QTest::newRow("disabled") << "X" << "" << int(Disabled) << 0.0
            << QStringList{"X:", "-2.500", "12.345", "0"} << C{gray, black, darkGreen};
        QTest::newRow("auto") << "X" << "" << int(Auto) << 0.0
            << QStringList{"X:", "auto", "12.345", "0"} << C{green, black, darkGreen};
        QTest::newRow("auto, no state") << "X" << "-" << int(Auto) << 0.0
            << QStringList{"X:", "auto", "12.345", "0"} << C{green, black, darkGreen};
        // Disabled wins over automatic for the colour of the name: gray, not green.
        QTest::newRow("auto, disabled") << "X" << "" << int(Auto | Disabled) << 0.0
            << QStringList{"X:", "auto", "12.345", "0"} << C{gray, black, darkGreen};
        QTest::newRow("checked") << "X" << "" << int(Checked) << 0.0
            << QStringList{"X:", "*-2.500", "12.345", "0"} << C{black, black, darkGreen};
        QTest::newRow("checked, auto") << "X" << "" << int(Checked | Auto) << 0.0
            << QStringList{"X:", "*auto", "12.345", "0"} << C{green, black, darkGreen};
        QTest::newRow("moving 10 units/s") << "X" << "" << int(Plain) << 10.0
            << QStringList{"X:", "-2.500", "12.345", "600"} << C{black, black, darkGreen};
        // 0.001 units/s are 0.06 a minute, rounded to one decimal.
        QTest::newRow("creeping 0.001 units/s") << "X" << "" << int(Plain) << 0.001
            << QStringList{"X:", "-2.500", "12.345", "0.1"} << C{black, black, darkGreen};
        // A correction marker replaces the speed: at 10 units/s the text is " +RL3", not 600.
        QTest::newRow("G41 on X") << "X" << "G41 D3" << int(Plain) << 10.0
            << QStringList{"X:", "-2.500", "12.345", " +RL3"} << C{black, black, darkGreen};
        QTest::newRow("G42 on Y") << "Y" << "G42 D4" << int(Plain) << 10.0
            << QStringList{"Y:", "-2.500", "12.345", " +RR4"} << C{black, black, darkGreen};
        QTest::newRow("G43 on Z") << "Z" << "G43 H2" << int(Plain) << 10.0
            << QStringList{"Z:", "-2.500", "12.345", " +H2"} << C{black, black, red};
        QTest::newRow("G44 on Z") << "Z" << "G44 H5" << int(Plain) << 10.0
            << QStringList{"Z:", "-2.500", "12.345", " -H5"} << C{black, black, blue};
        // The marker depends on the axis: G41 and G42 show on X and Y here, G43 and G44 on Z, and
        // a mismatch leaves the speed of 600.
        QTest::newRow("G43 is no marker on X") << "X" << "G43 H2" << int(Plain) << 10.0
            << QStringList{"X:", "-2.500", "12.345", "600"} << C{black, black, darkGreen};
        QTest::newRow("G41 is no marker on Z") << "Z" << "G41 D3" << int(Plain) << 10.0
            << QStringList{"Z:", "-2.500", "12.345", "600"} << C{black, black, darkGreen};
        QTest::newRow("G41 ended by G40") << "X" << "G41 D3\nG40" << int(Plain) << 0.0
            << QStringList{"X:", "-2.500", "12.345", "0"} << C{black, black, darkGreen};
        // The move back to the pause point comes before speed and marker: 1.25 past it reads
        // -1.250, the signed distance still to go.
        QTest::newRow("off the pause point: the move back, not the speed") << "X" << "" << int(OffPausePoint) << 10.0
            << QStringList{"X:", "-2.500", "12.345", "-1.250"} << C{black, black, red};
        QTest::newRow("off the pause point: the move back, not the marker") << "Z" << "G43 H2" << int(OffPausePoint)
            << 0.0 << QStringList{"Z:", "-2.500", "12.345", "-1.250"} << C{black, black, red};
        QTest::newRow("off the pause point the other way: signed") << "Y" << "" << int(OffPausePoint | Backwards)
            << 0.0 << QStringList{"Y:", "-2.500", "12.345", "+1.250"} << C{black, black, red};
        QTest::newRow("no G-name: drive name, empty middle, no marker") << "FEEDER" << "G41 D3" << int(Plain) << 0.0
            << QStringList{"FEEDER:", "", "12.345", "0"} << C{black, black, darkGreen};
        // Same name X, but made with drive() instead of gdrive(): it still shows the work
        // position, while the name turns gray and G41 gives no marker.
        QTest::newRow("not a G-drive: no marker") << "plain X" << "G41 D3" << int(NotHomed) << 0.0
            << QStringList{"X:", "-2.500", "12.345", "0"} << C{gray, red, darkGreen};
        QTest::newRow("no drive") << "none" << "-" << int(Plain) << 0.0
            << QStringList{"?:", "0000.00", "0000.00", "0000"} << C{gray, darkRed, darkGreen};
    }
    void texts()
    {
        QFETCH(QString, drive);
        QFETCH(QString, gcode);
        QFETCH(int, setup);
        QFETCH(double, speed);
        QFETCH(QStringList, texts);
        QFETCH(QList<QColor>, colors);

        ZqDriveFixture f;
        ZqDrive *d = nullptr;
        // "plain X" makes a drive that is not a G-drive; FEEDER is made by gdrive() with an empty
        // G-name. With "none" d stays null, so the setup steps below are skipped.
        if (drive == "plain X")
            d = f.drive("X", 12.345);
        else if (drive != "none")
            d = f.gdrive(drive, drive == "FEEDER" ? QString() : drive, 12.345);
        if (d && speed != 0)
            ZqDriveFixture::setSpeed(d, speed);
        if (d && (setup & Auto))
            QVERIFY(d->setAuto());
        if (d && (setup & NotHomed))
            d->setTruPosition(false);
        if (d && (setup & Disabled))
            d->setEnable(false);

        // "-" stands for no interpreter at all.
        ZqGCode state;
        // An empty string gives no lines, yet the label still gets the state below; only "-"
        // leaves it without one.
        const QStringList lines = gcode == "-" ? QStringList() : gcode.split('\n', Qt::SkipEmptyParts);
        for (const QString &line : lines)
            QCOMPARE(state.loadStr(line), QString());

        ZqGAxisLabel label;
        label.setDrive(d);
        if (gcode != "-")
            label.setGCode(&state);
        label.setGPos(-2.5);
        label.setChecked(setup & Checked);
        // The value is the way back, so its sign is opposite to the offset: 1.25 past the point
        // gives -1.25.
        if (setup & OffPausePoint)
            label.setPauseReturn(setup & Backwards ? 1.25 : -1.25);

        const ZqGAxisLabel::Texts t = label.texts();
        QCOMPARE((QStringList{t.name, t.middle, t.position, t.speed}), texts);
        QCOMPARE((QList<QColor>{t.nameColor, t.middleColor, t.speedColor}), colors);
    }

    void speedText_data()
    {
        QTest::addColumn<double>("unitsPerSecond");
        QTest::addColumn<QString>("text");
        // Speeds are shown a minute, with just enough decimals for a digit other than zero: 1e-7 *
        // 60 = 0.000006 rounds to 0.00001 at five decimals, 1e-8 * 60 = 0.0000006 to 0.000001 at
        // six. At six it stops, so 1e-300 shows only zeros.
        QTest::newRow("stopped") << 0.0 << "0";
        QTest::newRow("10 units/s") << 10.0 << "600";
        QTest::newRow("0.001 units/s") << 0.001 << "0.1";
        QTest::newRow("backwards 0.001 units/s") << -0.001 << "-0.1";
        QTest::newRow("1e-7 units/s") << 1e-7 << "0.00001";
        QTest::newRow("1e-8 units/s: the sixth decimal") << 1e-8 << "0.000001";
        QTest::newRow("tiny: six decimals at most") << 1e-300 << "0.000000";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "nan";
    }
    void speedText()
    {
        QFETCH(double, unitsPerSecond);
        QFETCH(QString, text);
        QCOMPARE(ZqGAxisLabel::speedText(unitsPerSecond), text);
    }

    void areas()
    {
        // Neighbouring areas share their edge, and the far corner is (198, 18) for a size of 200
        // by 20, which leaves the last column and row outside. A QRect built from two points
        // includes both.
        const ZqGAxisLabel::Areas a = ZqGAxisLabel::areasFor(QSize(200, 20));
        QCOMPARE(a.name, QRect(QPoint(0, 0), QPoint(20, 18)));
        QCOMPARE(a.middle, QRect(QPoint(20, 0), QPoint(150, 18)));
        QCOMPARE(a.upperRight, QRect(QPoint(150, 0), QPoint(198, 9)));
        QCOMPARE(a.lowerRight, QRect(QPoint(150, 9), QPoint(198, 18)));
    }

    void press_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("type");
        // Type 0 is the name, 1 the middle, 2 either area on the right, and -1 stands for no
        // signal. On a shared column the left area wins: x = 20 is name, x = 150 is middle.
        QTest::newRow("name") << QPoint(5, 10) << 0;
        QTest::newRow("column shared by name and middle") << QPoint(20, 10) << 0;
        QTest::newRow("middle") << QPoint(80, 10) << 1;
        QTest::newRow("column shared by middle and right") << QPoint(150, 3) << 1;
        QTest::newRow("speed") << QPoint(170, 3) << 2;
        QTest::newRow("row shared by the right areas") << QPoint(170, 9) << 2;
        QTest::newRow("drive position") << QPoint(198, 18) << 2;
        QTest::newRow("right border") << QPoint(199, 5) << -1;
        QTest::newRow("bottom border") << QPoint(80, 19) << -1;
    }
    void press()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, type);
        ZqDriveFixture f;
        QWidget parent;             // hidden: nothing paints until asked
        ZqGAxisLabel label(&parent);
        label.setDrive(f.gdrive("A1", "A"));
        label.resize(200, 20);
        QSignalSpy presses(&label, &ZqGAxisLabel::changedPress);

        QTest::mousePress(&label, Qt::LeftButton, {}, pos);
        QCOMPARE(presses.count(), 0);       // no areas before the first paint

        // grab() paints the label although its parent is hidden, and from then on presses find
        // their area. The next press uses the right button, so the signal must not be tied to the
        // left one.
        label.grab();
        QTest::mousePress(&label, Qt::RightButton, {}, pos);
        if (type < 0) {
            QCOMPARE(presses.count(), 0);
        } else {
            QCOMPARE(presses.count(), 1);
            // The signal carries the G-name A, not the drive name A1.
            QCOMPARE(presses[0], (QVariantList{"A", type}));
        }
    }

    void pressWithoutDriveIsIgnored()
    {
        ZqGAxisLabel label;
        label.resize(200, 20);
        label.grab();
        QSignalSpy presses(&label, &ZqGAxisLabel::changedPress);
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 10));
        QCOMPARE(presses.count(), 0);
    }

    void visibleExactlyWithADrive()
    {
        ZqDriveFixture f;
        QWidget parent;
        ZqGAxisLabel label(&parent);
        // isHidden() tells the label's own state; isVisible() would be false throughout, because
        // the parent is never shown.
        QVERIFY(label.isHidden());
        label.setDrive(f.gdrive("X", "X"));
        QVERIFY(!label.isHidden());
        label.setDrive(nullptr);
        QVERIFY(label.isHidden());
        QCOMPARE(label.getName(), QString("?"));
    }

    void checkedRepaintsWorkPositionWaits()
    {
        ZqDriveFixture f;
        ZqGAxisLabel label;
        label.setDrive(f.gdrive("X", "X"));
        // There is no show() call: setDrive() has to make the label visible. The counter is
        // installed only after the window is exposed, to keep the first paint out of the count.
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        PaintCounter paints;
        label.installEventFilter(&paints);
        label.setGPos(5);
        QCoreApplication::processEvents();
        // A new position asks for no repaint by itself, whereas setChecked() below must cause one.
        QCOMPARE(paints.count, 0);
        label.setChecked(true);
        QTRY_COMPARE(paints.count, 1);
    }

    void longTextIsFittedSmaller()
    {
        const QFont font;
        const QString text = "-123456789.000";
        const int fitted = ZqGAxisLabel::fittedPixelSize(font, text, 40, 60);
        QVERIFY(fitted < 40);
        QFont f = font;
        f.setPixelSize(fitted);
        QVERIFY(QFontMetrics(f).horizontalAdvance(text) <= 60 + 2);
        QCOMPARE(ZqGAxisLabel::fittedPixelSize(font, "1", 40, 60), 40);
        // With no width to fit into, the wanted size comes back unchanged.
        QCOMPARE(ZqGAxisLabel::fittedPixelSize(font, text, 40, 0), 40);
    }
};

QTEST_MAIN(tst_ZqGAxisLabel)
#include "tst_zqgaxislabel.moc"
