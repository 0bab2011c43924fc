/*
 * Checks ZqAxis on axis 3 of a four-axis module, with an input/output module beside it for the
 * pins the axis binds to. Commands are compared with the exact frames CaptureDevice collects,
 * controller replies are injected through the module's readCommand() and judged by getters and
 * signals, and settings go out to XML and back in. Command rows name an entry in a table of
 * lambdas, which lets one test function cover accepted and refused calls alike. Setup replaces the
 * device and fetches all pointers again before each case, so nothing carries over between cases.
 */
#include <QtTest>

#include "capturedevice.h"
#include "zqaxis.h"
#include "zqmoduleaxis.h"
#include "zqmoduleioput.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <functional>

namespace {
using Call = std::function<bool(ZqAxis *)>;

// Every axis command, run on axis 3.
const QHash<QString, Call> &calls()
{
    // Built on the first call and shared by all rows. Setters that return bool pass their result
    // on, void ones report true, so the test can treat both alike. The keys are what the rows of
    // commands_data() refer to; a row with an unknown key would get an empty std::function, and
    // calling that throws.
    static const QHash<QString, Call> table = {
        {"movPos", [](ZqAxis *a) { a->movPos(ZqAxis::moveAbsolute, 1000, 500); return true; }},
        {"movVel", [](ZqAxis *a) { a->movVel(ZqAxis::movePlus, 500); return true; }},
        {"sdStop", [](ZqAxis *a) { a->sdStop(); return true; }},
        {"emgStop", [](ZqAxis *a) { a->emgStop(); return true; }},
        {"addSyhData", [](ZqAxis *a) { a->addSyhData(-2); return true; }},
        {"setKSTCurve", [](ZqAxis *a) { return a->setKSTCurve(0.5f); }},
        {"reset", [](ZqAxis *a) { a->reset(); return true; }},
        {"acc", [](ZqAxis *a) { a->acc(); return true; }},
        {"setNewF", [](ZqAxis *a) { return a->setNewF(100); }},
        {"setKF", [](ZqAxis *a) { return a->setKF(2); }},
        {"setInput", [](ZqAxis *a) { a->setInput(ZqAxis::AXIS_inPEL, 5); return true; }},
        {"pause", [](ZqAxis *a) { a->pause(); return true; }},
        {"setKGear", [](ZqAxis *a) { return a->setKGear(1); }},
        {"setMPar", [](ZqAxis *a) { return a->setMPar(1000, -1000, 0, 5000, ZqAxis::MPAR_plus); }},
        {"setActIn", [](ZqAxis *a) { a->setActIn(ZqAxis::AXIS_inPEL, ZqIOPut::actInSdStop); return true; }},
        {"setActIn latch", [](ZqAxis *a) { a->setActIn(ZqAxis::AXIS_inLatch, ZqIOPut::actInEmgStop); return true; }},
        {"setMinMaxPos", [](ZqAxis *a) { return a->setMinMaxPos(-100, 100); }},
        {"setTypePulse", [](ZqAxis *a) { a->setTypePulse(ZqAxis::AXIS_pulseAB, 7); return true; }},
        {"setPos", [](ZqAxis *a) { a->setPos(500); return true; }},
        {"setDisableLimit", [](ZqAxis *a) { a->setDisableLimit(true); return true; }},
        {"setInLatch", [](ZqAxis *a) { a->setInLatch(4); return true; }},
        {"setOutput", [](ZqAxis *a) { a->setOutput(ZqAxis::AXIS_outENB, 2); return true; }},
        {"setEnable", [](ZqAxis *a) { a->setEnable(true); return true; }},
        {"setDelaySCurve", [](ZqAxis *a) { return a->setDelaySCurve(0.25f, true); }},
        {"setModeSub", [](ZqAxis *a) { a->setModeSub(1); return true; }},
        {"setDisableManual", [](ZqAxis *a) { a->setDisableManual(false); return true; }},
        {"setEncoder", [](ZqAxis *a) { a->setEncoder(2); return true; }},
        {"setTypeMotor", [](ZqAxis *a) { a->setTypeMotor(ZqAxis::AXIS_encoderStepMotor); return true; }},
        {"setPidData", [](ZqAxis *a) {
             // FFD is left at its default, which the expected frame shows to be 0. The frame
             // carries the five gains in the order P, I, D, FFP, FFD.
             ZqPidData pid;
             pid.P = 2;
             pid.I = 0.5f;
             pid.D = 0;
             pid.FFP = 0.25f;
             return a->setPidData(pid);
         }},
        {"setErrorPidData", [](ZqAxis *a) { return a->setErrorPidData({10, 1, 100, 5}); }},
        {"addMParList", [](ZqAxis *a) { return a->addMParList(1, -1, 0, 1, "X"); }},
        {"clearMParList", [](ZqAxis *a) { a->clearMParList(); return true; }},
        {"sendGetDataAxis", [](ZqAxis *a) { a->sendGetDataAxis(); return true; }},
        {"getData", [](ZqAxis *a) { a->getData(ZqAxis::dataAxis_posError); return true; }},
        // refused
        {"S-curve above 1", [](ZqAxis *a) { return a->setKSTCurve(1.01f); }},
        {"S-curve below 0", [](ZqAxis *a) { return a->setKSTCurve(-0.1f); }},
        {"gear 0", [](ZqAxis *a) { return a->setKGear(0); }},
        {"feed factor 0", [](ZqAxis *a) { return a->setKF(0); }},
        {"start speed above maximum", [](ZqAxis *a) { return a->setMPar(1, -1, 5, 4, ZqAxis::MPAR_both); }},
        {"min equal max", [](ZqAxis *a) { return a->setMinMaxPos(5, 5); }},
        {"negative delay", [](ZqAxis *a) { return a->setDelaySCurve(-1, true); }},
        {"negative gain", [](ZqAxis *a) {
             // P stays at its default here, so the negative D alone has to cause the refusal.
             ZqPidData pid;
             pid.D = -1;
             return a->setPidData(pid);
         }},
        {"error below minimum", [](ZqAxis *a) { return a->setErrorPidData({0, 2, 0, 1}); }},
        {"name too long", [](ZqAxis *a) { return a->addMParList(1, -1, 0, 1, QString(240, 'n')); }},
    };
    return table;
}
}

