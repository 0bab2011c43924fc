/*
 * Tests the input/output module in two settings. Most tests feed hex replies into a module on a
 * capturing device, rebuilt by init() before each test function, and compare the frames it sends.
 * The simulator tests use a module on a running simulator that initTestCase() connects once; it
 * keeps its state from one test to the next. Inputs 0 and 1 and output 0 are built in, so
 * commands, lists and configuration start at input 2 and output 1. Bitmaps and group commands work
 * in groups of eight.
 */
#include <QtTest>
#include <QScriptEngine>

#include "capturedevice.h"
#include "simdevice.h"
#include "xmlhelpers.h"
#include "zqmoduleioput.h"

class tst_ZqModuleIOPut : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    // Replaced before each test function, and again inside configurationRoundTrip(), so pointers
    // to its elements must not be kept across a rebuild.
    ZqModuleIOPut *io = nullptr;
    SimDevice sim;
    // Looked up once and used for the whole run, including after the simulator's reboot.
    ZqModuleIOPut *simIO = nullptr;

    void reply(const QString &hex) { io->readCommand(hexBytes(hex)); }

    // User inputs in use by the controller; 0 and 1 keep reading off and on.
    void enableInputs()
    {
        // Starts at 2 to leave the two constant inputs alone. setData() also sets the on/off
        // state, so the enabled inputs start as off.
        for (int i = 2; i < io->getInputCount(); ++i)
            io->getInput(i)->setData(ZqIOPut::flagInput | ZqIOPut::flagEnable);
    }

    void setOutputFlags(int index, bool prev, bool now)
    {
        // The first setNow() establishes the old value and the second one the new, so the output
        // counts as changed when prev and now differ. The group command relies on that difference.
        ZqIOPut *out = io->getOutput(index);
        out->setData(ZqIOPut::flagEnable);
        out->setNow(prev);
        out->setNow(now);
    }

