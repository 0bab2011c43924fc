/*
 * Tests the planner module on two rigs. The first is a CaptureDevice whose modules init() rebuilds
 * before every test: calls on the planner are compared with the frames they produce, and replies
 * are fed in by hand through reply() and status(). The second is one simulated controller, started
 * once in initTestCase() and shared, so tests that run moves on it begin with resetSimPlanner().
 * Much of the file turns on one piece of bookkeeping: the host counts its submissions and believes
 * a status reply in full when the controller's count agrees.
 */
#include <QtTest>

#include "capturedevice.h"
#include "framecapture.h"
#include "polltimer.h"
#include "simdevice.h"
#include "zqtestaddress.h"
#include "zqmoduleconnect.h"
#include "zqmoduleioput.h"
#include "zqmoduleplanner.h"
#include "zqmodulespindle.h"

#include <cmath>
#include <functional>

using PlannerCall = std::function<bool(ZqModulePlanner *)>;
// QTest stores its data columns as QVariant, so a std::function needs a meta-type before
// addColumn() and QFETCH can carry it.
Q_DECLARE_METATYPE(PlannerCall)

namespace {
// These values are easy to find in the expected frames, which are little-endian: 100 is 64 00 00
// 00, -200 is 38 ff ff ff, 300 is 2c 01 00 00, and the middles 40 and -90 are 28 00 00 00 and a6
// ff ff ff.
const quint8 axes3[] = {0, 1, 2};
const qint32 ends3[] = {100, -200, 300};
const qint32 middles2[] = {40, -90};
// One byte per version part from the top, so 2.2.11 has 0B in its third byte. The two constants
// lie on either side of the version that output tasks and the spindle off delay need.
const quint32 fw2_2_11 = 0x02020B00;
const quint32 fw2_2_12 = 0x02020C00;

// The planner's signals in the order they came, as text.
class SignalLog : public QObject
{
public:
    explicit SignalLog(ZqModulePlanner *p)
    {
        // The log itself is the context object of these connections, so they end with it and a log
        // on the stack cannot be called after its test. Being direct, they keep the order in which
        // the planner emits.
        connect(p, &ZqModulePlanner::changedSOut, this, [this](float v) { lines << QString("SOut %1").arg(v); });
        connect(p, QOverload<uint, float>::of(&ZqModulePlanner::changedCurIdElement), this,
                [this](uint id, float k) { lines << QString("id %1 %2").arg(id).arg(k); });
        connect(p, &ZqModulePlanner::changedStatus, this, [this](int s) { lines << QString("status %1").arg(s); });
        connect(p, &ZqModulePlanner::changedEmpty, this, [this](bool e) { lines << QString("empty %1").arg(e); });
        connect(p, &ZqModulePlanner::changedFree, this, [this](int f) { lines << QString("free %1").arg(f); });
    }
    QStringList lines;
};
}

