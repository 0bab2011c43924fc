#include <QtTest>

#include <QMessageBox>
#include <QPushButton>

#include <memory>

#include "whenopen.h"
#include "zqdoublespinbox.h"
#include "zqpamwidget.h"

Q_DECLARE_METATYPE(dataPad)

namespace {

dataPad profile(double vst, double vma, double aac, double ade, const QString &name = QStringLiteral("cut"))
{
    dataPad p;
    p.Vst = vst;
    p.Vma = vma;
    p.Aac = aac;
    p.Ade = ade;
    p.name = name;
    return p;
}

QString labels(const ZqPamWidget &editor)
{
    return QStringList{editor.ui.labelVst->text(), editor.ui.labelAac->text(), editor.ui.labelVma->text(),
                       editor.ui.labelAde->text()}
        .join(QLatin1Char(' '));
}

// Presses OK; the text of the warning it raised, empty when none.
QString pressOk(ZqPamWidget &editor)
{
    auto warning = std::make_shared<QString>();
    whenOpen<QMessageBox>(&editor, [warning](QMessageBox *box) {
        *warning = box->text();
        box->accept();
    });
    editor.show();
    editor.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    return *warning;
}

// Whether the dialog's own drawing has the colour at a point or next to it.
bool drawnNear(ZqPamWidget &editor, int x, int y, const QColor &colour)
{
    const QImage image = editor.grab().toImage();
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (image.pixelColor(x + dx, y + dy) == colour)
                return true;
    return false;
}

} // namespace

// The motion-profile editor: the fields per mode, what comes back from
// them, what OK refuses and the profile drawing.
class tst_ZqPamWidget : public QObject
{
    Q_OBJECT
private slots:
    void labelsPerMode_data()
    {
        QTest::addColumn<bool>("minutes");
        QTest::addColumn<bool>("time");
        QTest::addColumn<QString>("shown");
        QTest::newRow("rates per second") << false << false << "Vst(mm/sec) Aac(mm/sec^2) Vma(mm/sec) Ade(mm/sec^2)";
        QTest::newRow("rates per minute") << true << false << "Vst(mm/min) Aac(mm/sec^2) Vma(mm/min) Ade(mm/sec^2)";
        QTest::newRow("times per minute") << true << true << "Vst(mm/min) Aac(sec) Vma(mm/min) Ade(sec)";
    }

    void labelsPerMode()
    {
        QFETCH(bool, minutes);
        QFETCH(bool, time);
        QFETCH(QString, shown);
        ZqPamWidget editor(profile(10, 100, 50, -200), 1000);
        QCOMPARE(labels(editor), QStringLiteral("Vst(1/sec) Aac(1/sec^2) Vma(1/sec) Ade(1/sec^2)"));
        editor.setUnit(QStringLiteral("mm"));
        editor.setFminutes(minutes);
        editor.setAtime(time);
        QCOMPARE(labels(editor), shown);
    }

    // Speeds times 60 in minute mode; times in seconds, the deceleration positive.
    void fieldsPerMode_data()
    {
        QTest::addColumn<bool>("minutes");
        QTest::addColumn<bool>("time");
        QTest::addColumn<QList<double>>("fields");   // Vst, Aac, Vma, Ade
        QTest::newRow("rates per second") << false << false << QList<double>{10, 50, 100, 200};
        QTest::newRow("rates per minute") << true << false << QList<double>{600, 50, 6000, 200};
        QTest::newRow("times per second") << false << true << QList<double>{10, 1.8, 100, 0.45};
        QTest::newRow("times per minute") << true << true << QList<double>{600, 1.8, 6000, 0.45};
    }

    void fieldsPerMode()
    {
        QFETCH(bool, minutes);
        QFETCH(bool, time);
        QFETCH(QList<double>, fields);
        ZqPamWidget editor(profile(10, 100, 50, -200), 1000);
        editor.setFminutes(minutes);
        editor.setAtime(time);
        QCOMPARE((QList<double>{editor.ui.sbVst->value(), editor.ui.sbAac->value(), editor.ui.sbVma->value(),
                                editor.ui.sbAde->value()}),
                 fields);
    }

    // Untouched, a profile whose numbers the fields round comes back exactly.
    void untouchedFieldsComeBack_data()
    {
        QTest::addColumn<bool>("minutes");
        QTest::addColumn<bool>("time");
        QTest::newRow("rates per second") << false << false;
        QTest::newRow("rates per minute") << true << false;
        QTest::newRow("times per second") << false << true;
        QTest::newRow("times per minute") << true << true;
    }

