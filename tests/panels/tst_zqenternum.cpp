/*
 * Checks the dialog for entering one number: its initial state, the result of OK and Cancel, and
 * its refusal of numbers outside the range. Both modal tests set range and value first, then type
 * through whenOpen() while exec() blocks, and read the outcome after exec() has returned.
 */
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>

#include "whenopen.h"
#include "zqenternum.h"

class tst_ZqEnterNum : public QObject
{
    Q_OBJECT
private slots:
    void newDialogShowsZeroWithThreeDecimals()
    {
        ZqEnterNum d;
        QCOMPARE(d.windowTitle(), QString("Enter value"));
        QCOMPARE(d.ui.label->text(), QString("Value"));
        QCOMPARE(d.ui.doubleSpinBox->text(), QString("0.000"));
        QVERIFY(d.ui.doubleSpinBox->minimum() <= -999999999999.0);
        QVERIFY(d.ui.doubleSpinBox->maximum() >= 999999999999.0);
        QVERIFY(d.isModal());
    }

    void exec_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("result");
        QTest::addColumn<double>("value");
        // The comma must be read as the decimal separator, so "12,5" gives 12.5. The value is the
        // same for Cancel, because the signal reports typing, not acceptance.
        QTest::newRow("ok") << "12,5" << int(QDialogButtonBox::Ok) << int(QDialog::Accepted) << 12.5;
        QTest::newRow("cancel") << "12,5" << int(QDialogButtonBox::Cancel) << int(QDialog::Rejected) << 12.5;
    }
    void exec()
    {
        QFETCH(QString, typed);
        QFETCH(int, button);
        QFETCH(int, result);
        QFETCH(double, value);
        ZqEnterNum d;
        d.ui.label->setText("Enter index:");
        d.ui.doubleSpinBox->setRange(-100, 100);
        d.ui.doubleSpinBox->setValue(3);
        // Created after setValue(3), so that change stays out of the spy.
        QSignalSpy changes(&d, &ZqEnterNum::currentValueChanged);
        whenOpen<ZqEnterNum>(&d, [&](ZqEnterNum *open) {
            // The 3 already shown must go first, or the typed digits would join it.
            open->ui.doubleSpinBox->findChild<QLineEdit *>()->clear();
            QTest::keyClicks(open->ui.doubleSpinBox, typed);
            open->ui.buttonBox->button(QDialogButtonBox::StandardButton(button))->click();
        });
        QCOMPARE(d.exec(), result);
        // Typing can pass through intermediate numbers such as 1 and 12, so only the last signal
        // counts.
        QCOMPARE(changes.last().first().toDouble(), value);
        // What a caller reads after Accepted; after Rejected it reads nothing.
        if (result == QDialog::Accepted)
            QCOMPARE(d.ui.doubleSpinBox->value(), value);
    }

    // A number outside the caller's range greys OK; Return, OK and accept()
    // leave the dialog open, and it is never taken as the nearest bound.
    void outOfRangeIsNotAccepted_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("above") << "900";
        QTest::newRow("below") << "-101";
    }
    void outOfRangeIsNotAccepted()
    {
        QFETCH(QString, typed);
        ZqEnterNum d;
        d.ui.doubleSpinBox->setRange(-100, 100);
        d.ui.doubleSpinBox->setValue(3);
        QPushButton *ok = d.ui.buttonBox->button(QDialogButtonBox::Ok);
        bool openAfterAll = false, greyed = false;
        whenOpen<ZqEnterNum>(&d, [&](ZqEnterNum *open) {
            open->ui.doubleSpinBox->findChild<QLineEdit *>()->clear();
            QTest::keyClicks(open->ui.doubleSpinBox, typed);
            greyed = !ok->isEnabled();
            QTest::keyClick(open->ui.doubleSpinBox, Qt::Key_Return);
            QTest::mouseClick(ok, Qt::LeftButton);
            // A direct accept() bypasses button and key, so the dialog itself has to refuse it.
            open->accept();
            openAfterAll = open->isVisible();
            // Ends exec(), which would otherwise go on waiting after the refusals.
            open->reject();
        });
        QCOMPARE(d.exec(), int(QDialog::Rejected));
        QVERIFY(greyed);
        QVERIFY(openAfterAll);
        // Still the value from before: neither 900 nor the bound 100 has replaced it.
        QCOMPARE(d.ui.doubleSpinBox->value(), 3.0);
    }
};

QTEST_MAIN(tst_ZqEnterNum)
#include "tst_zqenternum.moc"