class tst_ZqModulePlanner : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    // Both point into `device` and are fetched anew by init(), which discards the modules of the
    // test before. Nothing may keep them from one test to the next.
    ZqModulePlanner *planner = nullptr;
    ZqModuleIOPut *io = nullptr;
    SimDevice sim;
    // Set once in initTestCase() and valid through simulated reboots, since those restart the
    // controller and not the host's module.
    ZqModulePlanner *simPlanner = nullptr;

    // The simulator's planner position of every listed axis.
    QList<qint32> simPosition()
    {
        QList<qint32> pos;
        // The first two words of the state line are skipped, the rest are positions in axis order.
        // Callers read them with value(), which gives 0 when the line holds fewer.
        for (const QString &v : sim.state("planner pos").split(' ').mid(2))
            pos << v.toInt();
        return pos;
    }

    // Status requests the simulator received in one second of real time.
    // A fresh run: stopped, empty, the three axes at 0.
    void resetSimPlanner()
    {
        // The stop is awaited before the reboot so that no move of an earlier test is still under
        // way. The axis list and feed factor are set again at the end, once the buffer reports all
        // 64 slots free, so every test starts from the same values. Probe input and probe action
        // are not restored here.
        simPlanner->stopMov();
        QTRY_COMPARE(simPlanner->getStatus(), 0);
        QVERIFY(sim.reboot());
        // The polls rest for a second after the settings went back, as long as
        // the controller's link time-out at ten times speed: what follows waits
        // for them, or the time-out could stop the run it starts.
        QVERIFY(sim.elapse(0, simPlanner));
        simPlanner->clear();   // the rebooted controller counts from 0 again
        QTRY_COMPARE(simPlanner->free(), 64);
        simPlanner->setIAxisSlave(axes3, 3);
        simPlanner->setKF(1);
    }

    void reply(const QString &hex) { planner->readCommand(hexBytes(hex)); }

    // Status reply 0xC9: free, count, status, flags, id, progress, spindle value.
    void status(int free, int count, int status, int flags, const QString &idHex = "e8 03 00 00",
                const QString &rest = "00 00 00 3f 00 00 7a 44")
    {
        // The defaults are id 1000, progress 0.5 and spindle value 1000. So status(60, 3, 1, 0)
        // feeds c9 3c 03 01 00, then e8 03 00 00, 00 00 00 3f and 00 00 7a 44. The first four
        // fields are single bytes, so arguments have to stay within 0 to 255.
        reply(QString("c9 %1 %2 %3 %4 %5 %6")
                  .arg(free, 2, 16, QChar('0')).arg(count, 2, 16, QChar('0'))
                  .arg(status, 2, 16, QChar('0')).arg(flags, 2, 16, QChar('0')).arg(idHex, rest));
    }

    // Each delay raises the host's count by one and lowers its free count by one. The ids start at
    // 1000, the id that status() reports unless told otherwise.
    void submitDelays(int count)
    {
        for (int i = 0; i < count; ++i)
            QVERIFY(planner->addDelay(10, 0, quint32(1000 + i)));
    }

    static QString writeXml(ZqModule *module)
    {
        // The module writes its attributes and children but not its own tag, so the element is
        // opened here under the class name, and readXml() steps onto that tag before handing over
        // the reader.
        QString text;
        QXmlStreamWriter writer(&text);
        writer.writeStartElement(module->metaObject()->className());
        module->writeXMLData(writer);
        writer.writeEndElement();
        return text;
    }

    static void readXml(ZqModule *module, const QString &text)
    {
        QXmlStreamReader reader(text);
        reader.readNextStartElement();
        module->readXMLData(reader);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(sim.start(testAddress()));
        sim.sim.control("speed 10");
        // Its link time-out runs in its own time, ten times faster than the
        // host's: at its longest, a host held up by a loaded machine keeps the link.
        QVERIFY(sim.device.getModuleConnect()->setTimersConnect(10000, 0));
        simPlanner = sim.module<ZqModulePlanner>(ZqModule::typeMPlanner);
        QVERIFY(simPlanner);
        // The buffer size comes with the controller's ready reply and the free count with a status
        // reply, so both are awaited before a test relies on them.
        QTRY_COMPARE(simPlanner->getSizeBuf(), 64);
        QTRY_COMPARE(simPlanner->free(), 64);
    }

    void init()
    {
        // The version is set each time because some tests lower it. The spindle and input modules
        // are not asked for: creating the planner has to bring them along. Tests compare the whole
        // capture, so the setup must leave no frames in it.
        device.removeModules();
        device.setVersion(fw2_2_12);
        planner = device.module<ZqModulePlanner>(ZqModule::typeMPlanner);
        io = static_cast<ZqModuleIOPut *>(device.getModule(ZqModule::typeMIOPut));
        QVERIFY(planner && io);
    }

    void freshModule()
    {
        QCOMPARE(planner->free(), 0);
        QCOMPARE(planner->getIndexR(), quint8(0));
        QCOMPARE(planner->getFlags(), quint8(ZqModulePlanner::PLF_EMPTY));
        QCOMPARE(planner->getActTimeoutHeart(), ZqModule::TO_empty);
        QCOMPARE(planner->getActTimeoutConnect(), ZqModule::TO_sdStop);
        QCOMPARE(planner->getTimeoutAddElement(), 20);
        QCOMPARE(planner->getKFpause(), 0.25f);
        QCOMPARE(planner->getSmoothAng(), 15.f);
        QCOMPARE(planner->getISpindle(), quint8(255));
        QVERIFY(planner->isWaitSFastElement());
        // A role without a pin refers to a static stand-by object instead of null, so callers can
        // use the result without a check.
        QCOMPARE(planner->getInput(ZqModulePlanner::inPlanner_probe), &ZqIOPut::In0);
        QCOMPARE(planner->getOutput(ZqModulePlanner::outPlanner_antidive), &ZqIOPut::Out);
        // The planner drives a spindle, so the factory built that module first.
        QVERIFY(device.getModule(ZqModule::typeMSpindle));
    }

    // A line frame is 06 03, flags, axis count, then axis number and end for each axis, two floats
    // and the id. An arc puts its centre after the axes: 50 and -50 are 32 00 00 00 and ce ff ff
    // ff. A U-line gives each axis its end and then its middle point, so axis 0 reads 00, 64 00 00
    // 00, 28 00 00 00.
    void submissions_data()
    {
        QTest::addColumn<PlannerCall>("call");
        QTest::addColumn<QString>("sent");
        // With an axis count of 0 the arrays are not needed, and the frame shrinks to its fixed
        // part with both pointers null.
        QTest::newRow("line without axes") << PlannerCall([](ZqModulePlanner *p) {
            return p->addLine(2, 0, nullptr, nullptr, 1.0f, -1.0f, 1000);
        }) << "06 03 02 00 00 00 80 3f 00 00 80 bf e8 03 00 00";
        QTest::newRow("line") << PlannerCall([](ZqModulePlanner *p) {
            return p->addLine(0x22, 3, axes3, ends3, 1000.0f, 500.0f, 1001);
        }) << "06 03 22 03 00 64 00 00 00 01 38 ff ff ff 02 2c 01 00 00 00 00 7a 44 00 00 fa 43 e9 03 00 00";
        QTest::newRow("arc") << PlannerCall([](ZqModulePlanner *p) {
            return p->addCirc(0x0a, 3, axes3, ends3, 50, -50, 1000.0f, 500.0f, 1002);
        }) << "06 02 0a 03 00 64 00 00 00 01 38 ff ff ff 02 2c 01 00 00 32 00 00 00 ce ff ff ff 00 00 7a 44 "
              "00 00 fa 43 ea 03 00 00";
        QTest::newRow("U-line") << PlannerCall([](ZqModulePlanner *p) {
            return p->addULine(2, 2, axes3, ends3, middles2, 0.0f, 500.0f, 1003);
        }) << "06 10 02 02 00 64 00 00 00 28 00 00 00 01 38 ff ff ff a6 ff ff ff 00 00 00 00 00 00 fa 43 "
              "eb 03 00 00";
        QTest::newRow("dwell") << PlannerCall([](ZqModulePlanner *p) { return p->addDelay(1500, 1000.0f, 1004); })
                               << "06 1a dc 05 00 00 00 00 7a 44 ec 03 00 00";
        // The id comes before the second value in the call, after the task on the wire.
        QTest::newRow("output task") << PlannerCall([](ZqModulePlanner *p) {
            return p->addM6X(ZqElement::typeEOutput, 3, 1.0f, 1005, 0.5f, ZqModulePlanner::typeM6XTask(2));
        }) << "06 1f 02 03 00 00 80 3f 00 00 00 3f 02 ed 03 00 00";
    }
    void submissions()
    {
        QFETCH(PlannerCall, call);
        QFETCH(QString, sent);
        QVERIFY(call(planner));
        QCOMPARE(device.take(), QStringList{sent});
        // Nothing checks the free count: a submission at 0 drives it below.
        QCOMPARE(planner->free(), -1);
        // The count and the empty flag change as soon as the frame is handed over, without waiting
        // for the controller's answer.
        QCOMPARE(planner->getIndexR(), quint8(1));
        QCOMPARE(planner->getFlags() & ZqModulePlanner::PLF_EMPTY, 0);
    }

    // The count is one byte, like the field it is compared with in the status reply, and so
    // returns to 0 at the 256th element. The free count is wider and goes on down to -256.
    void countWrapsAfter256()
    {
        submitDelays(255);
        QCOMPARE(planner->getIndexR(), quint8(255));
        submitDelays(1);
        QCOMPARE(planner->getIndexR(), quint8(0));
        QCOMPARE(planner->free(), -256);
    }

    // On older firmware the call reports success although nothing is sent. The element must not be
    // counted either, or the next status reply would look out of step.
    void outputTaskNeedsFirmware2_2_12()
    {
        device.setVersion(fw2_2_11);
        QVERIFY(planner->addM6X(ZqElement::typeESpindle, 0, 1.0f, 1, 0, ZqModulePlanner::typeM6XTask(0)));
        QVERIFY(device.take().isEmpty());
        QCOMPARE(planner->getIndexR(), quint8(0));
    }

    // Counting an element the link refused would part our count from the controller's.
    void elementTooLongForAFrameIsRefused()
    {
        // A line takes 15 bytes plus 5 per axis, without the module byte that this capture leaves
        // out. 60 axes need 315 bytes and are refused, 47 need 250 and go through. The captured
        // text has three characters per byte less the last space, so 250 * 3 - 1 = 749.
        FrameCapture link;
        auto *p = static_cast<ZqModulePlanner *>(link.createModule(ZqModule::typeMPlanner));
        QVector<quint8> axes(60);
        QVector<qint32> ends(60);
        link.take();
        QVERIFY(!p->addLine(2, 60, axes.constData(), ends.constData(), 0, 0, 7));
        QVERIFY(link.take().isEmpty());
        QCOMPARE(p->getIndexR(), quint8(0));
        QCOMPARE(p->free(), 0);
        QVERIFY(p->addLine(2, 47, axes.constData(), ends.constData(), 0, 0, 7));
        QCOMPARE(link.take().value(0).size(), (15 + 5 * 47) * 3 - 1);
    }

    // A handler connected directly to a planner signal runs under the element
    // lock: its submission waits the time-out and fails without a trace.
    void submissionFromASignalHandlerFails_data()
    {
        // A negative time-out means the default, so -5 reads back as 20. Zero is kept and makes
        // the submission fail at once.
        QTest::addColumn<int>("timeout");
        QTest::newRow("default 20 ms") << -5;
        QTest::newRow("no wait") << 0;
    }
    void submissionFromASignalHandlerFails()
    {
        QFETCH(int, timeout);
        planner->setTimeoutAddElement(timeout);
        QCOMPARE(planner->getTimeoutAddElement(), timeout < 0 ? 20 : timeout);
        submitDelays(1);
        device.take();
        // Starts as true so that the check after the reply also fails if the handler did not run.
        bool result = true;
        int freeInside = 0;
        connect(planner, &ZqModulePlanner::changedSOut, this, [&] {
            // free() answers inside the handler and shows the value from before the reply, whereas
            // addDelay() is turned away. Afterwards count, free and empty flag must look as if the
            // inner call had not been made.
            freeInside = planner->free();
            result = planner->addDelay(5, 0, 99);
        });
        status(9, 0, 0, 0);   // count mismatch: only the spindle value goes out
        QVERIFY(!result);
        QCOMPARE(freeInside, -1);
        QCOMPARE(planner->free(), -1);
        QCOMPARE(planner->getIndexR(), quint8(1));
        QCOMPARE(planner->getFlags() & ZqModulePlanner::PLF_EMPTY, 0);
        QVERIFY(device.take().isEmpty());
    }

    void commands_data()
    {
        QTest::addColumn<PlannerCall>("call");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("sent");
        // An empty `sent` stands for no frame at all. Setters without a result are wrapped in
        // lambdas that return true, so they fit the same column.
        auto row = [](const char *name, PlannerCall call, bool result, const QString &sent) {
            QTest::newRow(name) << call << result << sent;
        };
        using P = ZqModulePlanner;
        row("start", [](P *p) { return p->startMov(); }, true, "06 04");
        row("stop", [](P *p) { return p->stopMov(); }, true, "06 05");
        row("pause", [](P *p) { return p->pauseMov(); }, true, "06 06");
        row("clear", [](P *p) { return p->clear(); }, true, "06 0d");
        row("feed factor", [](P *p) { return p->setKF(1.5f); }, true, "06 08 00 00 c0 3f");
        // 30 is the largest angle accepted. Above it, and for NaN, which fails every ordered
        // comparison, the call returns false and sends nothing.
        row("smoothing 30", [](P *p) { return p->setSmoothAng(30); }, true, "06 09 00 00 f0 41");
        row("smoothing 30.5", [](P *p) { return p->setSmoothAng(30.5f); }, false, "");
        row("smoothing NaN", [](P *p) { return p->setSmoothAng(std::nanf("")); }, false, "");
        row("spindle value", [](P *p) { return p->setSOut(12000); }, true, "06 0a 00 80 3b 46");
        row("pause feed", [](P *p) { return p->setKFpause(0.25f); }, true, "06 0b 00 00 80 3e");
        row("spindle factor", [](P *p) { return p->setKSOut(0.5f); }, true, "06 0f 00 00 00 3f");
        row("axis list", [](P *p) { return p->setIAxisSlave(axes3, 3); }, true, "06 11 03 00 01 02");
        row("spindle enable", [](P *p) { return p->setEnableSOut(1); }, true, "06 12 01");
        row("probe action", [](P *p) { return p->setActInProbe(2); }, true, "06 13 02");
        row("input role", [](P *p) { return p->setInput(P::inPlanner_pause, 4); }, true, "06 14 01 04");
        row("pause height", [](P *p) { return p->setHPause(3, -1000); }, true, "06 15 03 18 fc ff ff");
        row("run mode", [](P *p) { return p->setModeRun(P::MR_oneBlock); }, true, "06 16 02");
        row("ignore stop", [](P *p) { return p->setIgnoreInput(P::inPlanner_stop, 1); }, true, "06 19 02 01");
        // Pause and stop inputs can be ignored, the probe cannot: the call is refused before a
        // frame is made.
        row("ignore probe", [](P *p) { return p->setIgnoreInput(P::inPlanner_probe, 1); }, false, "");
        row("spindle index", [](P *p) { return p->setISpindle(0); }, true, "06 1b 00");
        row("wait axis", [](P *p) { return p->setWaitAxis(true); }, true, "06 1c 01");
        row("wait spindle", [](P *p) { return p->setWaitSFastElement(false); }, true, "06 1d 00");
        // The delay travels as one byte in steps of 10: 200 becomes 20, hex 14. 2555 is cut down
        // to 255 steps, and 3000 is held at 255 instead of wrapping round.
        row("off delay 200", [](P *p) { return p->setAutoOffSOut(200); }, true, "06 1e 14");
        row("off delay 2555", [](P *p) { return p->setAutoOffSOut(2555); }, true, "06 1e ff");
        row("off delay 3000", [](P *p) { return p->setAutoOffSOut(3000); }, true, "06 1e ff");
        row("output role", [](P *p) { return p->setOutput(P::outPlanner_antidive, 5); }, true, "06 20 00 05");
        row("heartbeat action", [](P *p) { p->setActTimeoutHeart(ZqModule::TO_emgStop); return true; }, true,
            "06 21 03");
        row("connection action", [](P *p) { p->setActTimeoutConnect(ZqModule::TO_sdStop); return true; }, true,
            "06 22 02");
        // Zero is a valid feed here, a negative one is refused.
        row("anti-dive feed 0", [](P *p) { return p->setFAntidive(0); }, true, "06 80 07 00 00 00 00");
        row("anti-dive feed -1", [](P *p) { return p->setFAntidive(-1); }, false, "");
        row("data item", [](P *p) { return p->getData(P::dataPlanner_statusME); }, true, "06 81 08");
        row("status request", [](P *p) { p->sendGetData(); return true; }, true, "06 65");
        // The call goes through a ZqModule pointer. It raises the planner's reset signal and is
        // expected to leave the wire silent.
        row("reset sends nothing", [](P *p) { static_cast<ZqModule *>(p)->reset(); return true; }, true, "");
    }
    void commands()
    {
        QFETCH(PlannerCall, call);
        QFETCH(bool, result);
        QFETCH(QString, sent);
        QSignalSpy reset(planner, &ZqModulePlanner::reset);
        QCOMPARE(call(planner), result);
        QCOMPARE(device.take(), sent.isEmpty() ? QStringList() : QStringList{sent});
        // The row is recognised by its name, so renaming it in the data function means renaming it
        // here too.
        QCOMPARE(reset.count(), QString(QTest::currentDataTag()) == "reset sends nothing" ? 1 : 0);
    }

    // Reads back what the setters keep. A refused value leaves the old one, an off delay of 3000
    // is stored as the 2550 actually sent, and any non-zero ignore value such as 7 counts as true.
    void storedSettings()
    {
        planner->setSmoothAng(30.5f);
        QCOMPARE(planner->getSmoothAng(), 15.f);
        planner->setAutoOffSOut(3000);
        QCOMPARE(planner->getAutoOffSOut(), 2550);
        planner->setIgnoreInput(ZqModulePlanner::inPlanner_pause, 7);
        QVERIFY(planner->isIgnorePause());
        planner->setFAntidive(-1);
        QCOMPARE(planner->getFAntidive(), 0.f);
        planner->setHPause(3, -1000);
        QCOMPARE(planner->getHPauseOn(), quint8(3));
        QCOMPARE(planner->getHPause(), -1000);
        // Old firmware: the delay is kept, not sent.
        device.setVersion(fw2_2_11);
        device.take();
        // False here means not sent, not refused: the value 200 is stored all the same.
        QVERIFY(!planner->setAutoOffSOut(200));
        QCOMPARE(planner->getAutoOffSOut(), 200);
        QVERIFY(device.take().isEmpty());
    }

    // A start while running is no new beginning, so the count stays at 3. Once a reply has
    // reported status 0, a start sets the count back to 0, as clear() does. The first status reply
    // has to carry count 3, or the status 1 would not be taken over.
    void startResetsTheCountOnlyWhenStopped()
    {
        submitDelays(3);
        status(60, 3, 1, 0);
        QCOMPARE(planner->getStatus(), 1);
        planner->startMov();
        QCOMPARE(planner->getIndexR(), quint8(3));
        status(60, 3, 0, 4);
        QCOMPARE(planner->getStatus(), 0);
        submitDelays(2);
        planner->startMov();
        QCOMPARE(planner->getIndexR(), quint8(0));
        submitDelays(2);
        planner->clear();
        QCOMPARE(planner->getIndexR(), quint8(0));
        planner->stopMov();
        QVERIFY(planner->getFlags() & ZqModulePlanner::PLF_EMPTY);
    }

    // A reply whose count matches the two submitted elements is taken in full. With another count
    // just the spindle value goes out, and free stays at -2. Status 0 is the exception and is
    // believed even out of step: status, empty and free follow, and the current id becomes 1000,
    // though without an id signal.
    void statusReply_data()
    {
        QTest::addColumn<int>("storedStatus");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("signalsOut");
        QTest::addColumn<int>("free");
        QTest::addColumn<int>("flags");
        QTest::addColumn<uint>("curId");
        QTest::newRow("in step, starts running")
            << 0 << 2 << 1 << QStringList{"SOut 1000", "id 1000 0.5", "status 1", "empty 1", "free 60"} << 60 << 4
            << 1000u;
        QTest::newRow("out of step, running")
            << 2 << 5 << 1 << QStringList{"SOut 1000"} << -2 << 0 << 0u;
        QTest::newRow("out of step, stop of a paused planner")
            << 2 << 5 << 0 << QStringList{"SOut 1000", "status 0", "empty 1", "free 60"} << 60 << 4 << 1000u;
    }
    void statusReply()
    {
        QFETCH(int, storedStatus);
        QFETCH(int, count);
        QFETCH(int, status);
        QFETCH(QStringList, signalsOut);
        QFETCH(int, free);
        QFETCH(int, flags);
        QFETCH(uint, curId);
        // Nothing has been submitted yet, so count 0 is in step and the status is stored. Its id
        // is 0, so the second row can tell that the later id 1000 was not taken over.
        if (storedStatus != 0) {
            this->status(0, 0, storedStatus, 4, "00 00 00 00");
            QCOMPARE(planner->getStatus(), storedStatus);
        }
        submitDelays(2);
        // Created after the preparing reply, so it holds the signals of the tested reply alone.
        SignalLog log(planner);
        this->status(60, count, status, 4);
        QCOMPARE(log.lines, signalsOut);
        QCOMPARE(planner->free(), free);
        QCOMPARE(int(planner->getFlags()), flags);
        QCOMPARE(planner->getCurIdElement(), curId);
        // Status 0 wins in every case. Otherwise the reply's status counts when it is in step with
        // the two submissions, and the stored one remains when it is not.
        QCOMPARE(planner->getStatus(), status == 0 ? 0 : (count == 2 ? status : storedStatus));
        if (status == 0)
            QCOMPARE(planner->getIndexR(), quint8(0));
    }

    // While a running planner holds elements, each status reply brings the
    // next request within milliseconds instead of at the 100 ms poll.
    void runningPlannerWithElementsIsAskedAgain_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("asked");
        // Two elements are submitted in each row. In the second the reply has counted one of them,
        // so its empty flag is out of date and the asking must go on. In the third all are counted
        // and the empty flag holds, and in the fourth the planner is paused.
        QTest::newRow("running, holding elements") << 2 << 1 << 0 << true;
        QTest::newRow("running, elements not yet counted") << 1 << 1 << 4 << true;
        QTest::newRow("running, empty") << 2 << 1 << 4 << false;
        QTest::newRow("paused, holding elements") << 2 << 2 << 0 << false;
    }
    void runningPlannerWithElementsIsAskedAgain()
    {
        QFETCH(int, count);
        QFETCH(int, status);
        QFETCH(int, flags);
        QFETCH(bool, asked);
        submitDelays(2);
        device.take();
        this->status(62, count, status, flags);
        QCOMPARE(planner->isBusyPolling(), asked);
        // The request comes from a timer, so the event loop has to turn before it appears in the
        // capture.
        if (asked)
            QTRY_VERIFY(device.sent.contains("06 65"));
    }

    // A submission to a running planner whose buffer had run dry starts the asking again.
    void submissionWakesTheAsking()
    {
        submitDelays(1);
        // Count 1 is in step, the status is running and the flags say empty, so the fast asking
        // rests until the next submission.
        status(64, 1, 1, 4);
        QVERIFY(!planner->isBusyPolling());
        device.take();
        submitDelays(1);
        QTRY_VERIFY(device.sent.contains("06 65"));
    }

    void clearInsideTheIdHandlerMakesAMismatch()
    {
        // clear() sets the host's count to 0 between the id signal and the rest of the same reply.
        // The reply's count of 1 then no longer agrees, so status and free are left as they were.
        // Any handler that changes the count has this effect on the reply being processed.
        submitDelays(1);
        connect(planner, QOverload<uint, float>::of(&ZqModulePlanner::changedCurIdElement), planner,
                [this] { planner->clear(); });
        SignalLog log(planner);
        status(60, 1, 1, 0);
        QCOMPARE(log.lines, (QStringList{"SOut 1000", "id 1000 0.5"}));
        QCOMPARE(planner->getStatus(), 0);
        QCOMPARE(planner->free(), -1);
    }

    // Read as zeros, a short reply would pass for the stop of a running
    // planner and reset the element count.
    void badStatusRepliesAreRefused_data()
    {
        // The first two rows are cut short, the last two have full length but a status outside the
        // known range. In each case the whole reply is dropped, even the leading spindle signal.
        QTest::addColumn<QString>("bytes");
        QTest::newRow("free slots only") << "c9 05";
        QTest::newRow("no spindle value") << "c9 3c 00 00 04 e8 03 00 00 00 00 00 3f";
        QTest::newRow("status 5") << "c9 3c 00 05 04 e8 03 00 00 00 00 00 3f 00 00 7a 44";
        QTest::newRow("status 255") << "c9 3c 00 ff 04 e8 03 00 00 00 00 00 3f 00 00 7a 44";
    }
    void badStatusRepliesAreRefused()
    {
        QFETCH(QString, bytes);
        // Running with two elements is the state in which a wrongly accepted stop would show:
        // status would fall to 0 and the count with it.
        status(0, 0, 1, 0);
        submitDelays(2);
        SignalLog log(planner);
        reply(bytes);
        QCOMPARE(log.lines, QStringList());
        QCOMPARE(planner->getStatus(), 1);
        QCOMPARE(planner->getIndexR(), quint8(2));
    }

    // Positions arrive in the order of the axis list, not by axis number. With the list 2, 0, 1
    // the values 10, 20, 30 belong to axes 2, 0 and 1, so axis 1 reads 30. The trailing ff is less
    // than a whole value and is dropped, and axis 3 is not in the list, so asking for it fails.
    void positions()
    {
        const quint8 list[] = {2, 0, 1};
        planner->setIAxisSlave(list, 3);
        QSignalSpy probe(planner, &ZqModulePlanner::changedProbe);
        reply("13 0a 00 00 00 14 00 00 00 1e 00 00 00 ff");
        QCOMPARE(probe.count(), 1);
        QCOMPARE(probe.at(0).at(0).toBool(), true);
        QVERIFY(planner->isPointReceived(ZqModulePlanner::point_RProbe));
        qint32 value = -1;
        QVERIFY(planner->getPoint(ZqModulePlanner::point_RProbe, 2, &value));
        QCOMPARE(value, 10);
        QVERIFY(planner->getPoint(ZqModulePlanner::point_RProbe, 1, &value));
        QCOMPARE(value, 30);
        QVERIFY(!planner->getPoint(ZqModulePlanner::point_RProbe, 3, &value));
        // A falling edge with a shorter report: the missing entries read 0.
        reply("14 07 00 00 00");
        QCOMPARE(probe.at(1).at(0).toBool(), false);
        QVERIFY(planner->getPoint(ZqModulePlanner::point_FProbe, 1, &value));
        QCOMPARE(value, 0);
        // Clearing the mark lets a caller wait for the next report of the same point.
        planner->clearPointReceived(ZqModulePlanner::point_RProbe);
        QVERIFY(!planner->isPointReceived(ZqModulePlanner::point_RProbe));
        reply("15 01 00 00 00");
        reply("17 09 00 00 00");
        QVERIFY(planner->isPointReceived(ZqModulePlanner::point_stop));
        QVERIFY(planner->getPoint(ZqModulePlanner::point_fifth, 2, &value));
        QCOMPARE(value, 9);
        // The last two position reports are no probe edges, so the signal count stays at two.
        QCOMPARE(probe.count(), 2);
    }

    // The byte after the code goes with the origin in the text: 06 with Elements, 09 with Axis,
    // while 00 leaves no such prefix. The code itself is reported negated, so ff 05 06 gives -5. A
    // code without a text, such as e6, still passes on its number, 230.
    void errors_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code");
        QTest::newRow("element") << "ff 05 06" << "Elements:(wrong Line count) code5" << -5;
        QTest::newRow("axis") << "ff 04 09" << "Axis:(error out limit position) code4" << -4;
        QTest::newRow("not in the table") << "ff e6 00" << " code230" << -230;
        QTest::newRow("module") << "ff ff 00" << "(no module) code255" << -255;
        QTest::newRow("planner") << "ff 02 00" << "(buf is full) code2" << -2;
    }
    void errors()
    {
        QFETCH(QString, frame);
        QFETCH(QString, text);
        QFETCH(int, code);
        QSignalSpy messages(planner, &ZqElement::sendMessage);
        QSignalSpy reset(planner, &ZqModulePlanner::reset);
        // Runs inside the message signal and proves the order: the message goes out first, the
        // reset after it.
        connect(planner, &ZqElement::sendMessage, this, [&] { QCOMPARE(reset.count(), 0); });
        reply(frame);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(), text);
        QCOMPARE(messages.at(0).at(2).toInt(), code);
        QCOMPARE(reset.count(), 1);
    }

    // The ready reply fe 40 gives a buffer of 64 and brings an immediate status request. Item 08
    // of an 80 reply is the motion state that getData() can ask for: the same state twice signals
    // once, and an unknown state changes nothing. The remaining replies must pass without effect
    // or answer.
    void otherReplies()
    {
        QSignalSpy ready(planner, &ZqModule::changedReady);
        reply("fe 40");
        QCOMPARE(planner->getSizeBuf(), 64);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(device.take(), QStringList{"06 65"});
        QSignalSpy state(planner, &ZqModulePlanner::changedStatusMovElement);
        reply("80 00 08 04");
        reply("80 00 08 04");
        reply("80 00 08 07");   // no such state
        reply("80 00 01 00 00 80 3f");
        reply("c8 01");
        reply("42 01 02");
        QCOMPARE(state.count(), 1);
        QCOMPARE(planner->getStatusMovElement(), ZqModulePlanner::ME_run);
        QVERIFY(device.take().isEmpty());
    }

    void inputBindings()
    {
        io->Init(16, 8);
        // The inputs used below have to be enabled as inputs before setNow() on them is expected
        // to reach the planner.
        for (int i = 2; i < 16; ++i)
            io->getInput(i)->setData(ZqIOPut::flagInput | ZqIOPut::flagEnable);
        QVERIFY(planner->setInPause(3));
        // A pin beyond the 16 that exist falls back to pin 0 instead of failing. The role's label
        // moves along: it is added to the one pin 0 already has and removed from pin 3.
        QVERIFY(planner->setInPause(99));
        QCOMPARE(device.take(), (QStringList{"06 14 01 03", "06 14 01 00"}));
        QCOMPARE(io->getInput(0)->getComments(), QString("inLock0,inPause"));
        QVERIFY(!io->getInput(3)->getComments().contains("inPause"));

        QSignalSpy pause(planner, &ZqModulePlanner::changedPause);
        planner->setInPause(5);
        // Binding the same pin twice must not connect it twice, or the one change of input 5 would
        // be signalled two times. Input 3 was left behind by the rebinding and must stay silent.
        planner->setInPause(5);
        io->getInput(3)->setNow(true);
        QCOMPARE(pause.count(), 0);
        io->getInput(5)->setNow(true);
        QCOMPARE(pause.count(), 1);
        QCOMPARE(pause.at(0).at(0).toBool(), true);
        QCOMPARE(io->getInput(5)->getComments(), QString("inPause"));

        device.take();
        QSignalSpy start(planner, &ZqModulePlanner::changedStart);
        // The start input is handled on the host, so binding it sends nothing, unlike pause, probe
        // and stop.
        QVERIFY(planner->setInStart(2));
        QVERIFY(device.take().isEmpty());
        io->getInput(2)->setNow(true);
        QCOMPARE(start.count(), 1);

        QVERIFY(planner->setOutAntidive(4));
        QCOMPARE(device.take(), QStringList{"06 20 00 04"});
        QCOMPARE(io->getOutput(4)->getComments(), QString("outAntidive"));
        QCOMPARE(planner->getOutput(ZqModulePlanner::outPlanner_antidive), io->getOutput(4));
    }

    void backupResendsInOrder()
    {
        io->Init(16, 8);
        planner->setKF(0.5f);
        // Probe and stop inputs and a shortened axis list are given values of their own here, so
        // their frames in the backup cannot be mistaken for defaults. The start input has no frame
        // in the list.
        planner->setInProbe(6);
        planner->setIAxisSlave(axes3, 2);
        planner->setInStop(5);
        device.take();
        planner->backup();
        // Then what else the controller file keeps: the stop input and the pause feed.
        QCOMPARE(device.take(), (QStringList{"06 08 00 00 00 3f", "06 0f 00 00 80 3f", "06 09 00 00 70 41",
                                             "06 16 00", "06 1c 00", "06 14 00 06", "06 14 01 00", "06 20 00 00",
                                             "06 11 02 00 01", "06 13 00", "06 14 02 05", "06 0b 00 00 80 3e"}));
    }

    // Each setting differs from its default, so an attribute that is lost in writing or reading
    // shows up in the comparison of the two texts.
    void configurationRoundTrip()
    {
        io->Init(16, 8);
        planner->setSmoothAng(7.5f);
        planner->setWaitAxis(true);
        planner->setWaitSFastElement(false);
        planner->setKFpause(0.4f);
        planner->setInProbe(2);
        planner->setInStart(3);
        planner->setInPause(4);
        planner->setInStop(5);
        planner->setOutAntidive(6);
        const QString xml = writeXml(planner);
        QVERIFY(xml.contains("SmoothAngGr=\"7.5\" waitAxis=\"1\" waitSFastElement=\"0\" KFpause=\"0.4\" "
                             "inProbe=\"2\" inStart=\"3\" inPause=\"4\" inStop=\"5\" outAntidive=\"6\""));

        CaptureDevice other;
        other.setVersion(fw2_2_12);
        auto *copy = other.module<ZqModulePlanner>(ZqModule::typeMPlanner);
        // The pins have to exist before the file is read, because a pin number out of range would
        // be bound as 0.
        static_cast<ZqModuleIOPut *>(other.getModule(ZqModule::typeMIOPut))->Init(16, 8);
        readXml(copy, xml);
        QCOMPARE(writeXml(copy), xml);
        // The source planner still has 255 here. Reading an element that names no spindle selects
        // spindle 0, and the two texts agree all the same.
        QCOMPARE(copy->getISpindle(), quint8(0));
    }

    void configurationKeepsWhatIsMissingOrWrong()
    {
        planner->setWaitAxis(true);
        planner->setISpindle(3);
        // Attributes that are absent leave their settings alone, so waitAxis stays on. The spindle
        // index is the exception and goes to 0.
        readXml(planner, "<ZqModulePlanner KFpause=\"0.5\"/>");
        QCOMPARE(planner->getKFpause(), 0.5f);
        QVERIFY(planner->isWaitAxis());
        QCOMPARE(planner->getISpindle(), quint8(0));
        // A value not of its kind or range is damage: the reading stops and
        // nothing of the element is taken, the values before it included.
        const struct { const char *xml, *error; } damaged[] = {
            {"<ZqModulePlanner waitAxis=\"0\" SmoothAngGr=\"x\"/>", "the value \"x\" of SmoothAngGr is not a number"},
            {"<ZqModulePlanner waitAxis=\"0\" SmoothAngGr=\"45\"/>",
             "the value \"45\" of SmoothAngGr is out of range (0 to 30)"},
            {"<ZqModulePlanner waitAxis=\"0\" accSOut=\"-5\"/>",
             "the value \"-5\" of accSOut is out of range (0 to 3.402823466e+38)"},
            {"<ZqModulePlanner waitAxis=\"0\"><spindleData inValue=\"2OO\"/></ZqModulePlanner>",
             "the value \"2OO\" of inValue is not a number"},
        };
        // Each text puts a valid waitAxis of 0 ahead of the damage, so a reader that applied
        // values as it went would switch the setting off. The last text has its fault in a child
        // row, with letters for zeros, and must undo the attributes of the parent as well.
        for (const auto &d : damaged) {
            // Set again for each text: a reading that went through would change it to 0.
            planner->setISpindle(3);
            QXmlStreamReader reader(QString::fromLatin1(d.xml));
            reader.readNextStartElement();
            planner->readXMLData(reader);
            QCOMPARE(reader.errorString(), QString::fromLatin1(d.error));
            QCOMPARE(planner->getSmoothAng(), 15.f);
            QVERIFY(planner->isWaitAxis());
            QCOMPARE(planner->getISpindle(), quint8(3));
        }
    }

    // Rows inside an older planner element go to the spindle the element names.
    void legacySpindleRowsFollowTheNamedSpindle()
    {
        auto *spindles = static_cast<ZqModuleSpindle *>(device.getModule(ZqModule::typeMSpindle));
        // Two spindles are needed so that index 1 exists and the untouched spindle 0 can be told
        // apart.
        QVERIFY(spindles->Init(2));
        // The rows come in with 20000 first and have to end up sorted by input value, whatever
        // their index says. The element after the planner's end tag checks that reading stops
        // there: its iSpindle of 7 must not replace the 1.
        readXml(planner, "<ZqModulePlanner iSpindle=\"1\" accSOut=\"100\" SOut=\"3,2\">"
                         "<spindleData index=\"0\" inValue=\"20000\" outValue=\"1\"/>"
                         "<spindleData index=\"1\" inValue=\"200\" outValue=\"0\"/>"
                         "</ZqModulePlanner><after iSpindle=\"7\"/>");
        QCOMPARE(planner->getISpindle(), quint8(1));
        QCOMPARE(spindles->getSpindle(0)->getDataList().size(), 0);
        const QList<ZqSpindleData> rows = spindles->getSpindle(1)->getDataList();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).inValue, 200.f);
        QCOMPARE(spindles->getSpindle(1)->getAcc(), 100.f);
        QCOMPARE(spindles->getSpindle(1)->getTypeElementSOut(), ZqElement::typeEOutPWM);
    }

    void builtInDefaultCarriesTheSpindle()
    {
        // Loads the default file into a device of its own, so the values come from that file and
        // not from what other tests set.
        Taviro taviro;
        QVERIFY(taviro.initFromFile(ZqDevice::defaultConfigFile()));
        auto *p = static_cast<ZqModulePlanner *>(taviro.getModule(ZqModule::typeMPlanner));
        QVERIFY(p);
        QCOMPARE(p->getSmoothAng(), 15.f);
        QCOMPARE(p->getKFpause(), 0.25f);
        QCOMPARE(p->getISpindle(), quint8(0));
        ZqSpindle *spindle = p->getSpindle();
        QVERIFY(spindle);
        QCOMPARE(spindle->getAcc(), 3960.f);
        QCOMPARE(spindle->getDec(), -9900.f);
        const QList<ZqSpindleData> rows = spindle->getDataList();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).inValue, 200.f);
        QCOMPARE(rows.at(0).outValue, 0.f);
        QCOMPARE(rows.at(1).inValue, 20000.f);
        QCOMPARE(rows.at(1).outValue, 1.f);
    }

    // Lines, arcs, U-lines, dwells and an output task, fed while there is room,
    // run to the end in the controller's time.
    void batchRunsToTheEnd()
    {
        resetSimPlanner();
        QList<uint> ids;
        QList<float> progress;
        // Declared after the two lists, so it is destroyed before them and takes the connection
        // with it. simPlanner outlives this test and would otherwise call into lists that are
        // gone.
        QObject listening;
        connect(simPlanner, QOverload<uint, float>::of(&ZqModulePlanner::changedCurIdElement), &listening,
                [&](uint id, float k) { ids << id; progress << k; });
        QVERIFY(simPlanner->startMov());
        QTRY_COMPARE(simPlanner->getStatus(), 1);

        const int count = 80;   // more than the buffer holds
        // Follows the end of the last move, since the ends are absolute. A group of five adds 5000
        // in x and 0 in y, and z is set to i * 10 by the line. After 16 groups this is 80000, 0,
        // 750, which the simulator has to reach exactly.
        qint32 end[3] = {0, 0, 0};
        quint32 id = 1000;
        auto submit = [&](int i) {
            const qint32 x = end[0], y = end[1];
            switch (i % 5) {
            case 0: {
                const qint32 to[3] = {x + 2000, y + 1000, i * 10};
                std::copy(to, to + 3, end);
                return simPlanner->addLine(2, 3, axes3, to, 0, 8000, id);
            }
            case 1: {   // half circle round a centre 1000 steps to the right
                const qint32 to[3] = {x + 2000, y, end[2]};
                std::copy(to, to + 3, end);
                return simPlanner->addCirc(2 | 8, 3, axes3, to, x + 1000, y, 0, 12000, id);
            }
            case 2: {
                const qint32 to[3] = {x + 1000, y - 1000, end[2]};
                const qint32 mid[3] = {x + 600, y - 400, end[2]};
                std::copy(to, to + 3, end);
                return simPlanner->addULine(2, 3, axes3, to, mid, 0, 8000, id);
            }
            case 3:
                return simPlanner->addDelay(200, 0, id);
            default:
                // The output alternates from group to group: i = 4 gives 0 % 2 and value 1, i = 9
                // gives value 0. The last task is i = 79, where 79 / 5 = 15 is odd, so the output
                // ends at 0.
                return simPlanner->addM6X(ZqElement::typeEOutput, 5, (i / 5) % 2 ? 0.f : 1.f, id, 0,
                                          ZqModulePlanner::typeM6XTask(0));
            }
        };
        for (int i = 0; i < count; ++i, ++id) {
            // 80 elements do not fit into 64 slots, so the feeder has to wait for status replies
            // to report room. The planner would not refuse a submission for lack of it.
            QTRY_VERIFY(simPlanner->free() > 0);
            QVERIFY(submit(i));
        }
        const uint last = id - 1;
        // Both conditions are needed: the buffer may be empty for a moment between two
        // submissions, and the last id appears while its element is still being worked off.
        QTRY_VERIFY(simPlanner->getCurIdElement() == last && simPlanner->isEmpty());
        QTRY_COMPARE(simPlanner->free(), 64);

        QVERIFY(ids.size() > 10);
        // An id may repeat while its progress is reported, but it must not go back. A jump
        // straight to the last id would also be sorted, which is why the check two lines on asks
        // for earlier ones.
        QVERIFY(std::is_sorted(ids.begin(), ids.end()));
        QCOMPARE(ids.last(), last);
        QVERIFY(ids.count(last) < ids.size());   // earlier elements were seen running
        for (float k : progress)
            QVERIFY(k >= 0 && k <= 1);
        QCOMPARE(simPosition(), (QList<qint32>{end[0], end[1], end[2]}));
        // The last output task switched output 5 on (task 85: (85 / 5) % 2 == 1 is off, 80 on ...).
        QVERIFY(sim.state("ioput out 5").contains("value=0"));
    }

    void pauseResumeStop()
    {
        resetSimPlanner();
        const qint32 to[3] = {2000000, 0, 0};
        QVERIFY(simPlanner->startMov());
        QVERIFY(simPlanner->addLine(2, 3, axes3, to, 0, 40000, 7000));   // 50 s of controller time
        QTRY_VERIFY(simPosition().value(0) > 0);
        QVERIFY(simPlanner->pauseMov());
        QTRY_COMPARE(simPlanner->getStatus(), 2);
        // The status and the position of the pause come in separate replies, so each has its own
        // wait before the position is compared.
        QTRY_VERIFY(simPlanner->isPointReceived(ZqModulePlanner::point_pause));
        const qint32 held = simPosition().value(0);
        QCOMPARE(simPlanner->getCurIdElement(), 7000u);
        // Three seconds of controller time at the move's speed would show clearly if the pause did
        // not hold.
        QVERIFY(sim.elapse(3000));
        QCOMPARE(simPosition().value(0), held);

        // The same call that begins a run also resumes a paused one: the position has to go on
        // from where it was held.
        QVERIFY(simPlanner->startMov());
        QTRY_COMPARE(simPlanner->getStatus(), 1);
        QTRY_VERIFY(simPosition().value(0) > held);

        QSignalSpy status(simPlanner, &ZqModulePlanner::changedStatus);
        QVERIFY(simPlanner->stopMov());
        // The host sets the flag in the call itself, while the status needs the controller's reply
        // and is awaited below.
        QVERIFY(simPlanner->getFlags() & ZqModulePlanner::PLF_EMPTY);
        QTRY_COMPARE(simPlanner->getStatus(), 0);
        QCOMPARE(simPlanner->getIndexR(), quint8(0));
        QTRY_VERIFY(simPlanner->isPointReceived(ZqModulePlanner::point_stop));
        QTRY_COMPARE(simPlanner->free(), 64);
        qint32 stopped = 0;
        QVERIFY(simPlanner->getPoint(ZqModulePlanner::point_stop, 0, &stopped));
        // The stop position has to lie beyond the held one, which proves the resumed part, and
        // before the end of the line, which proves the stop cut it short.
        QVERIFY(stopped > held && stopped < 2000000);
        QCOMPARE(simPosition().value(0), stopped);
    }

    void clearDropsTheBuffer()
    {
        resetSimPlanner();
        const qint32 to[3] = {1000, 0, 0};
        // Submitted without a start, so the elements stay in the buffer and the free count settles
        // at 64 - 3 = 61.
        for (quint32 i = 0; i < 3; ++i)
            QVERIFY(simPlanner->addLine(2, 3, axes3, to, 0, 1000, 8000 + i));
        QTRY_COMPARE(simPlanner->free(), 61);
        QVERIFY(simPlanner->clear());
        QTRY_COMPARE(simPlanner->free(), 64);
        QVERIFY(simPlanner->isEmpty());
        // Started after the clear to prove that the lines are gone and not just uncounted: after
        // three seconds the axes still stand at 0.
        QVERIFY(simPlanner->startMov());
        QVERIFY(sim.elapse(3000));
        QCOMPARE(simPosition(), (QList<qint32>{0, 0, 0}));
    }

    void probeLatchesThePosition()
    {
        resetSimPlanner();
        QVERIFY(simPlanner->setInProbe(3));
        QVERIFY(simPlanner->setActInProbe(1));
        QSignalSpy probe(simPlanner, &ZqModulePlanner::changedProbe);
        const qint32 to[3] = {0, 0, -2000000};
        QVERIFY(simPlanner->startMov());
        QVERIFY(simPlanner->addLine(2, 3, axes3, to, 0, 40000, 9000));
        // The probe is fired in mid-move, well away from the start, so a latched position cannot
        // be confused with 0 or with the end of the line.
        QTRY_VERIFY(simPosition().value(2) < -1000);
        sim.sim.control("input 3 1");
        QTRY_COMPARE(probe.count(), 1);
        QCOMPARE(probe.at(0).at(0).toBool(), true);
        qint32 z = 0;
        QVERIFY(simPlanner->getPoint(ZqModulePlanner::point_RProbe, 2, &z));
        QVERIFY(z < -1000 && z > -2000000);
        // Smooth-stop action: the move ends where the probe fired.
        QTRY_COMPARE(simPlanner->getStatus(), 0);
        QCOMPARE(simPosition().value(2), z);
        sim.sim.control("input 3 0");
        QTRY_COMPARE(probe.count(), 2);
        QCOMPARE(probe.at(1).at(0).toBool(), false);
        // The simulator is shared and resetSimPlanner() does not touch these two settings, so a
        // probe left armed would reach into the tests that follow.
        simPlanner->setActInProbe(0);
        simPlanner->setInProbe(0);
    }

    // Each reconnection re-arms the one poll timer, never adds another.
    void pollKeepsOneTimerAcrossReconnections()
    {
        QVERIFY(sim.reboot());
        // Nine more backups on top of the reboot, so a timer added by each would be plain to see.
        for (int i = 0; i < 9; ++i)
            sim.device.backup();
        QVERIFY(pollsThroughOneTimer(simPlanner, 100));
        // With the log emptied, a status request found in it was sent after all the reconnections
        // and shows that the polling still works.
        sim.sim.control("log clear");
        QTRY_VERIFY(!sim.sim.logged("rx").filter(QRegularExpression("^03 06 65$")).isEmpty());
    }

    // The reply path holds the element lock while it emits. A feeder connected
    // queued to changedFree submits outside it: every submission is taken and
    // the controller's buffer does not run dry before the last element. One
    // connected directly submits inside it and is refused. The controller's
    // clock goes a second at a time, each followed by a poll: a host held up
    // by a loaded machine cannot let the buffer run dry in its absence.
    void feedingFromChangedFree_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("queued") << true;
        QTest::newRow("direct") << false;
    }
    void feedingFromChangedFree()
    {
        QFETCH(bool, queued);
        resetSimPlanner();
        // Stops the controller's clock, so that it moves by the explicit advances alone.
        // resetSimPlanner() comes before this because it waits for the controller's time to pass.
        sim.sim.control("speed 0");
        // Brings the speed back on every way out, including the early return of a failed check,
        // since later tests share the simulator.
        const auto fullSpeed = qScopeGuard([this] { sim.sim.control("speed 10"); });
        QVERIFY(simPlanner->startMov());
        QTRY_COMPARE(simPlanner->getStatus(), 1);
        // More than twice the 64 slots, so the first filling is not enough and the rest has to
        // come from the signal.
        const int total = 150;
        int sent = 0;
        int refused = 0;
        bool ranDry = false;
        qint32 to[3] = {0, 0, 0};
        const auto feed = [&] {
            while (sent < total && simPlanner->free() > 0) {
                // 2000 steps at 10000 per second take about 0.2 s, so a full buffer lasts some
                // 12.8 s and one second of controller time frees about five slots.
                to[0] += 2000;   // a full buffer lasts longer than the poll interval
                if (!simPlanner->addLine(2, 3, axes3, to, 0, 10000, quint32(2000 + sent))) {
                    ++refused;
                    // Gives up on a refusal: free() stays above 0, and going on would repeat the
                    // same refused element without end.
                    return;
                }
                ++sent;
            }
        };
        QObject feeder;
        connect(simPlanner, &ZqModulePlanner::changedFree, &feeder, feed,
                queued ? Qt::QueuedConnection : Qt::DirectConnection);
        // Only records: a direct receiver that does not call back into the planner.
        connect(simPlanner, &ZqModulePlanner::changedEmpty, &feeder,
                [&](bool empty) { ranDry = ranDry || (empty && sent < total); }, Qt::DirectConnection);
        // A second of the controller's time, then its poll: what ran is free
        // again, and the feeder has had its turn.
        const auto second = [this] {
            sim.sim.control("advance 1000");
            return sim.elapse(0, simPlanner);
        };
        // This first filling is made outside any signal and succeeds in both rows. What differs is
        // the refilling from changedFree.
        feed();
        for (int i = 0; i < 60 && sent < total && refused == 0; ++i) {
            QVERIFY(second());
            // Ends when the feeder was refused, has filled the buffer again or has sent its last
            // element. That third case is needed because the final refill may leave slots free.
            QTRY_VERIFY(refused > 0 || sent == total || simPlanner->free() == 0);
        }
        // The direct feeder has to stay short of the total, as its calls fall inside the reply
        // being processed. The checks further down hold for the queued one.
        if (!queued) {
            QVERIFY(refused > 0);
            QVERIFY(sent < total);
            return;
        }
        QCOMPARE(sent, total);
        QCOMPARE(refused, 0);
        // The last id is 2000 + 150 - 1 = 2149. The empty flag alone would not do, as it does not
        // tell which element ran last.
        const auto done = [this] { return simPlanner->isEmpty() && simPlanner->getCurIdElement() == 2000u + total - 1; };
        for (int i = 0; i < 60 && !done(); ++i)
            QVERIFY(second());
        QVERIFY(done());
        QVERIFY(!ranDry);
    }

    // Takes two changed settings through a real file and a second device. The temporary directory
    // removes the file with the scope.
    void configurationThroughTheFile()
    {
        QTemporaryDir dir;
        Taviro first;
        QVERIFY(first.initFromFile(ZqDevice::defaultConfigFile()));
        auto *p = static_cast<ZqModulePlanner *>(first.getModule(ZqModule::typeMPlanner));
        p->setSmoothAng(12);
        p->setWaitAxis(true);
        const QString file = dir.filePath("device.xml");
        QVERIFY(first.writeToFile(file));
        Taviro second;
        QVERIFY(second.initFromFile(file));
        auto *q = static_cast<ZqModulePlanner *>(second.getModule(ZqModule::typeMPlanner));
        QCOMPARE(q->getSmoothAng(), 12.f);
        QVERIFY(q->isWaitAxis());
        // The spindle settings now live in the spindle module's own element.
        QCOMPARE(q->getSpindle()->getAcc(), 3960.f);
        QCOMPARE(q->getSpindle()->getDataList().size(), 2);
    }
};

// As with every test class inside a source file, the generated .moc has to be included after the
// class it describes.
QTEST_GUILESS_MAIN(tst_ZqModulePlanner)
#include "tst_zqmoduleplanner.moc"