    void untouchedFieldsComeBack()
    {
        QFETCH(bool, minutes);
        QFETCH(bool, time);
        const dataPad opened = profile(1.23456, 333.333333, 777.777777, -1234.56789);
        ZqPamWidget editor(opened, 1000);
        editor.setFminutes(minutes);
        editor.setAtime(time);
        const dataPad back = editor.getPad();
        QCOMPARE(back.Vst, opened.Vst);
        QCOMPARE(back.Vma, opened.Vma);
        QCOMPARE(back.Aac, opened.Aac);
        QCOMPARE(back.Ade, opened.Ade);
        QCOMPARE(back.name, opened.name);
    }

    // A typed time is the ramp's time: the rate is the speed change over it.
    // A speed changed with the time untouched keeps the time as opened.
    void timesGiveRates()
    {
        ZqPamWidget editor(profile(0, 100, 3000, -400), 1000);
        editor.setAtime(true);
        QVERIFY(editor.ui.sbAac->decimals() >= 4);
        QCOMPARE(editor.ui.sbAac->text(), QStringLiteral("0.0333"));
        editor.ui.sbAde->setValue(0.5);
        QCOMPARE(editor.getPad().Ade, -200.0);
        editor.ui.sbVma->setValue(200);
        const dataPad back = editor.getPad();
        QCOMPARE(back.Aac, 6000.0);
        QCOMPARE(back.Ade, -400.0);
    }

    // In time mode a time of 0 or equal speeds give no rate: an untouched
    // field keeps the stored rate, a typed one is refused with a message.
    void rampsWithoutRate_data()
    {
        QTest::addColumn<dataPad>("opened");
        QTest::addColumn<double>("typedVma");     // < 0: untouched
        QTest::addColumn<double>("typedTime");    // < 0: untouched
        QTest::addColumn<double>("aac");          // read back, when accepted
        QTest::addColumn<double>("ade");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("stored rate 0, untouched") << profile(0, 100, 0, -100) << -1.0 << -1.0 << 0.0 << -100.0 << "";
        // The deceleration keeps its time of 1 s.
        QTest::newRow("stored rate 0, speed changed")
            << profile(0, 100, 0, -100) << 150.0 << -1.0 << 0.0 << -150.0 << "";
        QTest::newRow("time 0 typed") << profile(0, 100, 50, -100) << -1.0 << 0.0 << 0.0 << 0.0 << "a ramp time of 0";
        QTest::newRow("Vma = Vst, time untouched") << profile(20, 100, 50, -100) << 20.0 << -1.0 << 50.0 << -100.0 << "";
        QTest::newRow("Vma = Vst, time typed")
            << profile(20, 100, 50, -100) << 20.0 << 3.0 << 0.0 << 0.0 << "Vma equal to Vst";
    }

    void rampsWithoutRate()
    {
        QFETCH(dataPad, opened);
        QFETCH(double, typedVma);
        QFETCH(double, typedTime);
        QFETCH(double, aac);
        QFETCH(double, ade);
        QFETCH(QString, refusal);
        ZqPamWidget editor(opened, 1000);
        editor.setAtime(true);
        if (typedVma >= 0)
            editor.ui.sbVma->setValue(typedVma);
        if (typedTime >= 0) {
            editor.ui.sbAac->setValue(1);
            editor.ui.sbAac->setValue(typedTime);
        }
        const QString warning = pressOk(editor);
        if (!refusal.isEmpty()) {
            QVERIFY2(warning.contains(refusal), qPrintable(warning));
            QVERIFY(editor.isVisible());
            QVERIFY(editor.result() != QDialog::Accepted);
            return;
        }
        QCOMPARE(warning, QString());
        QCOMPARE(editor.result(), int(QDialog::Accepted));
        QCOMPARE(editor.getPad().Aac, aac);
        QCOMPARE(editor.getPad().Ade, ade);
    }

