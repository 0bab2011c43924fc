/*
 * Tests inputs and outputs against a capture device: the commands their setters send, how flag
 * reports from the controller merge into local state, and when signals fire. Outputs are not
 * updated by their own set commands; the value changes through setData or setNow, which the
 * enable() helper uses to bring an element into a known state. init() rebuilds the module before
 * each data row, so no state carries over.
 */
#include <QtTest>

#include "capturedevice.h"
#include "zqioput.h"
#include "zqmoduleioput.h"

class tst_ZqIOPut : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    ZqModuleIOPut *io = nullptr;

    // An element the controller reports as in use, with its value and previous value.
    void enable(ZqIOPut *element, bool prev, bool now)
    {
        // The enable flag has to come first, because setNow is ignored on an element that is not
        // enabled. The second setNow then moves the first value into the previous-value bit: true,
        // then false gives 0x08 + 0x01 = 0x09 on an output.
        element->setData(ZqIOPut::flagEnable);
        element->setNow(prev);
        element->setNow(now);
    }

private slots:
    void init()
    {
        device.removeModules();
        io = device.module<ZqModuleIOPut>(ZqModule::typeMIOPut);
        io->Init(16, 16);
        device.take();
    }

    void commands_data()
    {
        QTest::addColumn<bool>("input");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("sent");
        QTest::newRow("set") << false << 3 << "setOut" << "05 04 03 01";
        // The pulse length follows as four bytes, low byte first: 500 is 0x01F4, so f4 01 00 00.
        QTest::newRow("pulse 500 ms") << false << 2 << "setOutPulse" << "05 08 02 01 f4 01 00 00";
        QTest::newRow("invert input") << true << 5 << "setInv" << "05 01 05 01";
        QTest::newRow("invert output") << false << 5 << "setInv" << "05 02 05 01";
    }
    void commands()
    {
        QFETCH(bool, input);
        QFETCH(int, index);
        QFETCH(QString, call);
        QFETCH(QString, sent);
        ZqIOPut *element = input ? io->getInput(index) : io->getOutput(index);
        QSignalSpy inv(element, &ZqIOPut::changedInv);
        QSignalSpy changed(element, &ZqIOPut::changed);
        if (call == "setOut")
            element->setOut(true);
        else if (call == "setOutPulse")
            element->setOutPulse(true, 500);
        else
            element->setInv(true);
        QCOMPARE(device.take(), QStringList{sent});
        const bool invCall = call == "setInv";
        QCOMPARE(inv.count(), invCall ? 1 : 0);
        QCOMPARE(changed.count(), invCall ? 1 : 0);
        if (invCall)
            QCOMPARE(changed.at(0).at(0).toInt(), index);
        // Setting an output stores nothing: the controller reports the value.
        QCOMPARE(element->isNow(), false);
    }

    void flagReport_data()
    {
        QTest::addColumn<bool>("input");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("report");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("signalled");
        QTest::newRow("input takes the report") << true << 0x10 << 0x1E << 0x1E << true;
        QTest::newRow("input keeps its marker") << true << 0x10 << 0x0A << 0x1A << true;
        // The previous-value bit 0x01 is kept locally, the rest comes from the report: 0x09 with
        // report 0x06 gives 0x06 + 0x01 = 0x07, so the enable bit 0x08 is cleared.
        QTest::newRow("output keeps previous value") << false << 0x09 << 0x06 << 0x07 << true;
        QTest::newRow("output never becomes input") << false << 0x00 << 0x10 << 0x00 << false;
        QTest::newRow("unchanged") << true << 0x10 << 0x00 << 0x10 << false;
    }
    void flagReport()
    {
        QFETCH(bool, input);
        QFETCH(int, before);
        QFETCH(int, report);
        QFETCH(int, after);
        QFETCH(bool, signalled);
        ZqIOPut *element = input ? io->getInput(5) : io->getOutput(3);
        if (before & ZqIOPut::flagEnable)
            enable(element, true, false);
        QCOMPARE(int(element->getFlags()), before);
        QSignalSpy changed(element, &ZqIOPut::changed);
        element->setData(quint8(report));
        QCOMPARE(int(element->getFlags()), after);
        QCOMPARE(changed.count(), signalled ? 1 : 0);
    }

    // Reports answering requests sent before an inversion still show the
    // old one; the element keeps the inversion set until a report shows it.
    void reportsBeforeTheInversionArrives_data()
    {
        QTest::addColumn<bool>("input");
        QTest::addColumn<bool>("inv");
        QTest::addColumn<QList<int>>("reports");
        QTest::addColumn<QString>("shown");
        // After setInv(true) the reports 0x08 and 0x0A lack the inversion bit 0x04 and are
        // overruled, showing 1. 0x0C confirms it, and from then on reports count again, so the
        // last 0x08 shows 0.
        QTest::newRow("output: stale, stale, confirmed, then changed")
            << false << true << QList<int>{0x08, 0x0A, 0x0C, 0x08} << "1110";
        QTest::newRow("input: stale, then confirmed") << true << true << QList<int>{0x18, 0x1C, 0x18} << "110";
        QTest::newRow("output cleared: the old inversion reported")
            << false << false << QList<int>{0x0C, 0x08, 0x0C} << "001";
    }
    void reportsBeforeTheInversionArrives()
    {
        QFETCH(bool, input);
        QFETCH(bool, inv);
        QFETCH(QList<int>, reports);
        QFETCH(QString, shown);
        ZqIOPut *element = input ? io->getInput(5) : io->getOutput(3);
        // Starts from the opposite inversion, so that setInv is a real change and an old-state
        // report can contradict it.
        element->setData(quint8(inv ? ZqIOPut::flagEnable : ZqIOPut::flagEnable | ZqIOPut::flagInv));
        element->setInv(inv);
        QString seen;
        for (int report : reports) {
            element->setData(quint8(report));
            QVERIFY(element->isEnable());
            seen += element->isInv() ? '1' : '0';
        }
        QCOMPARE(seen, shown);
    }

    void setNowOnlyWhenEnabled()
    {
        ZqIOPut *in = io->getInput(4);
        QSignalSpy changed(in, &ZqIOPut::changed);
        in->setNow(true);
        QCOMPARE(in->isNow(), false);
        enable(in, false, true);
        // The setNow(false) inside enable() finds the value already off and emits nothing, hence
        // two signals from three calls.
        QCOMPARE(changed.count(), 2);   // the report, then the value
        in->setNow(true);
        QCOMPARE(changed.count(), 2);   // the same value again is no change
        // Repeating the value emits nothing but still moves it into the previous-value bit: 0x10
        // input, 0x08 enabled, 0x02 value, 0x01 previous make 0x1B.
        QCOMPARE(int(in->getFlags()), 0x1B);
    }

    void togglesFollowTheReportedValue()
    {
        ZqIOPut *out = io->getOutput(2);
        out->setTog();
        // The first toggle stored nothing, so this one also starts from off and sends 01 again,
        // with 20 ms as 14 00 00 00. Once the value is reported on, the next toggle sends 00.
        out->setTogPulse(20);
        enable(out, false, true);
        out->setTog();
        QCOMPARE(device.take(), (QStringList{"05 04 02 01", "05 08 02 01 14 00 00 00", "05 04 02 00"}));
    }

    void defaultInversion()
    {
        ZqIOPut *out = io->getOutput(1);
        out->setDefInvOut();   // inversion and previous value agree: nothing
        QVERIFY(device.take().isEmpty());
        // Now the previous value is on while the inversion is off, so setDefInvOut brings the
        // inversion into line with it and sends the command.
        enable(out, true, false);   // previous value on
        out->setDefInvOut();
        QCOMPARE(device.take(), QStringList{"05 02 01 01"});
        QVERIFY(out->isInv());
        io->getInput(3)->setDefInvOut();   // never on an input
        QVERIFY(device.take().isEmpty());
    }

    void sharedElementsSendNothing()
    {
        QCOMPARE(ZqIOPut::In0.isNow(), false);
        QCOMPARE(ZqIOPut::In0.getComments(), QString("In_0.-1"));
        QCOMPARE(ZqIOPut::In1.isInput(), true);
        QCOMPARE(ZqIOPut::Out.getTypeElement(), ZqElement::typeEOutput);
        ZqIOPut::Out.setOut(true);
        ZqIOPut::Out.setOutPulse(true, 10);
        QCOMPARE(ZqIOPut::Out.isNow(), false);
    }

    void byteHelpers()
    {
        enable(io->getInput(2), false, true);
        enable(io->getInput(9), false, true);
        // The first argument is bit 0 and the eighth bit 7; null pointers and the input that is
        // off give 0, so 0x01 + 0x80 = 0x81.
        QCOMPARE(int(getByteFrom(io->getInput(2), io->getInput(3), nullptr, nullptr, nullptr,
                                 nullptr, nullptr, io->getInput(9))),
                 0x81);
        // Bit 0 of 0x02 is 0 and goes to output 1, bit 1 is 1 and goes to output 2; the zero bit
        // is sent as well, even though that output is already off.
        setByteTo(0x02, io->getOutput(1), io->getOutput(2));
        QCOMPARE(device.take(), (QStringList{"05 04 01 00", "05 04 02 01"}));
    }
};

QTEST_GUILESS_MAIN(tst_ZqIOPut)
#include "tst_zqioput.moc"
