/*
 * Tests an on-screen keypad that types into a spin box. A click on a pad button becomes key events
 * for the receiver given to setRecive, and a hardware key pressed on the pad works through the
 * matching button. The results are read from the spin box's line edit, because a half-typed or
 * empty text has no number to compare.
 */
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>

#include "zqdoublespinbox.h"
#include "zqnumpadwidget.h"
#include "zqspinbox.h"

namespace {

// The events the receiver gets, as "key 0" and "focus".
struct EventLog : QObject
{
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress)
            list << "key " + static_cast<QKeyEvent *>(e)->text();
        else if (e->type() == QEvent::FocusIn)
            list << "focus";
        // False passes the event on, so the spin box still handles the keys being logged.
        return false;
    }
    QStringList list;
};

// A keypad open over a real-number spin box with an empty text.
struct Pad
{
    // The receiver is set before Clear is clicked, as that click has to reach the spin box and
    // remove the text of its initial value. The negative range and the decimals let the tests type
    // a minus sign and a point.
    Pad()
    {
        spin.setRange(-1e6, 1e6);
        spin.setDecimals(3);
        spin.show();
        pad.show();
        pad.setRecive(&spin);
        button("pushButtonClear")->click();
    }
    QPushButton *button(const char *name) { return pad.findChild<QPushButton *>(name); }
    QString text() { return spin.findChild<QLineEdit *>()->text(); }
    bool anyButtonDown()
    {
        for (QPushButton *b : pad.findChildren<QPushButton *>())
            if (b->isDown())
                return true;
        return false;
    }

    // Declared before the pad, whose initialiser takes its address; members are destroyed in
    // reverse order, so the pad goes first.
    ZqDoubleSpinBox spin;
    ZqNumPadWidget pad{&spin};
};

} // namespace

class tst_ZqNumPadWidget : public QObject
{
    Q_OBJECT
private slots:
    void buttons_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("text");
        QTest::newRow("000 after 5") << QStringList{"5", "000"} << "5000";
        QTest::newRow("decimal") << QStringList{"1", "Dot", "5"} << "1.5";
        QTest::newRow("negative") << QStringList{"Minus", "2"} << "-2";
        QTest::newRow("backspace") << QStringList{"1", "2", "BS"} << "1";
        QTest::newRow("left, delete") << QStringList{"1", "2", "Left", "Del"} << "1";
        // Left puts the cursor between 1 and 2: backspace then removes the 1 and leaves "2",
        // whereas Del in the row above removes the 2 and leaves "1".
        QTest::newRow("left, backspace") << QStringList{"1", "2", "Left", "BS"} << "2";
        QTest::newRow("left, right, digit") << QStringList{"1", "2", "Left", "Right", "3"} << "123";
        QTest::newRow("all digits") << QStringList{"9", "8", "7", "6", "4", "3", "0"} << "9876430";
        QTest::newRow("a letter-free field refuses a second point")
            << QStringList{"1", "Dot", "Dot", "2"} << "1.2";
        QTest::newRow("clear") << QStringList{"4", "Clear"} << "";
    }
    void buttons()
    {
        QFETCH(QStringList, buttons);
        QFETCH(QString, text);
        Pad p;
        // The data rows hold only the end of each object name: "BS" stands for pushButtonBS.
        for (const QString &b : buttons)
            p.button(qPrintable("pushButton" + b))->click();
        QCOMPARE(p.text(), text);
        QVERIFY(p.pad.isVisible());
    }

    void eachZeroIsAKeyFollowedByFocus()
    {
        Pad p;
        EventLog log;
        // Installed after Pad has clicked Clear, so the log holds only what the 000 button sends.
        p.spin.installEventFilter(&log);
        p.button("pushButton000")->click();
        QCOMPARE(log.list, (QStringList{"key 0", "focus", "key 0", "focus", "key 0", "focus"}));
    }

    void clearEmptiesAnIntegerSpinBoxToo()
    {
        ZqSpinBox spin;
        spin.setValue(42);
        ZqNumPadWidget pad(&spin);
        pad.setRecive(&spin);
        pad.findChild<QPushButton *>("pushButtonClear")->click();
        // The line edit is empty although an integer spin box always has a value; clearing removes
        // the text, not just the number.
        QCOMPARE(spin.findChild<QLineEdit *>()->text(), QString());
    }

    void hardwareKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("open");
        QTest::newRow("digit clicks its button") << int(Qt::Key_7) << "17" << true;
        // The field already holds the 1 typed by the test, so 7 makes it "17".
        QTest::newRow("escape clears and stays") << int(Qt::Key_Escape) << "" << true;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << "" << true;
        QTest::newRow("enter closes") << int(Qt::Key_Enter) << "1" << false;
        // Only the keypad's Enter closes the pad; the main Return key is a different key code and
        // does nothing.
        QTest::newRow("return is ignored") << int(Qt::Key_Return) << "1" << true;
        QTest::newRow("a letter is ignored") << int(Qt::Key_A) << "1" << true;
    }
    void hardwareKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(bool, open);
        Pad p;
        p.button("pushButton1")->click();
        QTest::keyClick(&p.pad, Qt::Key(key));
        // Whether the pad is open is checked at once, but the text only after the button has come
        // up again, since the click that types follows the pressed look with a delay.
        QCOMPARE(p.pad.isVisible(), open);
        // A mapped key shows its button pressed, then clicks it.
        QTRY_VERIFY(!p.anyButtonDown());
        QCOMPARE(p.text(), text);
    }

    void withoutReceiverNothingHappens()
    {
        // With no receiver the buttons have nowhere to send keys; the clicks must neither crash
        // nor close the pad.
        ZqNumPadWidget pad(nullptr);
        pad.show();
        pad.findChild<QPushButton *>("pushButton5")->click();
        pad.findChild<QPushButton *>("pushButtonClear")->click();
        QVERIFY(pad.isVisible());
    }
};

QTEST_MAIN(tst_ZqNumPadWidget)
#include "tst_zqnumpadwidget.moc"
