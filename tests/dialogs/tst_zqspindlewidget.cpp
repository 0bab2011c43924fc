#include <QtTest>

#include <QMessageBox>

#include "machinefixture.h"
#include "simdevice.h"
#include "whenopen.h"
#include "zqmodulespindle.h"
#include "zqrefusedwrites.h"
#include "zqspindle.h"
#include "zqspindlewidget.h"

namespace {

QStringList headerTexts(const QTableWidget *table)
{
    return {table->horizontalHeaderItem(0)->text(), table->horizontalHeaderItem(1)->text()};
}

// The spindle commands the simulator received, in order, without the polls.
QList<int> spindleCommands(SimProcess &sim)
{
    QList<int> codes;
    for (const QString &hex : sim.logged("rx")) {
        const QStringList bytes = hex.split(' ');
        if (bytes.size() >= 3 && bytes.at(1) == QLatin1String("10") && bytes.at(2).toInt(nullptr, 16) < 0x80)
            codes << bytes.at(2).toInt(nullptr, 16);
    }
    return codes;
}

void setCells(QTableWidget *table, int row, const QString &in, const QString &out)
{
    table->setItem(row, 0, new QTableWidgetItem(in));
    if (!out.isNull())
        table->setItem(row, 1, new QTableWidgetItem(out));
}

} // namespace

