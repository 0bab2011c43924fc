/*
 * Drives spindle 1 of a two-spindle module on a device that captures frames, then compares the
 * bytes sent, the stored values, the notes on bound inputs and outputs, the signals and the XML. A
 * setter's frame ends up in `device`, where take() hands out what was sent since the previous
 * take(); replies come in the other way through readCommand. Each frame here reads module byte 10,
 * command, spindle index, then arguments, with floats in little-endian order. Because init() runs
 * before each test function and each data row, no spindle state passes from one case to the next.
 */
#include <QtTest>

#include "capturedevice.h"
#include "zqmoduleioput.h"
#include "zqmodulespindle.h"

#include <functional>

using SpindleCall = std::function<bool(ZqSpindle *)>;
// Makes the callable known to Qt's meta-type system, so that addColumn and QFETCH can hold a call
// as a table cell. It stands at global scope because the macro specializes a Qt template.
Q_DECLARE_METATYPE(SpindleCall)

class tst_ZqSpindle : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    ZqModuleSpindle *module = nullptr;
    ZqSpindle *spindle = nullptr;   // spindle 1, so the index byte shows
    ZqModuleIOPut *io = nullptr;

    // Feeds a reply straight into the module. The text starts at the command, without the module
    // byte 10 that the sent frames carry.
    void reply(const QString &hex) { module->readCommand(hexBytes(hex)); }

