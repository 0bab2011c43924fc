/*
 * Runs the text entry dialog once with OK and once with Cancel, replacing a preset text by
 * keystrokes while exec() is blocked.
 */
#include <QtTest>

#include <QPushButton>

#include "whenopen.h"
#include "zqenterstring.h"

class tst_ZqEnterString : public QObject
{
    Q_OBJECT
private slots:
    void exec_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
        QTest::newRow("cancel") << int(QDialogButtonBox::Cancel) << int(QDialog::Rejected);
    }
    void exec()
    {
        QFETCH(int, button);
        QFETCH(int, result);
        ZqEnterString d;
        QCOMPARE(d.windowTitle(), QString("Input String"));
        QCOMPARE(d.ui.label->text(), QString("String"));
        d.ui.lineEdit->setText("old");
        whenOpen<ZqEnterString>(&d, [&](ZqEnterString *open) {
            // Typing replaces the selection; without it "old" would stay in the text.
            open->ui.lineEdit->selectAll();
            QTest::keyClicks(open->ui.lineEdit, "spindle warm-up");
            open->ui.buttonBox->button(QDialogButtonBox::StandardButton(button))->click();
        });
        QCOMPARE(d.exec(), result);
        // Checked for both rows: Cancel does not restore "old", so a caller has to look at the
        // result of exec() before using the text.
        QCOMPARE(d.ui.lineEdit->text(), QString("spindle warm-up"));
    }
};

QTEST_MAIN(tst_ZqEnterString)
#include "tst_zqenterstring.moc"
