/*
 * Tests a module of float-valued inputs and outputs in two ways. Two slots, the round trip and the
 * script, go through sim, a simulated controller started once in initTestCase() and shared, so
 * they wait with QTRY macros and work on different elements. The others hand reply bytes straight
 * to readCommand() and read the frames captured by device, on a module that init() makes anew
 * before each test. device.take() returns the captured frames and empties the list.
 */
#include <QtTest>
#include <QScriptEngine>

#include "capturedevice.h"
#include "simdevice.h"
#include "xmlhelpers.h"
#include "zqmoduleaioput.h"

class tst_ZqModuleAIOPut : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    ZqModuleAIOPut *aio = nullptr;
    SimDevice sim;
    ZqModuleAIOPut *simAIO = nullptr;

    void reply(const QString &hex) { aio->readCommand(hexBytes(hex)); }

private slots:
    void initTestCase()
    {
        QVERIFY(sim.start(testAddress()));
        simAIO = sim.module<ZqModuleAIOPut>(ZqModule::typeMAIOPut);
        QVERIFY(simAIO);
        // Outputs are asked after inputs, so an enabled last output serves as the sign that the
        // first round of answers is in.
        QTRY_VERIFY(simAIO->getOutput(simAIO->getOutputCount() - 1)->isEnable());
    }

    void init()
    {
        device.removeModules();
        aio = device.module<ZqModuleAIOPut>(ZqModule::typeMAIOPut);
    }

    void freshModule()
    {
        QCOMPARE(aio->getInputCount(), 2);
        QCOMPARE(aio->getOutputCount(), 1);
        QVERIFY(aio->getInput(1)->isInput());
        QCOMPARE(aio->getInput(1)->getTypeElement(), ZqElement::typeEAInput);
        QCOMPARE(aio->getOutput(0)->getTypeElement(), ZqElement::typeEAOutput);
        QVERIFY(!aio->InitInputs(0));
        QVERIFY(!aio->InitOutputs(0));
    }

    // A configuration written for another model must not change the lists
    // the controller reported under the monitor and the scripts.
    void listsFixedOnceReady()
    {
        // The property report gives 2 inputs and 4 outputs and makes the module ready. From here
        // on both Init calls return false, and a second report and the sizes in a configuration
        // are ignored.
        reply("fe 02 04");
        QVERIFY(aio->isReady());
        QCOMPARE(aio->getInputCount(), 2);
        QCOMPARE(aio->getOutputCount(), 4);
        ZqAIOPut *first = aio->getInput(0);
        QVERIFY(!aio->InitInputs(8));
        QVERIFY(!aio->InitOutputs(8));
        reply("fe 06 06");
        readXml(aio, "<ZqModuleAIOPut><inputs size='9'/><outputs size='9'/></ZqModuleAIOPut>");
        QCOMPARE(aio->getInputCount(), 2);
        QCOMPARE(aio->getOutputCount(), 4);
        // The same object, not just the same count: a pointer taken earlier still names input 0.
        QCOMPARE(aio->getInput(0), first);
    }

    void updateAsksEveryElement()
    {
        aio->update();
        // Behind the module byte 0d, 81 asks an input and 83 an output; the index and the item
        // follow. Two inputs and one output with items 03 and 01 make six frames.
        QCOMPARE(device.take(), (QStringList{"0d 81 00 03", "0d 81 00 01", "0d 81 01 03", "0d 81 01 01",
                                             "0d 83 00 03", "0d 83 00 01"}));
        aio->backup();
        QVERIFY(device.take().isEmpty());
    }

    void reports()
    {
        QSignalSpy inputs(aio, &ZqModuleAIOPut::changedInput);
        QSignalSpy outputs(aio, &ZqModuleAIOPut::changedOutput);
        // Input 1, item 01, then 1.0 as a little-endian float. Replies reach readCommand() without
        // the module byte.
        reply("80 01 01 00 00 80 3f");
        reply("82 00 03 08");
        reply("80 05 01 00 00 80 3f");   // no input 5
        // Another state byte is not enough for a signal: 08 becomes 0c, the output is enabled as
        // before and changedOutput stays at one.
        reply("82 00 03 0c");            // nothing new
        QCOMPARE(aio->getInput(1)->getValue(), 1.0f);
        QVERIFY(aio->getOutput(0)->isEnable());
        QCOMPARE(inputs.count(), 1);
        QCOMPARE(inputs.at(0).at(0).toInt(), 1);
        QCOMPARE(outputs.count(), 1);
    }

    void errors_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        // The second byte is the error, reported negated, and the third is the element index: 01
        // 00 is error -1 of input 0.
        QTest::newRow("input error") << "ff 01 00" << ".typeMAIOPut.typeEAInput[0]>>(--) code:-1" << -1;
        QTest::newRow("module error") << "ff c9 07" << " code:7" << -201;
        // fe is 254, whose text comes from the module table; the 03 behind it is appended as
        // code:3.
        QTest::newRow("module table") << "ff fe 03" << "(wrong index element) code:3" << -254;
    }
    void errors()
    {
        QFETCH(QString, error);
        QFETCH(QString, text);
        QFETCH(int, code);
        QSignalSpy messages(aio, &ZqElement::sendMessage);
        reply("80 09 00");
        reply("ff 01 09");   // no input 9: nothing
        reply(error);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(), text);
        QCOMPARE(messages.at(0).at(2).toInt(), code);
    }

    void moduleCommands()
    {
        aio->setActTimeoutConnect(ZqModule::TO_emgStop);
        aio->setActTimeoutHeart(ZqModule::TO_sdStop);
        aio->setActInEmgStop(4);
        QCOMPARE(device.take(), (QStringList{"0d 02 03", "0d 01 02", "0d 03 04"}));
    }

    void configuration()
    {
        aio->Init(4, 2);
        aio->setActInEmgStop(5);
        aio->setActTimeoutHeart(ZqModule::TO_sdStop);
        const QString text = writeModuleXml(aio);
        QCOMPARE(text, QString("<ZqModuleAIOPut actOnInEmgStop=\"5\"><inputs size=\"4\"/>"
                               "<outputs size=\"2\"/></ZqModuleAIOPut>"));
        device.removeModules();
        aio = device.module<ZqModuleAIOPut>(ZqModule::typeMAIOPut);
        // The unknown x is skipped, and outputs without a size gets 2, not the 1 a new module
        // starts with. Actions read from the text are also sent to the controller, as the two
        // frames show.
        readXml(aio, "<ZqModuleAIOPut actTOHeart='2' actOnInEmgStop='5'><inputs size='4'>"
                           "<x/></inputs><outputs/></ZqModuleAIOPut>");
        QCOMPARE(aio->getInputCount(), 4);
        QCOMPARE(aio->getOutputCount(), 2);
        QCOMPARE(aio->getActInEmgStop(), quint8(5));
        QCOMPARE(device.take(), (QStringList{"0d 01 02", "0d 03 05"}));

        // The code is one byte: a larger one damages the file, is not cut to
        // 44 and sends nothing.
        QXmlStreamReader reader(QStringLiteral("<ZqModuleAIOPut actOnInEmgStop='300'/>"));
        reader.readNextStartElement();
        aio->readXMLData(reader);
        QCOMPARE(reader.errorString(), QString("the value \"300\" of actOnInEmgStop is not one the controller knows"));
        QCOMPARE(aio->getActInEmgStop(), quint8(5));
        QCOMPARE(device.take(), QStringList());
    }

    void simulatorRoundTrip()
    {
        QSignalSpy inputs(simAIO, &ZqModuleAIOPut::changedInput);
        sim.sim.control("ainput 1 2.5");
        // 2.5 and 0.75 are exact in binary, so the comparisons need no tolerance.
        QTRY_COMPARE(simAIO->getInput(1)->getValue(), 2.5f);
        QCOMPARE(inputs.count(), 1);
        QVERIFY(simAIO->getOutput(0)->setValue(0.75f));
        QTRY_COMPARE(simAIO->getOutput(0)->getValue(), 0.75f);
        QVERIFY(sim.state("aioput out 0").contains("value=0.75"));
        simAIO->getInput(0)->setInv(true);
        QTRY_VERIFY(sim.state("aioput in 0").contains("inv=1"));
    }

    void scriptReadsAndInverts()
    {
        QScriptEngine engine;
        engine.globalObject().setProperty("AIO", engine.newQObject(simAIO));
        engine.globalObject().setProperty("OUT", engine.newQObject(simAIO->getOutput(1)));
        // The controller's answers arrive while QTRY_VERIFY runs the event loop, so seen is
        // searched there, for 1 at any place because other outputs may report as well.
        engine.evaluate("var seen = []; AIO.changedOutput.connect(function(n) { seen.push(n); });"
                        "OUT.inv = true; OUT.update();");
        QVERIFY(!engine.hasUncaughtException());
        QTRY_VERIFY(sim.state("aioput out 1").contains("inv=1"));
        QTRY_VERIFY(engine.evaluate("seen.indexOf(1) >= 0").toBool());
        QCOMPARE(engine.evaluate("OUT.inv").toBool(), true);
    }
};

QTEST_GUILESS_MAIN(tst_ZqModuleAIOPut)
#include "tst_zqmoduleaioput.moc"