private slots:
    void initTestCase()
    {
        // A failure here makes QtTest skip the test functions, so they can use simIO without
        // checking it.
        QVERIFY(sim.start(testAddress()));
        simIO = sim.module<ZqModuleIOPut>(ZqModule::typeMIOPut);
        QVERIFY(simIO);
        QCOMPARE(simIO->getInputCount(), 7);
        QCOMPARE(simIO->getOutputCount(), 13);
        // The first update brings the enabled flags of every element.
        QTRY_VERIFY(simIO->getInput(6)->isEnable() && simIO->getOutput(12)->isEnable());
    }

    void init()
    {
        device.removeModules();
        io = device.module<ZqModuleIOPut>(ZqModule::typeMIOPut);
    }

    void freshModule()
    {
        QCOMPARE(io->getInputCount(), 2);
        QCOMPARE(io->getOutputCount(), 1);
        QCOMPARE(io->getInput(0)->getComments(), QString("inLock0"));
        QCOMPARE(io->getInput(1)->getComments(), QString("inLock1"));
        QCOMPARE(io->input(0), false);
        QCOMPARE(io->input(1), true);
        QCOMPARE(io->getActTimeoutConnect(), ZqModule::TO_toDefault);
        // Counts that would drop the built-in elements are refused: at least two inputs and one
        // output must remain.
        QVERIFY(!io->InitInputs(1));
        QVERIFY(!io->InitOutputs(0));
        QVERIFY(io->Init(2, 8));
        QCOMPARE(io->getInputCount(), 2);
        QCOMPARE(io->getOutputCount(), 8);
        QVERIFY(device.take().isEmpty());
    }

    void countsFixedOnceReady()
    {
        QSignalSpy ready(io, &ZqModule::changedReady);
        // 0x07 and 0x0d are 7 inputs and 13 outputs. This reply makes the module ready, and from
        // then on neither another count reply nor a configuration may resize the lists.
        reply("fe 07 0d");
        QCOMPARE(io->getInputCount(), 7);
        QCOMPARE(io->getOutputCount(), 13);
        QCOMPARE(ready.count(), 1);
        reply("fe 10 10");
        readXml(io, "<ZqModuleIOPut><inputs size='20'/><outputs size='20'/></ZqModuleIOPut>");
        QCOMPARE(io->getInputCount(), 7);
        QCOMPARE(io->getOutputCount(), 13);
        // Input 1 still reads on after a resize.
        QCOMPARE(io->input(1), true);
    }

    void shortRepliesIgnored()
    {
        // Each of these replies lacks its last byte: the output count, the flags and the byte
        // after the error code. None may leave a partial effect.
        reply("fe 07");
        reply("ca 05");
        reply("ff 02");
        QCOMPARE(io->isReady(), false);
        QCOMPARE(io->getInputCount(), 2);
    }

    void inputBitmaps_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("bitmaps");
        QTest::addColumn<QList<int>>("signalled");
        // The byte after c8 is the first group, so bit n of the next byte is input 8 + n. 0xa5 has
        // bits 0, 2, 5 and 7 set, giving 8, 10, 13 and 15.
        QTest::newRow("second group") << true << "c8 01 a5" << QList<int>{8, 10, 13, 15};
        QTest::newRow("not enabled") << false << "c8 01 a5" << QList<int>{};
        // Group 1 is all off, and the ff belongs to group 2, inputs 16 to 23, which do not exist
        // in a list of 16.
        QTest::newRow("past the list") << true << "c8 01 00 ff" << QList<int>{};
        // Bit 2 of group 0 is input 2 and bit 0 of group 1 is input 8.
        QTest::newRow("two groups") << true << "c8 00 04 01" << QList<int>{2, 8};
    }
    void inputBitmaps()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, bitmaps);
        QFETCH(QList<int>, signalled);
        io->Init(16, 1);
        if (enabled)
            enableInputs();
        // Created after the inputs are enabled, so that signals from that setup are not counted.
        QSignalSpy changed(io, &ZqModuleIOPut::changedInput);
        reply(bitmaps);
        QList<int> seen;
        for (const QList<QVariant> &args : changed)
            seen << args.at(0).toInt();
        QCOMPARE(seen, signalled);
        for (int i : signalled)
            QVERIFY(io->input(i));
        // The same bitmap again changes nothing.
        changed.clear();
        // Signals follow a change of value, not the arrival of a bitmap.
        reply(bitmaps);
        QCOMPARE(changed.count(), 0);
    }

    void flagReplies()
    {
        io->Init(8, 8);
        QSignalSpy inputs(io, &ZqModuleIOPut::changedInput);
        QSignalSpy outputs(io, &ZqModuleIOPut::changedOutput);
        // Bit 0x10 tells inputs from outputs: 0x1e goes to the input list and 0x0e to the output
        // list, each with its own index range.
        reply("ca 05 1e");   // input 5: enabled, inverted, on
        reply("ca 03 0e");   // output 3
        reply("ca 09 1e");   // no input 9
        reply("ca 08 0e");   // no output 8
        QCOMPARE(int(io->getInput(5)->getFlags()), 0x1E);
        QCOMPARE(int(io->getOutput(3)->getFlags()), 0x0E);
        QCOMPARE(inputs.count(), 1);
        QCOMPARE(outputs.count(), 1);
        QCOMPARE(io->output(3), true);
    }

    void errorsAreModuleMessages_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("pulse") << "ff 02 07" << "(error add out pulse)" << -2;
        // A code without a text is still reported, with an empty text and the negated code.
        QTest::newRow("not in the table") << "ff 09 00" << "" << -9;
    }
    void errorsAreModuleMessages()
    {
        QFETCH(QString, error);
        QFETCH(QString, text);
        QFETCH(int, code);
        QSignalSpy messages(io, &ZqElement::sendMessage);
        reply(error);
        QCOMPARE(messages.count(), 1);
        // The sender in the message is the module itself, not one of its inputs or outputs.
        QCOMPARE(messages.at(0).at(0).value<QObject *>(), static_cast<QObject *>(io));
        QCOMPARE(messages.at(0).at(1).toString(), text);
        QCOMPARE(messages.at(0).at(2).toInt(), code);
    }

    void groupCommand_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("sent");
        // A frame holds the group, the values and then the mask of outputs to set. Output 2 turned
        // on gives value 04 and mask 04 in group 0. Output 8 turned off gives value 00 and mask 01
        // in group 1.
        QTest::newRow("changed groups") << false << QStringList{"05 03 00 04 04", "05 03 01 00 01"};
        // With all set, the mask covers the whole group and no longer depends on what changed.
        QTest::newRow("every group") << true << QStringList{"05 03 00 04 ff", "05 03 01 00 ff"};
    }
    void groupCommand()
    {
        QFETCH(bool, all);
        QFETCH(QStringList, sent);
        io->Init(2, 16);
        setOutputFlags(2, false, true);
        setOutputFlags(8, true, false);
        device.take();
        // The call goes by name through the meta-object, so the method must stay invokable under
        // this name and with this bool parameter.
        QMetaObject::invokeMethod(io, "sendSetOData", Q_ARG(bool, all));
        QCOMPARE(device.take(), sent);
        // Sending changes no flag: the same groups go again.
        QMetaObject::invokeMethod(io, "sendSetOData", Q_ARG(bool, all));
        QCOMPARE(device.take(), sent);
    }

    void groupCommandPartialLastGroup()
    {
        io->Init(2, 13);
        QMetaObject::invokeMethod(io, "sendSetOData");
        // The argument is left out and defaults to every output. Group 1 has only outputs 8 to 12,
        // so its mask is five bits, 0x1f.
        QCOMPARE(device.take(), (QStringList{"05 03 00 00 ff", "05 03 01 00 1f"}));
    }

    void inversionLists()
    {
        io->Init(7, 13);
        device.take();
        io->setOutputInvStr("1,2,4");
        const QStringList sent = device.take();
        // One frame goes to each of outputs 1 to 12, also to those not in the list, so that their
        // inversion is cleared. Entry 0 is thus output 1 and entry 2 is output 3.
        QCOMPARE(sent.size(), 12);
        QCOMPARE(sent.at(0), QString("05 02 01 01"));
        QCOMPARE(sent.at(2), QString("05 02 03 00"));
        QCOMPARE(io->getOutputInvStr(), QString("1,2,4"));
        // The list is split at commas without trimming. Inputs 2 to 6 still get one frame each,
        // five in all.
        io->setInputInvStr(" 3,4");   // " 3" matches nothing
        QCOMPARE(io->getInputInvStr(), QString("4"));
        QCOMPARE(device.take().size(), 5);
    }

    void byteOfInputs()
    {
        io->Init(10, 1);
        enableInputs();
        reply("c8 00 04 02");   // inputs 2 and 9
        // The first argument becomes bit 7 and the last bit 0, so inputs 9 and 2 give 0x80 + 0x01.
        QCOMPARE(int(io->byte(9, 8, 7, 6, 5, 4, 3, 2)), 0x81);
        // Input 1 is constantly on and fills both end bits; 99 and -1 select no input and count as
        // off.
        QCOMPARE(int(io->byte(1, 0, 99, -1, 0, 0, 0, 1)), 0x81);
    }

    // A script or caller with an index that selects no element: nothing sent, false.
    void badIndexIsRefused_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("past the end") << 99;
        QTest::newRow("negative") << -1;
        // The index takes one byte in a frame, and 300 cut to a byte would be 44, so the range has
        // to be checked on the full int.
        QTest::newRow("past one byte") << 300;
    }
    void badIndexIsRefused()
    {
        QFETCH(int, index);
        io->Init(4, 4);
        device.take();
        QCOMPARE(io->getInput(index), nullptr);
        QCOMPARE(io->getOutput(index), nullptr);
        QVERIFY(!io->outputSet(index));
        QVERIFY(!io->outputReset(index));
        QVERIFY(!io->outputSetTo(index, true));
        QVERIFY(!io->outputTog(index));
        QVERIFY(!io->otputPulse(index, true, 100));
        QVERIFY(!io->input(index));
        QVERIFY(!io->output(index));
        QVERIFY(device.take().isEmpty());
    }

    void outputSlots()
    {
        io->Init(2, 4);
        // Output 3 is now on, which is why outputTog(3) below sends 00.
        setOutputFlags(3, false, true);
        device.take();
        QVERIFY(io->outputSet(1));
        QVERIFY(io->outputReset(2));
        QVERIFY(io->outputTog(3));
        QVERIFY(io->otputPulse(2, true, 1000));
        // The pulse frame carries index, value and then 1000 as four bytes, low byte first: 0x3e8
        // becomes e8 03 00 00.
        QCOMPARE(device.take(), (QStringList{"05 04 01 01", "05 04 02 00", "05 04 03 00",
                                             "05 08 02 01 e8 03 00 00"}));
    }

    void moduleCommands()
    {
        io->setActInEmgStop(2);
        io->setActTimeoutHeart(ZqModule::TO_sdStop);
        io->setActTimeoutConnect(ZqModule::TO_emgStop);
        io->callInputData(4);
        io->callOutputData(5);
        QCOMPARE(device.take(), (QStringList{"05 0b 02", "05 09 02", "05 0a 03", "05 66 04", "05 67 05"}));
    }

    void updateAndBackup()
    {
        io->Init(4, 3);
        io->getInput(3)->setInv(true);
        setOutputFlags(2, false, true);
        device.take();
        io->update();
        // update() only asks for data, one request for each element after the built-in ones.
        QCOMPARE(device.take(), (QStringList{"05 66 02", "05 66 03", "05 67 01", "05 67 02"}));
        io->backup();
        // backup() writes the settings back: for an input its inversion followed by a request for
        // its state, for an output its inversion and then its value. Input 3 therefore carries 01,
        // and output 2 ends with 01 because it is on.
        QCOMPARE(device.take(), (QStringList{"05 01 02 00", "05 66 02", "05 01 03 01", "05 66 03",
                                             "05 02 01 00", "05 04 01 00", "05 02 02 00", "05 04 02 01"}));
    }

    void configurationRoundTrip()
    {
        io->Init(7, 13);
        io->setActInEmgStop(3);
        io->getInput(4)->setInv(true);
        io->getInput(4)->setLabel("Probe");
        io->getOutput(12)->setInv(true);
        io->getOutput(1)->setLabel("Coolant");
        const QString text = writeModuleXml(io);
        QVERIFY(text.contains("actTOHeart=\"0\" actTOConnect=\"1\" actOnInEmgStop=\"3\""));
        QVERIFY(text.contains("<inputs size=\"7\"><input index=\"2\" label=\"\" inv=\"0\"/>"));
        // The built-in elements are not written: 7 - 2 inputs and 13 - 1 outputs.
        QCOMPARE(text.count("<input "), 5);
        QCOMPARE(text.count("<output "), 12);

        // Start again with default values, so that whatever matches below can only come from the
        // text.
        device.removeModules();
        io = device.module<ZqModuleIOPut>(ZqModule::typeMIOPut);
        readXml(io, text);
        QCOMPARE(io->getInputCount(), 7);
        QCOMPARE(io->getOutputCount(), 13);
        QCOMPARE(io->getActInEmgStop(), quint8(3));
        QCOMPARE(io->getInputInvStr(), QString("4"));
        QCOMPARE(io->getOutputInvStr(), QString("12"));
        QCOMPARE(io->getInput(4)->getLabel(), QString("Probe"));
        QCOMPARE(io->getOutput(1)->getLabel(), QString("Coolant"));
        QVERIFY(device.sent.contains("05 0b 03"));
        // Writing the restored module must reproduce the same text, which also covers attributes
        // not checked one by one.
        QCOMPARE(writeModuleXml(io), text);
    }

    void olderConfiguration()
    {
        // Here the inversions are one list in the inv attribute instead of separate child
        // elements. An empty list means that nothing is inverted.
        readXml(io, "<ZqModuleIOPut><inputs size='7' inv=''/><outputs size='13' inv='1,2,4'/>"
                    "</ZqModuleIOPut>");
        QCOMPARE(io->getInputCount(), 7);
        QCOMPARE(io->getOutputInvStr(), QString("1,2,4"));
        QCOMPARE(io->getInputInvStr(), QString());
    }

    void configurationDefaults()
    {
        readXml(io, "<ZqModuleIOPut><inputs><input index='2' inv='1' label='x'/></inputs>"
                    "<other><outputs size='3'/></other></ZqModuleIOPut><ZqModuleAxis/>");
        // The size attribute is missing, and the input count then becomes 16.
        QCOMPARE(io->getInputCount(), 16);
        QVERIFY(io->getInput(2)->isInv());
        QCOMPARE(io->getInput(2)->getLabel(), QString("x"));
        QCOMPARE(io->getOutputCount(), 3);   // other elements are skipped, not their children
    }

    void factoryCreatesIt()
    {
        // The module already exists, so asking for it by name returns that one rather than a
        // second.
        QCOMPARE(device.createModule(QString("ZqModuleIOPut")), static_cast<ZqModule *>(io));
        QCOMPARE(io->getTypeModule(), ZqModule::typeMIOPut);
        QCOMPARE(QString(io->metaObject()->className()), QString("ZqModuleIOPut"));
    }

    void scriptDrivesOutputs()
    {
        io->Init(4, 4);
        enableInputs();
        // Input 3 turns on before the script connects, so this change does not appear in seen.
        reply("c8 00 08");   // input 3 on
        device.take();
        QScriptEngine engine;
        engine.globalObject().setProperty("IO", engine.newQObject(io));
        QSignalSpy changed(io, &ZqModuleIOPut::changedInput);
        const QScriptValue result = engine.evaluate(
            "var seen = [];"
            "IO.changedInput.connect(function(n) { seen.push(n); });"
            "IO.outputSet(2); IO.otputPulse(1, true, 250);"
            "[IO.input(3), IO.input(2), IO.outputSet(99), IO.output(77), IO.byte(0,0,0,0,3,0,0,1)]");
        QVERIFY2(!engine.hasUncaughtException(), qPrintable(result.toString()));
        // Input 3 is the fifth argument of byte(), bit 3, and the constant input 1 is the last,
        // bit 0: 8 + 1 = 9. The indexes 99 and 77 give false instead of a script error.
        QCOMPARE(result.toString(), QString("true,false,false,false,9"));
        QCOMPARE(device.take(), (QStringList{"05 04 02 01", "05 08 01 01 fa 00 00 00"}));
        // Input 1 has a zero bit here as well, but being constant it does not signal; only 3 is
        // seen.
        reply("c8 00 00");
        QCOMPARE(engine.evaluate("seen.join()").toString(), QString("3"));
    }

    void simulatorInputs()
    {
        QSignalSpy changed(simIO, &ZqModuleIOPut::changedInput);
        sim.sim.control("input 5 1");
        QTRY_VERIFY(simIO->input(5));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 5);
        sim.sim.control("input 5 1");   // no change, no bitmap
        // Input 3 serves as a marker: when its report has arrived, a second one for input 5 would
        // have arrived before it and raised the count above 2.
        sim.sim.control("input 3 1");
        QTRY_VERIFY(simIO->input(3));
        QCOMPARE(changed.count(), 2);
        // Inverted in the controller: the flag report carries the new value.
        simIO->getInput(5)->setInv(true);
        QTRY_VERIFY(!simIO->input(5));
        QVERIFY(sim.state("ioput in 5").contains("inv=1"));
        simIO->getInput(5)->setInv(false);
        sim.sim.control("input 3 0");
        // Input 5 stays on in the simulator after this test.
        QTRY_VERIFY(simIO->input(5) && !simIO->input(3));
    }

    void simulatorOutputs()
    {
        QSignalSpy changed(simIO, &ZqModuleIOPut::changedOutput);
        QVERIFY(simIO->outputSet(3));
        QTRY_VERIFY(simIO->output(3));
        QVERIFY(sim.state("ioput out 3").contains("value=1"));
        QVERIFY(changed.count() >= 1);

        QVERIFY(simIO->otputPulse(4, true, 200));
        QTRY_VERIFY(simIO->output(4));
        // The output goes off without a further command, so the end of the pulse is reported back
        // too.
        QTRY_VERIFY(!simIO->output(4));

        simIO->getOutput(2)->setInv(true);
        QTRY_VERIFY(sim.state("ioput out 2").contains("inv=1"));

        // Group command: outputs 9 and 10 changed locally, sent as one group.
        simIO->getOutput(9)->setNow(true);
        // setNow() changes only the local value; the simulator learns of it through the group
        // command.
        simIO->getOutput(10)->setNow(true);
        QMetaObject::invokeMethod(simIO, "sendSetOData", Q_ARG(bool, false));
        QTRY_VERIFY(sim.state("ioput out 10").contains("value=1"));
        // Outputs 8 to 15 share one frame, so once output 10 has changed, 9 and 11 can be checked
        // without waiting. Output 11 is outside the mask and stays off.
        QVERIFY(sim.state("ioput out 9").contains("value=1"));
        QVERIFY(sim.state("ioput out 11").contains("value=0"));
    }

    void simulatorRebootRestoresSettings()
    {
        simIO->getInput(4)->setInv(true);
        simIO->outputSet(6);
        simIO->getOutput(7)->setInv(true);
        // Wait until the output settings have reached the simulator, so that the reboot really has
        // something to lose.
        QTRY_VERIFY(simIO->output(6));
        QTRY_VERIFY(sim.state("ioput out 7").contains("inv=1"));
        QVERIFY(sim.reboot());
        // The test sends nothing after the reboot, so these values return only if the host side
        // restores them by itself.
        QTRY_VERIFY(sim.state("ioput out 6").contains("value=1"));
        QTRY_VERIFY(sim.state("ioput out 7").contains("inv=1"));
        QTRY_VERIFY(sim.state("ioput in 4").contains("inv=1"));
    }
};

QTEST_GUILESS_MAIN(tst_ZqModuleIOPut)
#include "tst_zqmoduleioput.moc"