private slots:
    void init()
    {
        // `device` lives as long as the test object, so the old modules have to go first;
        // otherwise settings and notes of the previous case would remain.
        device.removeModules();
        module = device.module<ZqModuleSpindle>(ZqModule::typeMSpindle);
        io = static_cast<ZqModuleIOPut *>(device.getModule(ZqModule::typeMIOPut));
        // Eight inputs and eight outputs: the bindings used below stay within them, while output
        // 40 lies beyond.
        io->Init(8, 8);
        QVERIFY(module->Init(2));
        spindle = module->getSpindle(1);
        // Drops the frames that the setup itself caused, so a test's first take() holds only its
        // own.
        device.take();
    }

    void commands_data()
    {
        QTest::addColumn<SpindleCall>("call");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("sent");
        auto row = [](const char *name, SpindleCall call, bool result, const QStringList &sent) {
            QTest::newRow(name) << call << result << sent;
        };
        using S = ZqSpindle;
        row("enable", [](S *s) { return s->setEnable(true); }, true, {"10 01 01 01"});
        // 200 is 0x43480000 and goes out as 00 00 48 43; 0.5 is 0x3f000000 and goes out as 00 00
        // 00 3f.
        row("row", [](S *s) { return s->addDataSpindle({200, 0.5f}); }, true, {"10 02 01 00 00 48 43 00 00 00 3f"});
        row("clear table", [](S *s) { return s->clearDataSpindle(); }, true, {"10 03 01"});
        row("axis carries the output", [](S *s) { return s->setElementSOut(ZqElement::typeEAxis, 2); }, true,
            {"10 04 01 06 02"});
        // A refused call has to show both signs: the result false and no frame at all.
        row("an input cannot carry it", [](S *s) { return s->setElementSOut(ZqElement::typeEInput, 1); }, false, {});
        row("no output element", [](S *s) { return s->resetElementSpindle(); }, true, {"10 05 01"});
        row("acceleration 0", [](S *s) { return s->setAcc(0); }, true, {"10 06 01 00 00 00 00"});
        // Acceleration takes 0 and above, deceleration 0 and below; a value of the wrong sign is
        // refused, not negated.
        row("acceleration below 0", [](S *s) { return s->setAcc(-1); }, false, {});
        row("deceleration -5", [](S *s) { return s->setDec(-5); }, true, {"10 07 01 00 00 a0 c0"});
        row("deceleration 5", [](S *s) { return s->setDec(5); }, false, {});
        row("forward output", [](S *s) { return s->setOutFW(5); }, true, {"10 08 01 02 05"});
        // An output that does not exist is no refusal: the call succeeds and sends output 0 for
        // slot 0.
        row("enable output out of range", [](S *s) { return s->setOutENB(40); }, true, {"10 08 01 00 00"});
        row("fast change", [](S *s) { return s->setFastSOut(true); }, true, {"10 09 01 01"});
        row("ready input", [](S *s) { return s->setInReady(3); }, true, {"10 0a 01 00 03"});
        row("ready ignored", [](S *s) { return s->setDisableInReady(true); }, true, {"10 0b 01 01"});
        row("values", [](S *s) { s->sendGetData(); return true; }, true, {"10 81 01 00", "10 81 01 02"});
        // A poll asks for values 0 and 2 as sendGetData() does, and for the status value 3 as
        // well.
        row("poll", [](S *s) { s->update(); return true; }, true, {"10 81 01 00", "10 81 01 02", "10 81 01 03"});
    }
    void commands()
    {
        QFETCH(SpindleCall, call);
        QFETCH(bool, result);
        QFETCH(QStringList, sent);
        QCOMPARE(call(spindle), result);
        QCOMPARE(device.take(), sent);
    }

    void refusedValuesAreKept()
    {
        spindle->setAcc(3960);
        spindle->setDec(-9900);
        spindle->setElementSOut(ZqElement::typeEOutPWM, 1);
        // Each refused call follows an accepted one with a different value, so the getters below
        // can tell a kept value from a reset one.
        QVERIFY(!spindle->setAcc(-1));
        QVERIFY(!spindle->setDec(1));
        QVERIFY(!spindle->setElementSOut(ZqElement::typeEEncoder, 2));
        QCOMPARE(spindle->getAcc(), 3960.f);
        QCOMPARE(spindle->getDec(), -9900.f);
        QCOMPARE(spindle->getTypeElementSOut(), ZqElement::typeEOutPWM);
        QCOMPARE(spindle->getIndexElementSOut(), quint8(1));
        spindle->resetElementSpindle();
        QCOMPARE(spindle->getTypeElementSOut(), ZqElement::typeEEmpty);
    }

    void tableIsSortedWhileTheControllerGetsRowsInOrder()
    {
        spindle->addDataSpindle({20000, 1});
        spindle->addDataSpindle({200, 0});
        spindle->addDataSpindle({200, 0.25f});
        // The controller gets each row at once, in the order of the calls: 20000 first, then the
        // two rows at 200. Sorting concerns only the list kept here.
        QCOMPARE(device.take(), (QStringList{"10 02 01 00 40 9c 46 00 00 80 3f", "10 02 01 00 00 48 43 00 00 00 00",
                                             "10 02 01 00 00 48 43 00 00 80 3e"}));
        const QList<ZqSpindleData> rows = spindle->getDataList();
        QCOMPARE(rows.size(), 3);
        // Rows with the same input value are both kept. The two at 200 come as 0, then 0.25, ahead
        // of 20000.
        QCOMPARE(rows.at(0).outValue, 0.f);
        QCOMPARE(rows.at(1).outValue, 0.25f);
        QCOMPARE(rows.at(2).inValue, 20000.f);
        // A restored link gets the rates and the whole table again, sorted,
        // then the speed output, the fast change, the bindings and the enable.
        spindle->setEnable(true);
        spindle->setAcc(10);
        spindle->setElementSOut(ZqElement::typeEOutPWM, 2);
        spindle->setOutFW(5);
        device.take();
        spindle->backup();
        // The clear command 03 precedes the rows, so they do not add to a table the controller may
        // still hold. The deceleration was not set and goes out as 0, unbound slots go out as 0
        // too, and the enable comes last, after everything it depends on.
        QCOMPARE(device.take(), (QStringList{"10 06 01 00 00 20 41", "10 07 01 00 00 00 00", "10 03 01",
                                             "10 02 01 00 00 48 43 00 00 00 00", "10 02 01 00 00 48 43 00 00 80 3e",
                                             "10 02 01 00 40 9c 46 00 00 80 3f", "10 04 01 03 02", "10 09 01 00",
                                             "10 08 01 00 00", "10 08 01 01 00", "10 08 01 02 05", "10 08 01 03 00",
                                             "10 0a 01 00 00", "10 01 01 01"}));
    }

    void bindingsMoveTheirNotes()
    {
        spindle->setOutFW(3);
        spindle->setOutFW(5);
        // Binding slot FW to output 5 takes the note off output 3, so an output does not look used
        // after its spindle has left it.
        QCOMPARE(io->getOutput(3)->getComments(), QString());
        QCOMPARE(io->getOutput(5)->getComments(), QString("outFWSpindle1"));
        QCOMPARE(spindle->getOutput(ZqSpindle::outSpindle_FW), io->getOutput(5));
        // Output slots run from 0 to 3 and the only input slot is 0; a slot number beyond them
        // gives a null pointer.
        QCOMPARE(spindle->getOutput(ZqSpindle::typeOutputSpindle(4)), nullptr);
        spindle->setInReady(4);
        QCOMPARE(io->getInput(4)->getComments(), QString("inReadySpindle1"));
        QCOMPARE(spindle->getInput(ZqSpindle::inSpindle_Ready), io->getInput(4));
        QCOMPARE(spindle->getInput(ZqSpindle::typeInputSpindle(1)), nullptr);
    }

    void dataReplies()
    {
        QSignalSpy in(spindle, &ZqSpindle::changedInValue);
        QSignalSpy out(spindle, &ZqSpindle::changedOutValue);
        QSignalSpy run(spindle, &ZqSpindle::changedRun);
        reply("80 01 00 00 00 48 43");
        reply("80 01 02 00 00 00 3f");
        // In the status byte 0c both 08 (running) and 04 (fast change) are set. Repeating it emits
        // nothing; 04 then clears only the running bit. That makes two changedRun signals, true
        // then false, while fast change stays on.
        reply("80 01 03 0c");
        reply("80 01 03 0c");
        reply("80 01 03 04");
        reply("80 01 07 01");
        // The module has spindles 0 and 1, so index 2 must be ignored and not land on one of them;
        // the last check looks at spindle 0 for that reason.
        reply("80 02 00 00 00 80 3f");   // no spindle 2
        QCOMPARE(in.count(), 1);
        QCOMPARE(spindle->getInValue(), 200.f);
        QCOMPARE(out.count(), 1);
        QCOMPARE(spindle->getOutValue(), 0.5f);
        QCOMPARE(run.count(), 2);
        QCOMPARE(run.at(0).at(0).toBool(), true);
        QCOMPARE(run.at(1).at(0).toBool(), false);
        QVERIFY(spindle->isFastSOut());
        QVERIFY(!spindle->isRun());
        QCOMPARE(module->getSpindle(0)->getInValue(), 0.f);
    }

    void configurationRoundTrip()
    {
        spindle->setElementSOut(ZqElement::typeEAxis, 2);
        spindle->setAcc(3960);
        spindle->setDec(-9900);
        spindle->setOutENB(1);
        spindle->setOutRUN(2);
        spindle->setOutFW(3);
        spindle->setOutRE(4);
        spindle->setInReady(5);
        spindle->addDataSpindle({20000, 1});
        spindle->addDataSpindle({200, 0});
        QString xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartElement("ZqSpindle");
        spindle->writeXMLData(writer);
        writer.writeEndElement();
        // Fast change is what the controller reported, never reported here.
        QCOMPARE(xml, QString("<ZqSpindle SOut=\"6,2\" accSOut=\"3960\" decSOut=\"-9900\" fastChangeSOut=\"0\" "
                              "outENB=\"1\" outRUN=\"2\" outFW=\"3\" outRE=\"4\" inReady=\"5\">"
                              "<data i=\"0\" inValue=\"200.00000\" outValue=\"0.00000\"/>"
                              "<data i=\"1\" inValue=\"20000.00000\" outValue=\"1.00000\"/></ZqSpindle>"));

        ZqSpindle *other = module->getSpindle(0);
        // Throws away the frames of the setters above, so that only what reading the XML sends is
        // compared.
        device.take();
        QXmlStreamReader reader(xml);
        reader.readNextStartElement();
        other->readXMLData(reader);
        // Reading clears the table first and adds the rows last. The index byte is now 00, since
        // the element is read into spindle 0, and no enable command is sent.
        QCOMPARE(device.take(), (QStringList{"10 03 00", "10 06 00 00 80 77 45", "10 07 00 00 b0 1a c6",
                                             "10 09 00 00", "10 08 00 00 01", "10 08 00 01 02", "10 08 00 02 03",
                                             "10 08 00 03 04", "10 0a 00 00 05", "10 04 00 06 02",
                                             "10 02 00 00 00 48 43 00 00 00 00", "10 02 00 00 40 9c 46 00 00 80 3f"}));
        QCOMPARE(other->getDataList().size(), 2);
        QCOMPARE(other->getOutput(ZqSpindle::outSpindle_RE), io->getOutput(4));
        // Both spindles are now bound to output 4. The second note is appended after a comma, and
        // the first one stays.
        QCOMPARE(io->getOutput(4)->getComments(), QString("outRESpindle1,outRESpindle0"));
    }

    // An output element that is not two numbers, or of a kind no spindle
    // drives, is damage: nothing of the element is sent, not even the
    // clearing of the table.
    void outputElementRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("why");
        QTest::newRow("one part") << "6" << "not 2 numbers";
        QTest::newRow("three parts") << "6,2,1" << "not 2 numbers";
        QTest::newRow("an input") << "1,2" << "no element kind a spindle drives";
    }
    void outputElementRefused()
    {
        QFETCH(QString, value);
        QFETCH(QString, why);
        // accSOut stands before SOut and is valid by itself. That the acceleration still reads 0
        // afterwards shows that the output element is checked before any setting is applied.
        QXmlStreamReader reader(QString("<ZqSpindle accSOut=\"100\" SOut=\"%1\"/>").arg(value));
        reader.readNextStartElement();
        spindle->readXMLData(reader);
        QCOMPARE(reader.errorString(), QString("the value \"%1\" of SOut is %2").arg(value, why));
        QCOMPARE(device.take(), QStringList());
        QCOMPARE(spindle->getTypeElementSOut(), ZqElement::typeEEmpty);
        QCOMPARE(spindle->getAcc(), 0.f);
    }
};

// No window is needed, so a QCoreApplication is enough. The .moc include has to follow the class,
// because a Q_OBJECT class in a .cpp file gets its meta-object code that way.
QTEST_GUILESS_MAIN(tst_ZqSpindle)
#include "tst_zqspindle.moc"