class tst_ZqAxis : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and data row, and settingsRoundTrip() also calls it to get
    // an untouched axis. Resetting m_device destroys the previous device, so the three raw
    // pointers must be fetched again. The closing take() discards setup frames that would
    // otherwise head the first comparison of a test.
    void init()
    {
        m_device.reset(new CaptureDevice);
        m_io = m_device->module<ZqModuleIOPut>(ZqModule::typeMIOPut);
        m_io->Init(16, 8);
        m_module = m_device->module<ZqModuleAxis>(ZqModule::typeMAxis);
        m_module->Init(4);
        m_axis = m_module->getAxis(3);
        m_device->take();
    }

    // Frames are hex text, with '|' between several frames of one call and an empty text for a
    // refused call. Bytes are the module 01, the command number and, in most rows, the axis 03,
    // followed by little-endian arguments; the row names give the command number in decimal, so 28
    // appears as 1c.
    void commands_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("bytes");
        // A move is followed by the request for its status echo.
        QTest::newRow("1 move to a position") << "movPos" << "01 01 02 03 e8 03 00 00 00 00 fa 43|01 81 03 04";
        // The two moves put another byte before the axis number, here 40, where the other commands
        // have the axis directly after the command. The speed 500 is sent as the float 00 00 fa
        // 43.
        QTest::newRow("28 move at a speed") << "movVel" << "01 1c 40 03 00 00 fa 43|01 81 03 04";
        QTest::newRow("2 smooth stop") << "sdStop" << "01 02 03";
        QTest::newRow("3 emergency stop") << "emgStop" << "01 03 03";
        // A signed 32-bit correction: -2 is fffffffe, sent lowest byte first.
        QTest::newRow("4 synchronous correction") << "addSyhData" << "01 04 03 fe ff ff ff";
        QTest::newRow("5 S-curve") << "setKSTCurve" << "01 05 03 00 00 00 3f";
        QTest::newRow("6 reset") << "reset" << "01 06 03";
        QTest::newRow("7 resume") << "acc" << "01 07 03";
        QTest::newRow("8 new feed") << "setNewF" << "01 08 03 00 00 c8 42";
        QTest::newRow("9 feed factor") << "setKF" << "01 09 03 00 00 00 40";
        QTest::newRow("11 input") << "setInput" << "01 0b 03 02 05";
        QTest::newRow("12 pause") << "pause" << "01 0c 03";
        QTest::newRow("13 gear") << "setKGear" << "01 0d 03 00 00 80 3f";
        // Four floats, 1000, -1000, 0 and 5000, then a byte for the set they belong to. The same
        // command with 04 and 05 carries the two step-motor sets, as the backup test shows.
        QTest::newRow("16 motion parameters") << "setMPar" << "01 10 03 00 00 7a 44 00 00 7a c4 00 00 00 00 00 40 9c 45 01";
        QTest::newRow("17 input action") << "setActIn" << "01 11 03 02 01";
        QTest::newRow("17 latch action") << "setActIn latch" << "01 11 03 04 02";
        QTest::newRow("18 soft limits") << "setMinMaxPos" << "01 12 03 9c ff ff ff 64 00 00 00";
        // Kind and option share the first byte: kind 2 in the high half and the option in the low
        // half. Only two bits of the option survive, so 7 becomes 3 and the byte is 23.
        QTest::newRow("19 pulse kind 2, option 7") << "setTypePulse" << "01 13 03 23 00 00 00";
        QTest::newRow("21 set position") << "setPos" << "01 15 03 f4 01 00 00";
        QTest::newRow("23 limits off") << "setDisableLimit" << "01 17 03 01";
        QTest::newRow("24 latch input") << "setInLatch" << "01 18 03 04";
        QTest::newRow("25 output") << "setOutput" << "01 19 03 00 02";
        QTest::newRow("26 enable") << "setEnable" << "01 1a 03 01";
        QTest::newRow("27 S-curve delay") << "setDelaySCurve" << "01 1b 03 00 00 80 3e";
        QTest::newRow("29 follow axis") << "setModeSub" << "01 1d 03 01";
        QTest::newRow("30 manual motion on") << "setDisableManual" << "01 1e 03 00";
        QTest::newRow("31 encoder") << "setEncoder" << "01 1f 03 02";
        QTest::newRow("32 motor kind") << "setTypeMotor" << "01 20 03 02";
        QTest::newRow("33 PID: P, I, D, FFP, FFD") << "setPidData"
                                                   << "01 21 03 00 00 00 40 00 00 00 3f 00 00 00 00 00 00 80 3e 00 00 00 00";
        // The frame keeps the member order 10, 1, 100, 5. The XML text orders the same data
        // differently, see settingsRoundTrip().
        QTest::newRow("34 error PID") << "setErrorPidData"
                                      << "01 22 03 00 00 20 41 00 00 80 3f 00 00 c8 42 00 00 a0 40";
        // Four floats and then the name, closed by a zero byte: "X" gives 58 00. A name therefore
        // lengthens the frame, which is why one of 240 characters is refused.
        QTest::newRow("35 named parameter set") << "addMParList"
                                                << "01 23 03 00 00 80 3f 00 00 80 bf 00 00 00 00 00 00 80 3f 58 00";
        QTest::newRow("36 clear the sets") << "clearMParList" << "01 24 03";
        QTest::newRow("100 state request") << "sendGetDataAxis" << "01 64 03";
        QTest::newRow("0x81 data item") << "getData" << "01 81 03 09";
        // From here on the expected text is empty, which asks for two things at once: the call
        // returns false and no frame leaves.
        QTest::newRow("S-curve above 1 refused") << "S-curve above 1" << "";
        QTest::newRow("S-curve below 0 refused") << "S-curve below 0" << "";
        QTest::newRow("gear 0 refused") << "gear 0" << "";
        QTest::newRow("feed factor 0 refused") << "feed factor 0" << "";
        QTest::newRow("start speed above maximum refused") << "start speed above maximum" << "";
        QTest::newRow("min equal max refused") << "min equal max" << "";
        QTest::newRow("negative delay refused") << "negative delay" << "";
        QTest::newRow("negative gain refused") << "negative gain" << "";
        QTest::newRow("error below minimum refused") << "error below minimum" << "";
        QTest::newRow("name too long for a frame refused") << "name too long" << "";
    }
    void commands()
    {
        QFETCH(QString, call);
        QFETCH(QString, bytes);
        // One flag serves both kinds of row: the call must return true exactly when a frame is
        // expected. SkipEmptyParts turns the empty text into an empty list instead of a list with
        // one empty string, which is what take() has to match after a refusal.
        QCOMPARE(calls().value(call)(m_axis), !bytes.isEmpty());
        QCOMPARE(m_device->take(), bytes.split('|', Qt::SkipEmptyParts));
    }

    void refusedValuesAreNotStored()
    {
        // Each value breaks one rule: the S-curve must lie within 0 to 1, the minimum must be
        // below the maximum, and the delay must not be negative. The getters must then still give
        // the defaults, which for the soft limits is the whole int32 range.
        m_axis->setKSTCurve(1.5f);
        m_axis->setMinMaxPos(10, 0);
        m_axis->setDelaySCurve(-1, true);
        QCOMPARE(m_axis->getKSTCurve(), 0.0f);
        QCOMPARE(m_axis->getMinPos(), INT32_MIN);
        QCOMPARE(m_axis->getMaxPos(), INT32_MAX);
        QCOMPARE(m_axis->getDelaySCurve(), 0.0f);
    }

    void settersStoreWhatTheySend()
    {
        // Here the getter shows the cut option too: 7 is stored as 3, the same value the frame
        // carries.
        m_axis->setTypePulse(ZqAxis::AXIS_pulseAB, 7);
        QCOMPARE(m_axis->getTypePulse(), ZqAxis::AXIS_pulseAB);
        QCOMPARE(m_axis->getOutSDinv(), quint8(3));
        // With the second argument false the delay counts as 0, whatever the first one says.
        m_axis->setDelaySCurve(0.5f, false);
        QCOMPARE(m_axis->getDelaySCurve(), 0.0f);
        m_axis->setMPar(2, -3, 0, 4, ZqAxis::MPAR_stepMotorBoth);
        QCOMPARE(m_axis->getStepMotorMParPlus().toString(), QString("2.00000,-3.00000,0.00000,4.00000"));
        QCOMPARE(m_axis->getStepMotorMParMinus().toString(), QString("2.00000,-3.00000,0.00000,4.00000"));
        // This set is a different one from the step-motor sets, so the plus step-motor set must
        // keep its acceleration of 2 and not take the 5.
        m_axis->setMPar(5, -5, 0, 5, ZqAxis::MPAR_plus);
        QCOMPARE(m_axis->getStepMotorMParPlus().Aac, 2.0f);
        m_axis->setDisableLimit(true);
        m_axis->setDisableManual(true);
        // Both switches live in the one flags byte that a state reply also fills; together they
        // give 0x82.
        QCOMPARE(m_axis->getFlags(), quint8(0x82));
        // The status turns to moving with the call itself, before any reply has come in.
        m_axis->movPos(ZqAxis::moveAbsolute, 1000, 500);
        QCOMPARE(m_axis->getStatus(), ZqAxis::AXIS_statusMoving);
    }

    // A state byte holds the status in its high half and the mode in its low half: 0x31 is status
    // 3, moving, in mode 1. The lists also fix the order of the signals, with the status first and
    // the mode last.
    void stateReply_data()
    {
        QTest::addColumn<int>("oldState");
        QTest::addColumn<int>("newState");
        QTest::addColumn<QStringList>("signalsSeen");
        QTest::newRow("starts") << 0x00 << 0x30 << QStringList{"status", "started"};
        QTest::newRow("finishes") << 0x30 << 0x00 << QStringList{"status", "finished"};
        // A status change to rest normally emits finished; in mode 1 it must not, while started is
        // still emitted when mode 1 arrives together with the start.
        QTest::newRow("finishes silently in mode 1") << 0x31 << 0x01 << QStringList{"status"};
        QTest::newRow("mode set with the start still starts") << 0x00 << 0x31 << QStringList{"status", "started", "mode"};
        QTest::newRow("status unchanged") << 0x30 << 0x30 << QStringList{};
    }
    void stateReply()
    {
        QFETCH(int, oldState);
        QFETCH(int, newState);
        QFETCH(QStringList, signalsSeen);
        // Brings the axis into the old state before the lambdas are connected, so signals from
        // this preparation are not recorded. The padding to two hex digits matters: 0 has to
        // become 00, or the bytes behind it would shift.
        reply(QStringLiteral("ca 03 %1 10 00 00 00 00 00 00 00 00").arg(oldState, 2, 16, QLatin1Char('0')));
        QStringList seen;
        connect(m_axis, &ZqAxis::changedStatus, this, [&seen] { seen << "status"; });
        connect(m_axis, &ZqAxis::started, this, [&seen] { seen << "started"; });
        connect(m_axis, &ZqAxis::finished, this, [&seen] { seen << "finished"; });
        connect(m_axis, &ZqAxis::changedMode, this, [&seen] { seen << "mode"; });
        reply(QStringLiteral("ca 03 %1 10 00 00 00 00 00 00 00 00").arg(newState, 2, 16, QLatin1Char('0')));
        QCOMPARE(seen, signalsSeen);
        QCOMPARE(int(m_axis->getStatus()), newState >> 4);
        // The flags are the byte after the state byte and are taken in the unchanged row as well.
        QCOMPARE(m_axis->getFlags(), quint8(0x10));
    }

    void stateReplyTakesThePositionOnlyWithANewStatus()
    {
        QSignalSpy positions(m_axis, &ZqAxis::changedPosition);
        QSignalSpy feeds(m_axis, &ZqAxis::changedFreq);
        // Status 0 is what a new axis already has, so the position 1000 in this reply is ignored.
        // The next reply brings status 3 and with it position and feed are taken.
        reply("ca 03 00 00 e8 03 00 00 00 00 00 00");
        QCOMPARE(m_axis->getPosition(), 0);
        // The feed of a state reply loses its sign, while the single data item in dataItems()
        // keeps it.
        reply("ca 03 30 00 e8 03 00 00 00 00 fa c3");   // feed -500 arrives as 500
        QCOMPARE(m_axis->getPosition(), 1000);
        QCOMPARE(m_axis->getFreq(), 500.0f);
        QCOMPARE(positions.count(), 1);
        QCOMPARE(feeds.count(), 1);
    }

    // A report of rest sent before the controller took the move is held back
    // until the move's status echo answers; the echo or a later report ends it.
    void moveReadsAsMovingUntilItsEcho()
    {
        QSignalSpy finished(m_axis, &ZqAxis::finished);
        m_axis->movPos(ZqAxis::moveAbsolute, 1000, 500);
        // Rest is reported while the echo of movPos() is still due. Taking it at face value would
        // emit finished for a move that has not begun.
        reply("ca 03 00 10 e8 03 00 00 00 00 00 00");
        QCOMPARE(m_axis->getStatus(), ZqAxis::AXIS_statusMoving);
        QCOMPARE(finished.count(), 0);
        // Item 4 is the status echo, again with the status in the high half of the byte. The value
        // 00 now counts as real, so finished is emitted once.
        reply("80 03 04 00");   // the move ended at once
        QCOMPARE(finished.count(), 1);

        // Two moves mean two outstanding echoes. The first echo says rest but belongs to the
        // earlier move, so the axis stays moving; the second one, 20, is taken as status 2. After
        // that a state reply with rest is believed again and emits finished a second time.
        m_axis->movVel(ZqAxis::movePlus, 500);
        m_axis->movVel(ZqAxis::movePlus, 600);
        reply("80 03 04 00");   // echo of the first move only
        QCOMPARE(m_axis->getStatus(), ZqAxis::AXIS_statusMoving);
        reply("80 03 04 20");
        QCOMPARE(int(m_axis->getStatus()), 2);
        reply("ca 03 00 10 00 00 00 00 00 00 00 00");
        QCOMPARE(finished.count(), 2);
    }

    void dataItems()
    {
        QSignalSpy positions(m_axis, &ZqAxis::changedPosition);
        QSignalSpy latches(m_axis, &ZqAxis::changedLatchF);
        QSignalSpy errors(m_axis, &ZqAxis::changedErrPosition);
        // A data reply is 80, the axis, the item and its value. Unlike a state reply, a position
        // item is taken at any status and signals even when it repeats the old value, hence two
        // signals for two equal reports of 500.
        reply("80 03 00 f4 01 00 00");
        reply("80 03 00 f4 01 00 00");
        QCOMPARE(positions.count(), 2);
        QCOMPARE(m_axis->getPosition(), 500);
        reply("80 03 01 00 00 fa c3");
        QCOMPARE(m_axis->getFreq(), -500.0f);
        // Item 3 is the forward latch: 9c ff ff ff is -100. It sets only its own flag and leaves
        // the R flag alone.
        reply("80 03 03 9c ff ff ff");
        QCOMPARE(latches.takeFirst().at(0).toInt(), -100);
        QVERIFY(m_axis->isFlagLatchF());
        QVERIFY(!m_axis->isFlagLatchR());
        reply("80 03 09 05 00 00 00");
        QCOMPARE(m_axis->getErrPosition(), 5);
        reply("80 03 05 01 00 00 00");   // not applied
        // Only two of the four position bytes are present. The stored 500 must survive, as a value
        // put together from a cut frame would be wrong.
        reply("80 03 00 01 00");         // short: not read
        QCOMPARE(m_axis->getPosition(), 500);
        QCOMPARE(errors.count(), 1);
    }

    void inputBinding()
    {
        // Binding does two things: it sends the frame, here input kind 01 and number 05, and it
        // labels the input with the kind and the axis number, which gives "inALM3".
        m_axis->setInALM(5);
        QCOMPARE(m_device->take(), QStringList{"01 0b 03 01 05"});
        QCOMPARE(m_io->getInput(5)->getComments(), QString("inALM3"));
        // There is no input 99, so the binding falls back to input 0, and the frame says so too.
        // The label has to leave input 5, or that input would look used. Input 0 is also the
        // default of other bindings and may hold several labels, so only the end of its text is
        // compared.
        m_axis->setInALM(99);
        QCOMPARE(m_device->take(), QStringList{"01 0b 03 01 00"});
        QCOMPARE(m_io->getInput(5)->getComments(), QString());
        QVERIFY(m_io->getInput(0)->getComments().endsWith("inALM3"));
        QCOMPARE(m_axis->getInput(ZqAxis::AXIS_inALM), m_io->getInput(0));
        // A kind outside the known ones yields the shared In0 object, not a null pointer, so the
        // result can be dereferenced. Unknown output kinds get ZqIOPut::Out in the same way.
        QCOMPARE(m_axis->getInput(ZqAxis::typeInputAxis(7)), &ZqIOPut::In0);
    }

    void reboundInputNoLongerReports()
    {
        QSignalSpy inputs(m_axis, &ZqAxis::changedInput);
        // The second binding must disconnect input 4 from the axis. Both inputs then receive the
        // same data, and only input 6 may lead to changedInput, naming the kind it is bound as.
        m_axis->setInORG(4);
        m_axis->setInORG(6);
        m_io->getInput(4)->setData(0x1A);
        QCOMPARE(inputs.count(), 0);
        m_io->getInput(6)->setData(0x1A);
        QCOMPARE(inputs.count(), 1);
        QCOMPARE(inputs.at(0).at(0).value<ZqAxis::typeInputAxis>(), ZqAxis::AXIS_inORG);
    }

    void outputBinding()
    {
        // Only the ENB output is sent to the controller. RALM is bound and labelled within the
        // program, so a single frame is expected for the two calls.
        m_axis->setOutENB(3);
        m_axis->setOutRALM(4);
        QCOMPARE(m_device->take(), QStringList{"01 19 03 00 03"});
        QCOMPARE(m_io->getOutput(3)->getComments(), QString("outENB3"));
        QCOMPARE(m_io->getOutput(4)->getComments(), QString("outRALM3"));
        QCOMPARE(m_axis->getOutput(ZqAxis::AXIS_outRALM), m_io->getOutput(4));
        QCOMPARE(m_axis->getOutput(ZqAxis::typeOutputAxis(2)), &ZqIOPut::Out);
    }

    void errorNamesTheInput()
    {
        // The error text speaks of inALM by name. Binding that input to number 5 first lets the
        // message point to the actual input, with the code at the end and once more as the third
        // signal argument.
        m_axis->setInALM(5);
        QSignalSpy messages(m_axis, &ZqElement::sendMessage);
        m_axis->setError(-6, "(wrong state(in inALM))");
        QCOMPARE(messages.count(), 1);
        QVERIFY(messages.at(0).at(1).toString().endsWith(">>(wrong state(in inALM)) Check input number:5 code:-6"));
        QCOMPARE(messages.at(0).at(2).toInt(), -6);
    }

    void defaultSettingsRoundTrip()
    {
        // Writing, reading and writing again must give the same text, which catches an attribute
        // that one side handles and the other does not. The defaults include encoder 255 and motor
        // kind 1.
        const QString xml = written();
        QVERIFY(xml.contains(R"(encoder="255")"));
        QVERIFY(xml.contains(R"(typeMotor="1")"));
        QVERIFY(xml.contains(R"(pid="1.00000,0.00000,0.00000,0.00000,0.00000")"));
        QVERIFY(xml.contains(R"(errPid="0.00000,0.00000,0.00000,1.00000")"));
        QVERIFY(xml.contains(R"(stepMotorMParPlus="1.00000,-1.00000,0.00000,1.00000")"));
        QVERIFY(read(xml));
        QCOMPARE(written(), xml);
        QCOMPARE(m_axis->getInput(ZqAxis::AXIS_inPEL), m_io->getInput(0));
        QCOMPARE(m_axis->getOutput(ZqAxis::AXIS_outENB), m_io->getOutput(0));
    }

    void settingsRoundTrip()
    {
        m_axis->setKSTCurve(0.25f);
        m_axis->setTypePulse(ZqAxis::AXIS_pulseCWCCW, 2);
        m_axis->setInPEL(4);
        m_axis->setActIn(ZqAxis::AXIS_inPEL, ZqIOPut::actInEmgStop);
        m_axis->setOutENB(2);
        m_axis->setErrorPidData({10, 1, 100, 5});
        const QString xml = written();
        // The members 10, 1, 100, 5 are written as 10, 100, 1, 5, since the text puts the two
        // feeds before the two errors. Reader and writer must agree on this, or the middle values
        // would change places with every round trip.
        QVERIFY(xml.contains(R"(errPid="10.00000,100.00000,1.00000,5.00000")"));
        // Starts again with a new device and a new axis, so that the values found afterwards can
        // only come from the XML. m_axis and m_io point to new objects from here on.
        init();
        QVERIFY(read(xml));
        QCOMPARE(written(), xml);
        QCOMPARE(m_axis->getActIn(ZqAxis::AXIS_inPEL), ZqIOPut::actInEmgStop);
        QCOMPARE(m_io->getInput(4)->getComments(), QString("inPEL3"));
    }

    // Only three or five parts form a valid text. With four, the first three count and FFP stays
    // 0; with fewer than three, the whole text gives way to the default and not just the parts
    // that are absent.
    void pidText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pid");
        QTest::newRow("three parts") << "2,0.5,0" << "2.00000,0.50000,0.00000,0.00000,0.00000";
        QTest::newRow("two parts: default") << "1,2" << "1.00000,0.00000,0.00000,0.00000,0.00000";
        QTest::newRow("four parts: the fourth ignored") << "1,2,3,4" << "1.00000,2.00000,3.00000,0.00000,0.00000";
        QTest::newRow("five parts") << "1,2,3,4,5" << "1.00000,2.00000,3.00000,4.00000,5.00000";
    }
    void pidText()
    {
        QFETCH(QString, text);
        QFETCH(QString, pid);
        read(QStringLiteral(R"(<Axis pid="%1"/>)").arg(text));
        QCOMPARE(m_axis->getPidData().toString(), pid);
    }

    void errorPidText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        // The closing comma yields an empty fifth part, which must not spoil the four before it.
        QTest::newRow("feeds first, trailing part ignored") << "1,2,3,4," << "1.00000,2.00000,3.00000,4.00000";
        QTest::newRow("one part: default") << "100" << "0.00000,0.00000,0.00000,1.00000";
    }
    void errorPidText()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        m_axis->setErrorPidData({5, 5, 5, 5});
        QVERIFY(read(QStringLiteral(R"(<Axis errPid="%1"/>)").arg(text)));
        // The fetched variable hides the member function of the same name, so the call needs
        // this->.
        QVERIFY(this->written().contains(QStringLiteral(R"(errPid="%1")").arg(written)));
    }

    void parameterSetTexts()
    {
        read(R"(<Axis stepMotorMParPlus="2,-2,0,9"/>)");
        QCOMPARE(m_axis->getStepMotorMParPlus().toString(), QString("2.00000,-2.00000,0.00000,9.00000"));
        // A text that is no parameter set is damage: nothing of the element
        // is taken, the other set neither.
        read(R"(<Axis stepMotorMParPlus="3,-3,0,8" stepMotorMParMinus="bad"/>)");
        QCOMPARE(m_axis->getStepMotorMParPlus().toString(), QString("2.00000,-2.00000,0.00000,9.00000"));
        QCOMPARE(m_axis->getStepMotorMParMinus().toString(), QString("1.00000,-1.00000,0.00000,1.00000"));
        // The text is well formed with its four numbers, but the start speed 5 exceeds the maximum
        // 4. The 9 from the first read of this test must remain.
        read(R"(<Axis stepMotorMParPlus="1,-1,5,4"/>)");   // start speed above maximum: refused
        QCOMPARE(m_axis->getStepMotorMParPlus().Vma, 9.0f);
    }

    void pulseKindNeedsItsOption()
    {
        // The kind is taken only together with outSDinv, as both go out in one byte. Alone it
        // leaves the default in place.
        read(R"(<Axis typePulse="2"/>)");
        QCOMPARE(m_axis->getTypePulse(), ZqAxis::AXIS_pulseSD);
    }

    // A kind or action the controller does not know damages the file at
    // its attribute: neither stored nor sent, and nothing after it is read.
    void unknownKindsAndActionsAreNotSent_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QString>("unknown");   // attribute and value of the damage
        // Reading settings begins by switching the axis off, so this frame comes in every row. The
        // motor kind is sent near the end, as 1 when the attribute is absent; its absence from a
        // row shows that reading stopped at the damage.
        const QString off = "01 1a 03 00", stepMotor = "01 20 03 01";
        QTest::newRow("motor kind 5") << R"(typeMotor="5")" << QStringList{off, "01 20 03 05"} << "";
        QTest::newRow("motor kind 6") << R"(typeMotor="6")" << QStringList{off} << R"("6" of typeMotor)";
        QTest::newRow("motor kind not a number") << R"(typeMotor="step")" << QStringList{off} << R"("step" of typeMotor)";
        // Named as written.
        QTest::newRow("motor kind with markup") << "typeMotor=\"&lt;b&gt;&amp;&quot;\"" << QStringList{off}
                                                << "\"<b>&\"\" of typeMotor";
        QTest::newRow("pulse kind 6") << R"(typePulse="6" outSDinv="1")" << QStringList{off, "01 13 03 61 00 00 00", stepMotor}
                                      << "";
        QTest::newRow("pulse kind 7") << R"(typePulse="7" outSDinv="1")" << QStringList{off} << R"("7" of typePulse)";
        QTest::newRow("input action 2") << R"(actInMEL="2")" << QStringList{off, "01 11 03 03 02", stepMotor} << "";
        QTest::newRow("input action 3") << R"(actInMEL="3")" << QStringList{off} << R"("3" of actInMEL)";
        QTest::newRow("input action -1, the next one not read") << R"(actInORG="-1" actInALM="1")" << QStringList{off}
                                                                << R"("-1" of actInORG)";
    }
    void unknownKindsAndActionsAreNotSent()
    {
        QFETCH(QString, attributes);
        QFETCH(QStringList, frames);
        QFETCH(QString, unknown);
        QSignalSpy messages(m_axis, &ZqElement::sendMessage);
        // Does not use read(), because the reader is needed afterwards for its error text.
        QXmlStreamReader reader(QStringLiteral("<Axis %1/>").arg(attributes));
        reader.readNextStartElement();
        m_axis->readXMLSettings(reader);
        QCOMPARE(m_device->take(), frames);
        QCOMPARE(reader.errorString(), unknown.isEmpty() ? QString()
                                                         : "the value " + unknown + " is not one the controller knows");
        QCOMPARE(messages.count(), 0);
        // The prefix matches only in the one row that sets a valid kind or action, so in all other
        // rows the getter must still give the default. The next two lines work the same way.
        QCOMPARE(m_axis->getTypeMotor() == ZqAxis::AXIS_stepMotor, !attributes.startsWith("typeMotor=\"5"));
        QCOMPARE(m_axis->getTypePulse() == ZqAxis::AXIS_pulseSD, !attributes.startsWith("typePulse=\"6"));
        QCOMPARE(m_axis->getActIn(ZqAxis::AXIS_inMEL) == ZqIOPut::actInNone, !attributes.startsWith("actInMEL=\"2"));
        QCOMPARE(m_axis->getActIn(ZqAxis::AXIS_inORG), ZqIOPut::actInNone);
        QCOMPARE(m_axis->getActIn(ZqAxis::AXIS_inALM), ZqIOPut::actInNone);
    }

    void readingWithoutErrorPidSendsTheRest()
    {
        // The result is false when errPid is absent, yet the other settings are applied and sent.
        // A caller must not take false to mean that the axis was left untouched.
        QVERIFY(!read(R"(<Axis kSTCurve="0.5" typeMotor="2"/>)"));
        QCOMPARE(m_device->take(), (QStringList{"01 1a 03 00", "01 05 03 00 00 00 3f", "01 20 03 02"}));
    }

    void backupSendsTheSettingsInOrder()
    {
        m_axis->backup();
        // The order is part of the check: the axis is switched off first and the motor kind comes
        // last. The soft limits appear as 00 00 00 80 and ff ff ff 7f, the lowest and highest
        // int32.
        QCOMPARE(m_device->take(), (QStringList{
            "01 1a 03 00", "01 17 03 00", "01 13 03 00 00 00 00",
            "01 0b 03 00 00", "01 0b 03 02 00", "01 0b 03 03 00", "01 0b 03 01 00",
            "01 11 03 02 00", "01 11 03 03 00", "01 11 03 01 00", "01 19 03 00 00",
            "01 12 03 00 00 00 80 ff ff ff 7f", "01 0d 03 00 00 80 3f", "01 1b 03 00 00 00 00",
            "01 21 03 00 00 80 3f 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
            "01 22 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3f",
            // What else the controller file keeps: home action, S-curve,
            // encoder, both step-motor sets, motor kind.
            "01 11 03 00 00", "01 05 03 00 00 00 00", "01 1f 03 ff",
            "01 10 03 00 00 80 3f 00 00 80 bf 00 00 00 00 00 00 80 3f 04",
            "01 10 03 00 00 80 3f 00 00 80 bf 00 00 00 00 00 00 80 3f 05", "01 20 03 01"}));
    }

    // The enable goes back as the program last set it, whatever the
    // controller reported last; before the program set one, as reported.
    void backupSendsTheEnableAsLastSet_data()
    {
        QTest::addColumn<QString>("reportedFlags");
        QTest::addColumn<int>("set");   // -1: never set
        QTest::addColumn<QString>("sent");
        QTest::newRow("reported on, switched off") << "10" << 0 << "01 1a 03 00";
        QTest::newRow("reported off, switched on") << "00" << 1 << "01 1a 03 01";
        QTest::newRow("never set") << "10" << -1 << "01 1a 03 01";
    }
    void backupSendsTheEnableAsLastSet()
    {
        QFETCH(QString, reportedFlags);
        QFETCH(int, set);
        QFETCH(QString, sent);
        // The program's setting comes first and the contradicting report second, so the report is
        // the latest news when backup() runs. Flag 10 is the enable bit.
        if (set >= 0)
            m_axis->setEnable(set != 0);
        reply("ca 03 00 " + reportedFlags + " 00 00 00 00 00 00 00 00");
        m_device->take();
        m_axis->backup();
        // value(0) gives an empty string when nothing was sent, so the comparison fails cleanly
        // instead of reading past the list.
        QCOMPARE(m_device->take().value(0), sent);
    }

    void backupRestoresTheFollowedAxisInMode2()
    {
        // State byte 02 is rest in mode 2. In this mode the backup ends with one more frame,
        // command 1d with the followed axis, here 0, after the motor kind that is otherwise last.
        reply("ca 03 02 00 00 00 00 00 00 00 00 00");
        m_axis->backup();
        QCOMPARE(m_device->take().last(), QString("01 1d 03 00"));
    }

private:
    // writeXMLData() adds attributes, so it needs a start element that is still open and without
    // content.
    QString written()
    {
        QString xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartElement("Axis");
        m_axis->writeXMLData(writer);
        writer.writeEndElement();
        return xml;
    }
    // Moves to the root element first, since the settings are read from the attributes of the
    // reader's current element. The result is that of readXMLSettings().
    bool read(const QString &xml)
    {
        QXmlStreamReader reader(xml);
        reader.readNextStartElement();
        return m_axis->readXMLSettings(reader);
    }
    // Takes the reply without the leading module byte that sent frames have. It goes through the
    // module, which passes it to the axis named in the second byte, so 03 has to stand there to
    // reach m_axis.
    void reply(const QString &hex) { m_module->readCommand(hexBytes(QString(hex).remove(' '))); }

    // Owns the device of the current case. The raw pointers below are obtained from it and are
    // only good until the next init().
    QScopedPointer<CaptureDevice> m_device;
    ZqModuleIOPut *m_io = nullptr;
    ZqModuleAxis *m_module = nullptr;
    ZqAxis *m_axis = nullptr;
};

// Needs no display, as the macro sets up a QCoreApplication. The moc file is included below it
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_ZqAxis)
#include "tst_zqaxis.moc"