// The spindle settings page over the simulated controller: the output kinds,
// the table, what accept writes and in which order.
class tst_ZqSpindleWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m.start()); }
    void cleanupTestCase() { m.stop(); }

    void outputKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("fastChange");
        QTest::addColumn<QStringList>("headers");
        QTest::newRow("PWM 2") << int(ZqElement::typeEOutPWM) << 2 << "PWM" << true << QStringList{"S", "outValue"};
        QTest::newRow("analog 1") << int(ZqElement::typeEAOutput) << 1 << "Analog" << true
                                  << QStringList{"S", "outValue"};
        QTest::newRow("discrete 7") << int(ZqElement::typeEOutput) << 7 << "Discrete" << false
                                    << QStringList{"S", "outValue"};
        QTest::newRow("axis 3") << int(ZqElement::typeEAxis) << 3 << "Axis" << false << QStringList{"S", "Hz"};
    }

    void outputKinds()
    {
        QFETCH(int, kind);
        QFETCH(int, index);
        QFETCH(QString, row);
        QFETCH(bool, fastChange);
        QFETCH(QStringList, headers);
        QVERIFY(spindle()->setElementSOut(ZqElement::typeElement(kind), quint8(index)));
        ZqSpindleWidget page(spindle());
        QVERIFY(page.ui.gbSOut->isChecked());
        QStringList checked;
        for (ZqEditIOWidget *r : {page.ui.editOutSOUT, page.ui.editOutSPWM, page.ui.editOutSAOUT, page.ui.editOutSAxis})
            if (r->isChecked())
                checked << r->ui.label->text();
        QCOMPARE(checked, QStringList{row});
        const ZqEditIOWidget *shown = page.findChild<ZqEditIOWidget *>(
            kind == ZqElement::typeEOutPWM ? "editOutSPWM" : kind == ZqElement::typeEAOutput ? "editOutSAOUT"
                                           : kind == ZqElement::typeEOutput ? "editOutSOUT" : "editOutSAxis");
        QCOMPARE(shown->value(), index);
        QCOMPARE(!page.ui.cbFastChangeSOut->isHidden(), fastChange);
        QCOMPARE(headerTexts(page.ui.twCalcSout), headers);
    }

    // The rows act as radio buttons; a click refreshes "fast change" and the headers.
    void clickingAKindRow()
    {
        QVERIFY(spindle()->setElementSOut(ZqElement::typeEOutPWM, 0));
        ZqSpindleWidget page(spindle());
        page.ui.editOutSAxis->getButton()->click();
        QVERIFY(page.ui.editOutSAxis->isChecked());
        QVERIFY(!page.ui.editOutSPWM->isChecked());
        QVERIFY(page.ui.cbFastChangeSOut->isHidden());
        QCOMPARE(headerTexts(page.ui.twCalcSout), QStringList({"S", "Hz"}));
    }

    void noOutputElement()
    {
        QVERIFY(spindle()->resetElementSpindle());
        ZqSpindleWidget page(spindle());
        QVERIFY(!page.ui.gbSOut->isChecked());
        QVERIFY(page.ui.editOutSPWM->getButton()->isChecked());
        QVERIFY(m.clearSimLog());
        page.accept();
        QTRY_VERIFY(spindleCommands(m.sim).contains(5));
        QCOMPARE(spindle()->getTypeElementSOut(), ZqElement::typeEEmpty);
    }

    // A half-filled row is dropped, a decimal comma read; the spindle keeps
    // its table ordered by speed.
    void tableRows()
    {
        spindle()->setDataList({{1000, 0.1f}, {24000, 1}});
        ZqSpindleWidget page(spindle());
        QCOMPARE(page.ui.twCalcSout->item(1, 0)->text(), QStringLiteral("24000"));
        QVERIFY(!page.ui.twCalcSout->item(2, 0));
        setCells(page.ui.twCalcSout, 2, "12000", "0,5");
        setCells(page.ui.twCalcSout, 3, "500", QString());
        page.accept();
        const QList<ZqSpindleData> rows = spindle()->getDataList();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(1).inValue, 12000.0f);
        QCOMPARE(rows.at(1).outValue, 0.5f);
    }

    // A cell that is no number refuses the page, naming its row; nothing is written.
    void cellThatIsNoNumber()
    {
        spindle()->setDataList({{1000, 0.1f}});
        spindle()->setAcc(50);
        ZqSpindleWidget page(spindle());
        setCells(page.ui.twCalcSout, 4, "1O00", "0.5");
        page.ui.sbAccSOut->setValue(70);
        QString warning;
        whenOpen<QMessageBox>(this, [&warning](QMessageBox *box) {
            warning = box->text();
            box->accept();
        });
        page.accept();
        QVERIFY2(warning.contains(QStringLiteral("Row 5")), qPrintable(warning));
        QCOMPARE(spindle()->getDataList().size(), 1);
        QCOMPARE(spindle()->getAcc(), 50.0f);
    }

    // Ten rows are shown; those beyond are kept, not dropped.
    void rowsBeyondTenAreKept()
    {
        QList<ZqSpindleData> table;
        for (int i = 0; i < 12; ++i)
            table << ZqSpindleData{float(1000 * (i + 1)), float(i) / 12};
        spindle()->setDataList(table);
        ZqSpindleWidget page(spindle());
        QCOMPARE(page.ui.twCalcSout->rowCount(), 10);
        page.ui.twCalcSout->item(0, 1)->setText(QStringLiteral("0.02"));
        page.accept();
        const QList<ZqSpindleData> rows = spindle()->getDataList();
        QCOMPARE(rows.size(), 12);
        QCOMPARE(rows.at(0).outValue, 0.02f);
        QCOMPARE(rows.at(11).inValue, 12000.0f);
    }

    // Accept writes in its order; unchecked rows write output 0 and input 1;
    // the deceleration goes back negative.
    void acceptWritesInOrder()
    {
        spindle()->setDataList({{1000, 0.1f}});
        QVERIFY(spindle()->setDec(-200));
        QVERIFY(spindle()->setElementSOut(ZqElement::typeEOutPWM, 1));
        ZqSpindleWidget page(spindle());
        QCOMPARE(page.ui.sbDecSOut->value(), 200.0);
        page.ui.sbDecSOut->setValue(300);
        page.ui.editOutENB->setChecked(true);
        page.ui.editOutENB->setValue(8);
        for (ZqEditIOWidget *row : {page.ui.editOutRUN, page.ui.editOutFW, page.ui.editOutRE, page.ui.editInReady})
            row->setChecked(false);
        QVERIFY(m.clearSimLog());
        page.accept();
        // Clear, one row, acc, dec, output element, fast change, four outputs, ready input.
        QTRY_COMPARE(spindleCommands(m.sim), QList<int>({3, 2, 6, 7, 4, 9, 8, 8, 8, 8, 10}));
        QCOMPARE(spindle()->getDec(), -300.0f);
        QCOMPARE(int(spindle()->getOutput(ZqSpindle::outSpindle_ENB)->getIndex()), 8);
        QCOMPARE(int(spindle()->getOutput(ZqSpindle::outSpindle_RUN)->getIndex()), 0);
        QCOMPARE(int(spindle()->getInput(ZqSpindle::inSpindle_Ready)->getIndex()), 1);
    }

    // The controller drops its spindle module (error 20 of kind 16) while
    // the page is open: it refuses its write, saying why, and writes nothing.
    void spindleGoneWhileOpen()
    {
        SimDevice d;
        QVERIFY(d.start(testAddress(1)));
        QPointer<ZqSpindle> gone = d.module<ZqModuleSpindle>(ZqModule::typeMSpindle)->getSpindle(0);
        ZqSpindleWidget page(gone);
        QVERIFY(d.sim.unlistModule(ZqModule::typeMSpindle));
        d.sim.control("error 0 20 16");
        QTRY_VERIFY(gone.isNull());
        QCOMPARE(page.refusal(), ZqRefusedWrites::moduleGone());
        QString warning;
        QObject scope;
        whenOpen<QMessageBox>(&scope, [&warning](QMessageBox *box) {
            warning = box->text();
            box->accept();
        });
        page.accept();
        QVERIFY2(warning.contains(ZqRefusedWrites::moduleGone()), qPrintable(warning));
    }

    // A table value the operator did not touch goes back as the spindle
    // holds it, not as the six digits shown; a changed cell is read.
    void untouchedValuesGoBackExactly()
    {
        spindle()->setDataList({{1234.5678f, 0.123456789f}, {24000.25f, 1}});
        ZqSpindleWidget page(spindle());
        QCOMPARE(page.ui.twCalcSout->item(0, 0)->text(), QStringLiteral("1234.57"));
        page.ui.twCalcSout->item(1, 1)->setText(QStringLiteral("0.75"));
        page.accept();
        const QList<ZqSpindleData> rows = spindle()->getDataList();
        QCOMPARE(rows.size(), 2);
        // Exactly, not within the float comparison's tolerance.
        QCOMPARE(double(rows.at(0).inValue), double(1234.5678f));
        QCOMPARE(double(rows.at(0).outValue), double(0.123456789f));
        QCOMPARE(double(rows.at(1).inValue), double(24000.25f));
        QCOMPARE(double(rows.at(1).outValue), double(0.75f));
    }

private:
    ZqSpindle *spindle()
    {
        return static_cast<ZqModuleSpindle *>(m.device()->getModule(ZqModule::typeMSpindle))->getSpindle(0);
    }

    MachineFixture m;
};

QTEST_MAIN(tst_ZqSpindleWidget)
#include "tst_zqspindlewidget.moc"
