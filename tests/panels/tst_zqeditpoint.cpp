/*
 * Checks the dialog for entering a point, which turns a string of name and value pairs into rows
 * of spin boxes and back into a string. The rows are named with setNameData() before setValueStr()
 * fills them; the round trip then changes at most one spin box and reads getValueStr(). Pairs
 * nobody edited must come back character for character, so printing them anew from the double
 * would fail, for instance on the two blanks in "X  7". The exec() test presses the buttons
 * through whenOpen() while the dialog is open.
 */
#include <QtTest>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include "whenopen.h"
#include "zqeditpoint.h"

namespace {
// The spin box of the row named `name`: rows are built label, spin box, in order.
QDoubleSpinBox *spin(ZqEditPoint &d, const QString &name)
{
    // The two lists are matched by index, so the group box must hold one label and one spin box a
    // row, created in the same order. A spin box without a label would shift the rows after it.
    const auto labels = d.ui.groupBox->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    const auto spins = d.ui.groupBox->findChildren<QDoubleSpinBox *>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < labels.size(); ++i)
        if (labels[i]->text() == name)
            return spins.value(i);
    // A name without a row gives null; rowsShowTheGivenValues() uses this to show that B got no
    // row.
    return nullptr;
}
} // namespace

class tst_ZqEditPoint : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("edit");       // "name value", or empty for none
        QTest::addColumn<QString>("result");
        QTest::newRow("unchanged, extra name passes through")
            << "X,Y,Z" << "X 1,Y 2,Z 3,A 4" << "" << "X 1,Y 2,Z 3,A 4";
        QTest::newRow("unchanged keeps every digit")
            << "X,Y,Z" << "X 1.2345,Y -0.00001,Z 123456.78901234" << "" << "X 1.2345,Y -0.00001,Z 123456.78901234";
        QTest::newRow("unchanged keeps large values")
            << "X,Y,Z" << "X 250000,Y -1e+06,Z 0" << "" << "X 250000,Y -1e+06,Z 0";
        QTest::newRow("two blanks") << "X,Y" << "X  7,Y 1" << "" << "X  7,Y 1";
        QTest::newRow("pairs keep their order") << "X,Y,Z" << "Z 3,X 1" << "" << "Z 3,X 1";
        QTest::newRow("edited row") << "X,Y,Z" << "X 1,Y 2,Z 3,A 4" << "Y 2.5" << "X 1,Y 2.5,Z 3,A 4";
        QTest::newRow("edited to four decimals") << "X,Y,Z" << "X 1,Y 2,Z 3" << "X 12.3456" << "X 12.3456,Y 2,Z 3";
        QTest::newRow("edited beyond 100000") << "X,Y,Z" << "X 1,Y 2,Z 3" << "Z 250000.5" << "X 1,Y 2,Z 250000.5";
        // The text "-0" becomes negative zero as a double, and the result must still print without
        // the sign.
        QTest::newRow("edited to zero") << "X,Y,Z" << "X 1,Y 2,Z 3" << "X -0" << "X 0,Y 2,Z 3";
        QTest::newRow("other rows stay exact") << "X,Y" << "X 0.123456789,Y 1" << "Y 5" << "X 0.123456789,Y 5";
    }
    void roundTrip()
    {
        QFETCH(QString, names);
        QFETCH(QString, given);
        QFETCH(QString, edit);
        QFETCH(QString, result);
        ZqEditPoint d;
        d.setNameData(names);
        d.setValueStr(given);
        if (!edit.isEmpty()) {
            const QStringList e = edit.split(' ');
            // One blank separates name and value here, so "Y 2.5" gives e[0] = Y and e[1] = 2.5.
            spin(d, e[0])->setValue(e[1].toDouble());
        }
        QCOMPARE(d.getValueStr(), result);
    }

    void rowsShowTheGivenValues()
    {
        ZqEditPoint d;
        d.setNameData("X,Y,Z");
        d.setValueStr("X 1.23456,Y  -2,Z 250000,B 9");
        QCOMPARE(spin(d, "X")->value(), 1.23456);
        QCOMPARE(spin(d, "Y")->value(), -2.0);
        QCOMPARE(spin(d, "Z")->value(), 250000.0);
        // Four decimals are the least that let roundTrip() enter 12.3456 unrounded.
        QVERIFY(spin(d, "Y")->decimals() >= 4);
        QVERIFY(!spin(d, "B"));
    }

    void exec_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("accept") << "pushButtonOk" << int(QDialog::Accepted);
        QTest::newRow("cancel") << "pushButtonCancle" << int(QDialog::Rejected);
    }
    void exec()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        ZqEditPoint d;
        QCOMPARE(d.windowTitle(), QString("Enter Point"));
        d.setNameData("X,Y,Z");
        d.ui.label->setText("enter G28 position");
        d.setValueStr("X 0,Y 0,Z 150");
        whenOpen<ZqEditPoint>(&d, [&](ZqEditPoint *open) {
            open->findChild<QPushButton *>(button)->click();
        });
        QCOMPARE(d.exec(), result);
    }
};

QTEST_MAIN(tst_ZqEditPoint)
#include "tst_zqeditpoint.moc"
