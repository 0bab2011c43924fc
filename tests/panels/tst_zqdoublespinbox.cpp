/*
 * Checks how the spin box reads, shows and refuses numbers, from single strings up to typed keys
 * and the keypad. The early tests call validate() and valueFromText() directly with tables of
 * text; the later ones send keys and mouse events and compare the inner line edit with value().
 * Two rules run through them: the value is the number as rounded for display, and a number outside
 * the range stays visible but is not taken. The keypad tests arm a helper before the double click,
 * which answers or closes the keypad if it opens.
 */
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>

#include "spinprobe.h"
#include "whenopen.h"
#include "zqdoublespinbox.h"
#include "zqnumpadwidget.h"

namespace {
// The spin box's own lineEdit() is protected, so the edit is looked up among its children.
QLineEdit *edit(QAbstractSpinBox &spin)
{
    return spin.findChild<QLineEdit *>();
}
} // namespace

class tst_ZqDoubleSpinBox : public QObject
{
    Q_OBJECT
private slots:
    void validate_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("shown");
        // Acceptable text can be taken as it stands, Intermediate text can be typed on, and
        // Invalid text is kept out of the line. The last column is the text after validate(),
        // which turns commas into points even in text it rejects: 1,2,3 comes back as 1.2.3.
        const int ok = QValidator::Acceptable, mid = QValidator::Intermediate, bad = QValidator::Invalid;
        QTest::newRow("comma") << "" << "" << "1,5" << ok << "1.5";
        QTest::newRow("point") << "" << "" << "1.5" << ok << "1.5";
        QTest::newRow("trailing point") << "" << "" << "2." << ok << "2.";
        QTest::newRow("negative") << "" << "" << "-3" << ok << "-3";
        QTest::newRow("empty") << "" << "" << "" << mid << "";
        QTest::newRow("lone minus") << "" << "" << "-" << mid << "-";
        QTest::newRow("no digit before point") << "" << "" << ".5" << bad << ".5";
        QTest::newRow("minus, no digit before point") << "" << "" << "-.5" << bad << "-.5";
        QTest::newRow("two points") << "" << "" << "1.2.3" << bad << "1.2.3";
        QTest::newRow("two commas") << "" << "" << "1,2,3" << bad << "1.2.3";
        QTest::newRow("letter") << "" << "" << "1a" << bad << "1a";
        QTest::newRow("blank") << "" << "" << "1 2" << bad << "1 2";
        QTest::newRow("suffix") << "" << "Hz" << "100Hz" << ok << "100Hz";
        QTest::newRow("suffix, comma") << "" << "Hz" << "0,5Hz" << ok << "0.5Hz";
        // Only Intermediate, so that the suffix can be deleted or typed one letter at a time.
        QTest::newRow("half a suffix") << "" << "Hz" << "100H" << mid << "100H";
        QTest::newRow("suffix alone") << "" << "Hz" << "Hz" << mid << "Hz";
        QTest::newRow("letter before suffix") << "" << "Hz" << "10xHz" << bad << "10xHz";
        QTest::newRow("prefix") << "X=" << "" << "X=-7" << ok << "X=-7";
        QTest::newRow("half a prefix") << "X=" << "" << "=-7" << mid << "=-7";
        QTest::newRow("prefix and suffix") << "F " << " %" << "F 12,5 %" << ok << "F 12.5 %";
        // Beyond the range: shown as typed, never taken.
        QTest::newRow("above the range") << "" << "" << "1000.01" << mid << "1000.01";
        QTest::newRow("below the range") << "" << "" << "-1001" << mid << "-1001";
        // With two decimals 1000.004 becomes 1000.00, the maximum itself, while 1000.01 above
        // stays over it.
        QTest::newRow("in the range once rounded") << "" << "" << "1000.004" << ok << "1000.004";
    }
    void validate()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QFETCH(QString, text);
        QFETCH(int, state);
        QFETCH(QString, shown);
        ZqDoubleSpinBox spin;
        spin.setRange(-1000, 1000);
        spin.setPrefix(prefix);
        spin.setSuffix(suffix);
        int pos = text.size();
        // The text is passed by reference and may be rewritten, which is why it is compared once
        // more afterwards.
        QCOMPARE(int(spin.validate(text, pos)), state);
        QCOMPARE(text, shown);
    }

    void conversion_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("comma") << "" << "1,5" << 1.5;
        QTest::newRow("trailing point") << "" << "2." << 2.0;
        QTest::newRow("blanks around") << "" << " 7 " << 7.0;
        QTest::newRow("suffix") << "Hz" << "100Hz" << 100.0;
        // Half a suffix is no number: the value stays, never "10" of "100H".
        QTest::newRow("half a suffix") << "Hz" << "100H" << 42.0;
        // What the box shows: its two decimals.
        QTest::newRow("more decimals than shown") << "" << "2.726" << 2.73;
        QTest::newRow("rounded down") << "" << "-0,004" << 0.0;
    }
    void conversion()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, text);
        QFETCH(double, value);
        ZqDoubleSpinBox spin;
        spin.setRange(-1000, 1000);
        // The value that must come back when the text is no number, as for 100H with the suffix
        // Hz.
        spin.setValue(42);
        spin.setSuffix(suffix);
        QCOMPARE(spin.valueFromText(text), value);
    }

    void textHasAPointWhateverTheLocale()
    {
        const QLocale before;
        // German writes 2,500 and 12.345,500. Both the default locale and the box's own are set,
        // so neither may bring in a comma or a group separator.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ZqDoubleSpinBox spin;
        spin.setLocale(QLocale(QLocale::German, QLocale::Germany));
        spin.setRange(-1e6, 1e6);
        spin.setDecimals(3);
        spin.setValue(2.5);
        const QString text = spin.text();
        const QString big = spin.textFromValue(12345.5);
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the German default to the tests that follow.
        QLocale::setDefault(before);
        QCOMPARE(text, QString("2.500"));
        QCOMPARE(big, QString("12345.500"));
    }

    void typedCommaShowsAPoint()
    {
        ZqDoubleSpinBox spin;
        spin.setDecimals(3);
        edit(spin)->clear();
        QTest::keyClicks(&spin, "1,5");
        QCOMPARE(edit(spin)->text(), QString("1.5"));
        QCOMPARE(spin.value(), 1.5);
        // While typing, the text stays as entered, 1.5; only this call fills it up to the three
        // decimals.
        spin.interpretText();
        QCOMPARE(spin.text(), QString("1.500"));
    }

    // A typed number outside the range stays as typed, marked, and is never
    // taken: Return leaves it, and so does leaving the field, which keeps it
    // marked for the dialog's OK to tell; a step takes the box's own value.
    void typedValueOutOfRangeIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("above the maximum") << "5000";
        QTest::newRow("below the minimum") << "-3";
    }
    void typedValueOutOfRangeIsRefused()
    {
        QFETCH(QString, typed);
        ZqDoubleSpinBox spin;
        spin.setRange(0, 100);
        spin.setValue(42);
        QSignalSpy refused(&spin, &ZqDoubleSpinBox::refusedChanged);
        edit(spin)->clear();
        // Typing 5000 passes through 5 and 50, both in range, so the value 42 checked below also
        // proves that no such beginning was kept.
        QTest::keyClicks(&spin, typed);
        QCOMPARE(edit(spin)->text(), typed);
        QVERIFY(spin.isRefused());
        QCOMPARE(edit(spin)->palette().color(QPalette::Text), QColor(Qt::red));
        QTest::keyClick(&spin, Qt::Key_Return);
        QCOMPARE(edit(spin)->text(), typed);
        QCOMPARE(spin.value(), 42.0);
        // The box is never shown and has no real focus to lose, so the event is sent to it
        // directly.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&spin, &leave);
        QCOMPARE(spin.value(), 42.0);
        QCOMPARE(spin.text(), typed);
        QVERIFY(spin.isRefused());
        QCOMPARE(spin.refusal(), typed + " is outside the range 0.00 to 100.00");
        QCOMPARE(edit(spin)->palette().color(QPalette::Text), QColor(Qt::red));
        // Steps from the kept 42 and not from the typed number, which also ends the refusal and
        // its red text.
        spin.stepBy(1);
        QCOMPARE(spin.value(), 43.0);
        QVERIFY(!spin.isRefused());
        QCOMPARE(spin.refusal(), QString());
        QCOMPARE(refused.last().first().toBool(), false);
        QCOMPARE(edit(spin)->palette().color(QPalette::Text), spin.palette().color(QPalette::Text));
    }

    // What the box returns is what it shows.
    void typedDecimalsAreTheShownOnes()
    {
        ZqDoubleSpinBox spin;
        spin.setRange(0, 10);
        edit(spin)->clear();
        QTest::keyClicks(&spin, "2.726");
        // Already rounded before Return is pressed, so a reader of value() never has to wait for
        // the entry to be finished.
        QCOMPARE(spin.value(), 2.73);
        QTest::keyClick(&spin, Qt::Key_Return);
        QCOMPARE(spin.text(), QString("2.73"));
        QCOMPARE(spin.value(), 2.73);
    }

    void signalsComeFromTheTextOnly()
    {
        SpinProbe<ZqDoubleSpinBox> spin;
        spin.resize(120, 30);
        spin.setRange(0, 10);
        QSignalSpy pressed(&spin, &ZqDoubleSpinBox::pressed);
        QSignalSpy released(&spin, &ZqDoubleSpinBox::released);
        QTest::mousePress(edit(spin), Qt::LeftButton);
        QTest::mouseRelease(edit(spin), Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(released.count(), 1);

        const QPoint up = spin.upArrow();
        QTest::mousePress(&spin, Qt::LeftButton, {}, up);
        QTest::mouseRelease(&spin, Qt::LeftButton, {}, up);
        // Proves that the press hit the arrow and made a step; without it the unchanged counts
        // below would say nothing.
        QCOMPARE(spin.value(), 1.0);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(released.count(), 1);
    }

    void doubleClickTypesThroughTheKeypad()
    {
        ZqDoubleSpinBox spin;
        spin.setRange(-1000, 1000);
        spin.setDecimals(3);
        spin.show();
        QWidget *receiver = nullptr;
        // Armed first, as the value is expected to be there when mouseDClick() returns, so the
        // keypad has to be answered within that call.
        whenOpen<ZqNumPadWidget>(&spin, [&](ZqNumPadWidget *pad) {
            receiver = pad->getRecive();
            // Buttons are found by object name, and Clear comes first so that 7, point and 2
            // replace the shown number instead of adding to it.
            for (const char *name : {"pushButtonClear", "pushButton7", "pushButtonDot", "pushButton2", "pushButtonEnter"})
                pad->findChild<QPushButton *>(name)->click();
        });
        QSignalSpy doubleClicked(&spin, &ZqDoubleSpinBox::doubleclicked);
        QTest::mouseDClick(edit(spin), Qt::LeftButton);
        QCOMPARE(doubleClicked.count(), 1);
        QCOMPARE(receiver, &spin);
        QCOMPARE(spin.value(), 7.2);
        QVERIFY(!openWindow<ZqNumPadWidget>());
    }

    void keypadCanBeSwitchedOff()
    {
        ZqDoubleSpinBox spin;
        spin.show();
        bool opened = false;
        // Closes a keypad that opens against expectation, so that the test fails on opened instead
        // of waiting for an answer.
        whenOpen<ZqNumPadWidget>(&spin, [&](ZqNumPadWidget *pad) {
            opened = true;
            pad->close();
        });
        QSignalSpy doubleClicked(&spin, &ZqDoubleSpinBox::doubleclicked);
        ZqDoubleSpinBox::setUsenumpad(false);
        QTest::mouseDClick(edit(spin), Qt::LeftButton);
        // The switch is static and holds for all boxes, so it is set back before any comparison
        // can leave the function.
        ZqDoubleSpinBox::setUsenumpad(true);
        QCOMPARE(doubleClicked.count(), 1);
        QVERIFY(!opened);
    }
};

QTEST_MAIN(tst_ZqDoubleSpinBox)
#include "tst_zqdoublespinbox.moc"