    // A field shown red is named in OK's refusal by the label under it.
    void refusalNamesTheLabel_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        QTest::newRow("Vst") << "sbVst" << "99999999" << "Vst(mm/min)";
        QTest::newRow("Acc") << "sbAac" << "99999999999" << "Aac(mm/sec^2)";
        QTest::newRow("Vma") << "sbVma" << "99999999" << "Vma(mm/min)";
        QTest::newRow("Ade") << "sbAde" << "99999999999" << "Ade(mm/sec^2)";
    }

    void refusalNamesTheLabel()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, label);
        ZqPamWidget editor(profile(10, 100, 50, -200), 1000);
        editor.setUnit(QStringLiteral("mm"));
        editor.setFminutes(true);
        auto *box = editor.findChild<ZqDoubleSpinBox *>(field);
        QVERIFY(box);
        box->selectAll();
        QTest::keyClicks(box, typed);
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(box, &leave);
        QVERIFY(box->isRefused());
        const QString warning = pressOk(editor);
        QVERIFY2(warning.startsWith(label + ": " + typed + " is outside the range"), qPrintable(warning));
        QVERIFY(editor.result() != QDialog::Accepted);
    }

    // OK takes a start speed above the maximum as the maximum, as the
    // drawing does within 100 ms.
    void startSpeedLimitedToMaximum()
    {
        ZqPamWidget editor(profile(10, 100, 50, -200), 1000);
        editor.ui.sbVst->setValue(150);
        QCOMPARE(pressOk(editor), QString());
        QCOMPARE(editor.ui.sbVst->value(), 100.0);
        QCOMPARE(editor.getPad().Vst, 100.0);

        ZqPamWidget shown(profile(10, 100, 50, -200), 1000);
        shown.show();
        shown.ui.sbVst->setValue(120);
        QTRY_COMPARE(shown.ui.sbVst->value(), 100.0);
    }

    // A toggle shows the profile as opened: what was typed is dropped.
    void toggleRefillsFromTheOpenedProfile()
    {
        ZqPamWidget editor(profile(10, 100, 50, -200), 1000);
        editor.ui.sbVst->setValue(5);
        editor.ui.sbAac->setValue(70);
        editor.setFminutes(true);
        QCOMPARE(editor.ui.sbVst->value(), 600.0);
        QCOMPARE(editor.ui.sbAac->value(), 70.0);
        editor.setAtime(true);
        editor.setAtime(false);
        QCOMPARE(editor.ui.sbAac->value(), 50.0);
    }

    // The name is any typed text the stored profile list can hold.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("offered") << "mainMinus" << true;
        QTest::newRow("typed") << "fast_cut2" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("comma") << "a,b" << false;
        QTest::newRow("semicolon") << "a;b" << false;
        QTest::newRow("blank") << "fast cut" << false;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        ZqPamWidget editor(profile(10, 100, 50, -200), 1000);
        editor.ui.cbEditName->setEditText(name);
        const QString warning = pressOk(editor);
        QCOMPARE(warning.isEmpty(), accepted);
        if (accepted)
            QCOMPARE(editor.getPad().name, name);
    }

    void cancelRejects()
    {
        ZqPamWidget editor(profile(10, 100, 50, -200), 1000);
        editor.show();
        editor.ui.buttonBox->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(editor.result(), int(QDialog::Rejected));
        QVERIFY(!editor.isVisible());
    }

    // The plateau over the maximum-speed field, blue, and green while
    // that field or the name box has the focus; a zero acceleration draws
    // its ramp as a step ending at the acceleration field's right edge.
    void drawing()
    {
        ZqPamWidget editor(profile(0, 100, 0, -200), 1000);
        editor.resize(484, 220);
        editor.show();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        const int xVst = editor.ui.sbVst->x() + editor.ui.sbVst->width();
        const int xAac = editor.ui.sbAac->x() + editor.ui.sbAac->width();
        const int xVma = editor.ui.sbVma->x() + editor.ui.sbVma->width();
        const int plateau = (xAac + xVma) / 2;
        const int yBase = editor.ui.sbVst->y() - 10;
        const int xRamp = (xVst + editor.ui.sbAac->width() + xAac) / 2;
        const int yRamp = (10 + yBase) / 2;
        editor.ui.sbAde->setFocus();
        QTRY_VERIFY(drawnNear(editor, plateau, 10, Qt::blue));
        QVERIFY(drawnNear(editor, xRamp, yRamp, Qt::blue));
        editor.ui.sbVma->setFocus();
        QTRY_VERIFY(drawnNear(editor, plateau, 10, Qt::green));
        QVERIFY(drawnNear(editor, xRamp, yRamp, Qt::blue));
        editor.ui.cbEditName->setFocus();
        QTRY_VERIFY(drawnNear(editor, xRamp, yRamp, Qt::green));
        QVERIFY(drawnNear(editor, 2, yBase, Qt::green));
    }
};

QTEST_MAIN(tst_ZqPamWidget)
#include "tst_zqpamwidget.moc"
