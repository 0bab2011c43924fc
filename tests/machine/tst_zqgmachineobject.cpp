/*
 * Checks the machine object that scripts know as MACHINE: the order of its methods, its answers to
 * both scripts and the crossing of threads. Several tests put a probe() function into a script,
 * start and switch on the machine, run the function and read back the global answer. The machine
 * script runs in the GUI thread and the logic script in its own, so the latter's calls that change
 * what the GUI thread owns are carried out there while the script waits for a bounded time. The
 * last two tests shorten such bounds to make them run out.
 */
#include "machinefixture.h"
#include "tracespy.h"

#include <QMetaMethod>
#include <QtTest>

// MACHINE as scripts see it: its methods in the order scripts know them by,
// and the small rules that answer from the machine's own state.
class tst_ZqGMachineObject : public QObject
{
    Q_OBJECT

private slots:
    void scriptSurface();
    void rulesFromBothScripts_data();
    void rulesFromBothScripts();
    void probeSettings_data();
    void probeSettings();
    void programQueries();
    void logicScriptCallsInGuiThread_data();
    void logicScriptCallsInGuiThread();
    void logicScriptCallWhileGuiThreadWaits();
    void closingWhileMachineThreadBusy();
};

namespace {
// Starts at methodOffset(), which leaves out what the base classes declare, and keeps the order of
// the meta-object, so the lists below are compared position by position.
QStringList ownMethods(const QMetaObject &mo, QMetaMethod::MethodType type)
{
    QStringList list;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        if (mo.method(i).methodType() == type)
            list << QString::fromLatin1(mo.method(i).methodSignature());
    }
    return list;
}

// Runs probe() in the engine and gives what it left in answer; the logic
// script does so in its own thread.
QString probe(ZqEVScript *engine)
{
    // The receiver lives in the test's thread, so a completion signalled from the logic script's
    // thread arrives there as an event and only one thread touches done.
    QObject context;
    bool done = false;
    QObject::connect(engine, &ZqEVScript::complete, &context, [&done](const QString &call) {
        // Once set the flag stays set: the completion of some other call after probe() must not
        // clear it.
        done = done || call == "probe()";
    });
    // A refused call and a wait that runs out both give this text, so the caller's comparison
    // fails with something readable instead of a stale value of answer.
    if (!engine->runFunction("probe()", true) || !waitFor([&done] { return done; }))
        return "no answer";
    return engine->getValue("answer", QVariant(), 2000).toString();
}
}

void tst_ZqGMachineObject::scriptSurface()
{
    // The static meta-object is enough here; no machine has to be built.
    const QMetaObject &mo = ZqGMachine::staticMetaObject;
    const QStringList signalList = {
        "changedDrives()", "changedPossibleManual(bool)", "changedPossibleEditModeRun(bool)",
        "saveLog(QString,QString)", "changedEMG(bool)", "changedRDY(bool)", "changedBusy(bool)",
        "changedReadyRunList(bool)", "changedCurrentIndex(long)", "changedSpeedF(float)", "changedPause(bool)",
        "changedHomePosition()", "changedPercentSpeed(double)", "changedPercentSOut(double)", "changedCurTool(int)",
        "changedProgress(int)", "finished()", "noActiv()", "changedMotion(bool)", "sendMessage(QObject*,QString,int)",
        "error()", "changedTrajSize(int)"};
    // A default argument gives a second entry with the shorter signature right after the full one,
    // as with setEnable(bool) and setEnable(). Giving a slot a default therefore shifts the
    // entries behind it, just as adding a slot does.
    const QStringList slotList = {
        "plusPercentManual()", "minusPercentManual()", "init()", "updateBusy()", "updateMovPlanner()",
        "runMCode(int)", "runMScript(QString)", "setCompleteMScript(QString)", "setFinished()", "updateInput()",
        "setTarSOut(float)", "saveConfig()", "saveMScript(QString)", "saveLScript(QString)",
        "setMessage(QObject*,QString,int)", "setPause()", "resetPause()", "reset()", "startMovPlanner()",
        "stopMovPlanner()", "startMov()", "stopMov()", "setEnable(bool)", "setEnable()", "setPercentF(double)",
        "setPercentS(double)", "updateStatusMPlanner(int)", "updateInProbe(bool)", "updatePosible()",
        "setCurIdElementPlanner(uint,float)", "setEmptyElementPlanner()"};
    const QStringList methodList = {
        "isSpindleStop(int)", "isSpindleStop()", "isSpindleCW(int)", "isSpindleCW()", "isSpindleCCW(int)",
        "isSpindleCCW()", "getStateSpindle(int)", "getStateSpindle()", "setStateSpindle(int,int)",
        "setStateSpindle(int)", "getSSpindle(int)", "getSSpindle()",
        "isIgnoreInPause()", "isIgnoreInStop()", "setIgnoreInPause(bool)", "setIgnoreInPause()",
        "setIgnoreInStop(bool)", "setIgnoreInStop()",
        "runGCode(QString)", "runGProgram(int,QString)", "runGProgram(int)", "runGProgram()", "stopGProgram()",
        "isRunGProgram()", "loadGProgram(QString,bool)", "loadGProgram(QString)", "getNameGProgram(bool)",
        "getNameGProgram()", "isCompleteGProgram()", "getElementCountGProgram()", "getActivElementGProgram()",
        "setActivElementGProgram(uint)", "getLastMovElementGProgram()", "setFantidive(float)",
        "setDisableInReadySpindle(bool)", "setDisableInReadySpindle()",
        "setSafeProbe(bool)", "setSafeProbe()", "resetSafeProbe()", "isSafeProbe()", "isRunMScript()",
        "isRunMGCode()", "getCurFxyz()", "getCurSOut()",
        "getInProbe()", "getInSDStop()", "getInEMGStop()", "getInPause()", "getInStop()", "getInput(int)",
        "getIn(int)", "getOutput(int)", "getOut(int)", "setOutput(int,bool)", "setOut(int,bool)",
        "setOutPulse(int,bool,uint)", "setOutTog(int)", "setAOut(int,float)", "getAOut(int)", "getAIn(int)",
        "resetProbe()", "setActProbe(int)", "isProbe(bool)", "isProbe()", "getProbe(QString,bool)",
        "getProbe(QString)", "getProbeSC(QString,bool)", "getProbeSC(QString)", "getStopPos(QString)",
        "getStopPosSC(QString)", "getPausePos(QString)", "getPausePosSC(QString)",
        "setSOut(float)", "enableSOut(int)", "setEnableOutPWM(int,bool)", "setEnableOutPWM(int)",
        "isEnableOutPWM(int)", "setOutPWMFreq(int,double)", "setOutPWMK(int,double)", "setOutPWMTp(int,double)",
        "getOutPWMFreq(int)", "getOutPWMK(int)", "getOutPWMTp(int)", "isActiv()",
        "setCurPositionSC(QString,double)", "getCurPositionSC(QString)", "setCurPositionSCT(QString,double)",
        "getCurPositionSCT(QString)", "setCurPosition(QString,double)", "getCurPosition(QString)",
        "getCurPositionStr()", "setTruPositionDrive(QString,bool)", "isActivDrive(QString)",
        "isTruPositionDrives()", "isTruPositionGDrives()", "initGDrives()",
        "clearGProbe()", "setF0GProbe(double)", "setFGProbe(double)", "setF1GProbe(double)", "setF2GProbe(double)",
        "setBackDistGProbe(double)", "getBackDistGProbe()", "setHeadDiamGProbe(double)", "getHeadDiamGProbe()",
        "setSafeDistXYGProbe(double)", "getSafeDistXYGProbe()", "setSafeDistZGProbe(double)",
        "getSafeDistZGProbe()", "setSDStopGProbe(bool)", "isSDStopGProbe()", "enableDoubleGProbe(bool)",
        "addGProbeXY(double,double,double,double,double,double)", "addGProbeXY(double,double,double,double,double)",
        "addGProbeZ(double,double,double,double,double)", "addGProbeZ(double,double,double,double)", "goGProbe()",
        "runGProbe()", "setSimulationGProbe(bool)", "isSimulationGProbe()", "isRunGProbe()",
        "isCompleteGProbe(int)", "isCompleteGProbe()", "isActivGProbe(int)", "isActivGProbe()", "getCountGProbe()",
        "getGProbe(int,QString)", "getGProbeSC(int,QString)",
        "isPause()", "setPause(bool)", "getPercentS()", "getPercentF()", "getDistG1StartAt()",
        "setDistG1StartAt(double)", "getFeedG1StartAt()", "setFeedG1StartAt(double)",
        "goGDriveManual(QString,double,float)", "goGDriveManual(QString,double)", "goGDriveFind(QString)",
        "goGDriveTeach(QString)", "goGDriveVerify(QString)", "getNameGDrive(QString)", "isIgnoreRScriptM345()",
        "setIgnoreRScriptM345(bool)", "setIndexLastMovElementProgram(uint)"};
    QCOMPARE(ownMethods(mo, QMetaMethod::Signal), signalList);
    QCOMPARE(ownMethods(mo, QMetaMethod::Slot), slotList);
    QCOMPARE(ownMethods(mo, QMetaMethod::Method), methodList);
    // Together the three lists must account for all methods of the class itself, so one that fits
    // none of the three kinds is noticed as well.
    QCOMPARE(signalList.size() + slotList.size() + methodList.size(), mo.methodCount() - mo.methodOffset());
    // Signals, then slots, then the invokable methods.
    QCOMPARE(QString(mo.method(mo.methodOffset() + 22).methodSignature()), slotList.first());
    // The 22 signals and 31 slots come first, which puts the first invokable method at 53. A new
    // signal moves this number and the 22 above, a new slot only this one.
    QCOMPARE(QString(mo.method(mo.methodOffset() + 53).methodSignature()), methodList.first());

    QStringList properties;
    // Scripts may read these properties but not assign to them, so a new one has to be read-only
    // and be added to the list below.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        QVERIFY(!mo.property(i).isWritable());
        properties << mo.property(i).name();
    }
    QCOMPARE(properties, (QStringList{"busy", "pmanual"}));
    // Looked up by name, because indexOfProperty() also searches the base classes, which the loop
    // above skips.
    QVERIFY(!mo.property(mo.indexOfProperty("hideMethodCount")).isWritable());
}

// Each rule called from the machine script (GUI thread) and from the logic
// script (its own thread) gives the same answer.
void tst_ZqGMachineObject::rulesFromBothScripts_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("answer");
    // State -1 is counterclockwise, and index 7 gives the same state as no index. Disabling the
    // output with enableSOut(0) then counts as stopped, which makes the last answer true.
    QTest::newRow("spindle state, index ignored")
        << "MACHINE.setStateSpindle(-1); answer = [MACHINE.getStateSpindle(7), MACHINE.getStateSpindle(),"
           " MACHINE.isSpindleCCW(), MACHINE.isSpindleCW(), MACHINE.isSpindleStop(3)].join(' ');"
           " MACHINE.enableSOut(0); answer += ' ' + MACHINE.isSpindleStop()"
        << "-1 -1 true false false true";
    // Without an argument the setter means true, so the first answer is true and the explicit
    // false at the end takes it back.
    QTest::newRow("ignored pause and stop inputs")
        << "MACHINE.setIgnoreInPause(); MACHINE.setIgnoreInStop(false);"
           " answer = MACHINE.isIgnoreInPause() + ' ' + MACHINE.isIgnoreInStop();"
           " MACHINE.setIgnoreInPause(false); answer += ' ' + MACHINE.isIgnoreInPause()"
        << "true false false";
    // A program with no elements counts as complete: the count is 0 and isCompleteGProgram() still
    // gives true.
    QTest::newRow("program queries without a run")
        << "answer = [MACHINE.isRunGProgram(), MACHINE.getElementCountGProgram(), MACHINE.isCompleteGProgram(),"
           " MACHINE.isRunMGCode(), MACHINE.isRunGProbe(), MACHINE.getCountGProbe()].join(' ')"
        << "false 0 true false false 0";
    QTest::newRow("safe probe needs an action")
        << "MACHINE.setSafeProbe(); answer = '' + MACHINE.isSafeProbe(); MACHINE.resetSafeProbe();"
           " answer += ' ' + MACHINE.isSafeProbe()"
        << "true false";
    QTest::newRow("outputs through the device")
        << "MACHINE.setOut(6, true); answer = MACHINE.getIn(200) + ' ' + MACHINE.getAIn(200)"
        << "false 0";
    QTest::newRow("probe input and its action")
        << "MACHINE.setActProbe(2); MACHINE.resetProbe(); answer = MACHINE.getInProbe() + ' ' + MACHINE.getInPause()"
        << "false false";
    QTest::newRow("overrides and pause")
        << "answer = MACHINE.getPercentF() + ' ' + MACHINE.getPercentS() + ' ' + MACHINE.isPause()"
        << "100 100 false";
    // Both values are refused, so the distances keep their initial 3 and 2. Asking for a probing
    // result that does not exist gives NaN.
    QTest::newRow("probe settings refused, no result yet")
        << "MACHINE.setBackDistGProbe(0); MACHINE.setHeadDiamGProbe(-1);"
           " answer = [MACHINE.getBackDistGProbe(), MACHINE.getHeadDiamGProbe(), MACHINE.getGProbe(0, 'X')].join(' ')"
        << "3 2 NaN";
    // With no program loaded, runGProgram() gives false even when a G-code line comes with it as
    // the second argument.
    QTest::newRow("nothing to run or home")
        << "answer = [MACHINE.isActiv(), MACHINE.goGDriveFind('Q'), MACHINE.runGProgram(),"
           " MACHINE.runGProgram(0, 'G0 X1')].join(' ')"
        << "false false false false";
}

void tst_ZqGMachineObject::rulesFromBothScripts()
{
    QFETCH(QString, body);
    QFETCH(QString, answer);
    MachineFixture m;
    m.mscript = m.lscript = "function probe() { " + body + " }\n";
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    // Both engines act on the same machine, one after the other. A row's body must therefore set
    // what it relies on, or leave it as it was, or the second answer would depend on the first
    // run.
    QCOMPARE(probe(m.mengine.get()), answer);
    QCOMPARE(probe(m.lengine.get()), answer);
}

// The settings every later probing request takes; a rejected value changes nothing.
void tst_ZqGMachineObject::probeSettings_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("get");
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("after");
    QTest::newRow("back distance 0 refused") << "setBackDistGProbe" << "getBackDistGProbe" << 3.0 << 0.0 << 3.0;
    QTest::newRow("back distance") << "setBackDistGProbe" << "getBackDistGProbe" << 3.0 << 4.5 << 4.5;
    QTest::newRow("safe Z -1 refused") << "setSafeDistZGProbe" << "getSafeDistZGProbe" << 2.0 << -1.0 << 2.0;
    QTest::newRow("safe Z") << "setSafeDistZGProbe" << "getSafeDistZGProbe" << 2.0 << 0.5 << 0.5;
    QTest::newRow("safe XY 0 refused") << "setSafeDistXYGProbe" << "getSafeDistXYGProbe" << 2.0 << 0.0 << 2.0;
    // The head diameter may be 0, unlike the distances, which have to be above 0; only a negative
    // diameter is refused.
    QTest::newRow("head 0 taken") << "setHeadDiamGProbe" << "getHeadDiamGProbe" << 2.0 << 0.0 << 0.0;
    QTest::newRow("head -0.1 refused") << "setHeadDiamGProbe" << "getHeadDiamGProbe" << 2.0 << -0.1 << 2.0;
}

void tst_ZqGMachineObject::probeSettings()
{
    QFETCH(QString, set);
    QFETCH(QString, get);
    QFETCH(double, before);
    QFETCH(double, value);
    QFETCH(double, after);
    // Built from null pointers and never started: storing and reading these settings needs no
    // connection.
    ZqGMachine machine(nullptr, nullptr, nullptr);
    // No row expects -99, so a getter call that left got untouched would show in the comparison.
    double got = -99;
    // The call goes by name, as from a script. The machine belongs to this thread, so it runs at
    // once and got is filled on return; an unknown name or a wrong argument type makes
    // invokeMethod() give false.
    QVERIFY(QMetaObject::invokeMethod(&machine, get.toLatin1().constData(), Q_RETURN_ARG(double, got)));
    QCOMPARE(got, before);
    QVERIFY(QMetaObject::invokeMethod(&machine, set.toLatin1().constData(), Q_ARG(double, value)));
    QVERIFY(QMetaObject::invokeMethod(&machine, get.toLatin1().constData(), Q_RETURN_ARG(double, got)));
    QCOMPARE(got, after);
    // Back to the defaults for the next row.
    QVERIFY(QMetaObject::invokeMethod(&machine, set.toLatin1().constData(), Q_ARG(double, before)));

    machine.setF0GProbe(0);
    // The feeds are static members of SGProbe, shared by all machines in the process and kept
    // after this one is gone. The fast feed accepts 0.
    QCOMPARE(SGProbe::FFast, 0.0);
    machine.setFGProbe(40);
    // setFGProbe() and setF1GProbe() both write FProbe1, so the 40 stored here is what the refused
    // -1 must leave in place.
    QCOMPARE(SGProbe::FProbe1, 40.0);
    machine.setF1GProbe(-1);
    QCOMPARE(SGProbe::FProbe1, 40.0);
    machine.setF1GProbe(50);
    machine.setSDStopGProbe(false);
    QVERIFY(!machine.isSDStopGProbe());
    QCOMPARE(SGProbe::typeStop, 2);
    // typeStop is static as well, so the stop is turned on again before the test ends.
    machine.setSDStopGProbe(true);
    QVERIFY(machine.isSDStopGProbe());
}

// The loaded program's name, lines and active line; homing by a G-name no
// G-drive has is refused; outputs reach the controller.
void tst_ZqGMachineObject::programQueries()
{
    MachineFixture m;
    QVERIFY(m.start());
    // The directory has a dot in its name and the file has two, so the short name comes out as
    // plate only if the path is removed first and the rest is cut at its first dot.
    QVERIFY(QDir(m.dir.path()).mkpath("jobs.2024"));
    const QString file = m.dir.filePath("jobs.2024/plate.rough.nc");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write("G0 X1\nG1 X2 F100\nG0 X0\n") > 0);
    // Closing writes out what is still buffered; the load below could otherwise find the file
    // empty.
    out.close();
    QVERIFY(m.program->loadFile(file, false));
    QCOMPARE(m.machine->getNameGProgram(false), QString("plate"));
    QCOMPARE(m.machine->getNameGProgram(), m.program->getFileName());
    QVERIFY(m.machine->getNameGProgram().endsWith("plate.rough.nc"));
    QCOMPARE(m.machine->getElementCountGProgram(), uint(m.program->getElementCount()));
    // Three lines are expected to give at least three elements; the exact number is compared only
    // with the program's own count.
    QVERIFY(m.machine->getElementCountGProgram() >= 3);
    QVERIFY(!m.machine->isCompleteGProgram());
    m.machine->setActivElementGProgram(2);
    QCOMPARE(m.machine->getActivElementGProgram(), 2u);
    QVERIFY(!m.machine->isActiv());
    QVERIFY(!m.machine->goGDriveFind("Q"));
    m.machine->setOut(5, true);
    // The state is polled, since it need not have changed by the time setOut() returns.
    QTRY_VERIFY(m.machine->getOutput(5));
    m.machine->setOutTog(5);
    QTRY_VERIFY(!m.machine->getOut(5));
}

// The logic script's loads, commands and run control change what the GUI
// thread owns (the program's data, the run, the pause, the drives): they run
// there, and the script gets the answer as made there: none of the signals
// the calls emit comes from the script's thread. FILE is a small program, MISSING a
// file that is not there.
void tst_ZqGMachineObject::logicScriptCallsInGuiThread_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("answer");
    // Short names of signals, as given to watch() in the test. Each must be seen at least once;
    // others may be seen too without failing the row.
    QTest::addColumn<QStringList>("emitted");
    QTest::newRow("load") << "answer = MACHINE.loadGProgram(FILE, false) + ' ' + MACHINE.loadGProgram(MISSING, false)"
                          << "true false" << QStringList{"load", "message"};
    QTest::newRow("run") << "MACHINE.loadGProgram(FILE, false); answer = '' + MACHINE.runGProgram(0)" << "true"
                         << QStringList{"load", "ready"};
    QTest::newRow("command") << "answer = '' + MACHINE.runGCode('G0 X2')" << "true" << QStringList{"ready"};
    QTest::newRow("resume") << "MACHINE.resetPause(); answer = '' + MACHINE.isPause()" << "false"
                            << QStringList{"pause"};
    QTest::newRow("stop") << "MACHINE.stopMov(); answer = '' + MACHINE.isRunGProgram()" << "false"
                          << QStringList{"traj"};
    QTest::newRow("reset") << "MACHINE.reset(); answer = '' + MACHINE.isRunGProgram()" << "false"
                           << QStringList{"pause", "ready"};
    QTest::newRow("probe") << "MACHINE.clearGProbe(); MACHINE.runGProbe(); answer = '' + MACHINE.isRunGProbe()"
                           << "false" << QStringList{"auto"};
    // The answer is set before the call, so it shows only that the function ran; the effect of
    // switching off is checked by the signals.
    QTest::newRow("off") << "answer = 'asked'; MACHINE.setEnable(false)" << "asked" << QStringList{"enable", "pause", "ready"};
}

void tst_ZqGMachineObject::logicScriptCallsInGuiThread()
{
    QFETCH(QString, body);
    QFETCH(QString, answer);
    QFETCH(QStringList, emitted);
    MachineFixture m;
    const QString file = m.dir.filePath("part.nc");
    const QString missing = m.dir.filePath("none.nc");
    // The placeholders are filled in here because the fixture's temporary directory is known only
    // at run time, and the script has to be complete before start().
    m.lscript = "function probe() { " + QString(body).replace("MISSING", "'" + missing + "'").replace("FILE", "'" + file + "'")
                + " }\n";
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write("G0 X1\nG1 X2 F100\n") > 0);
    out.close();
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    // Guards seen and fromScriptThread, since record() runs in whichever thread emits the signal.
    QMutex mutex;
    QStringList seen;
    // The engine is itself the QThread its script runs in, so its address can be compared with the
    // current thread.
    QThread *scriptThread = m.lengine.get();
    bool fromScriptThread = false;
    const auto record = [&](const QString &name) {
        QMutexLocker lock(&mutex);
        fromScriptThread = fromScriptThread || QThread::currentThread() == scriptThread;
        if (!seen.contains(name))
            seen << name;
    };
    // Declared after the fixture and the recorder's variables and so destroyed before them:
    // signals emitted while the machine closes no longer reach record().
    QObject context;
    const auto watch = [&](auto *sender, auto signal, const QString &name) {
        // The direct connection is what makes the check work: a queued one would run record() in
        // the test's thread whatever thread emitted the signal. The name is copied, as the
        // parameter is gone once watch() returns.
        connect(sender, signal, &context, [&record, name] { record(name); }, Qt::DirectConnection);
    };
    watch(m.program.get(), &ZqGProgram::changedProgram, "load");
    watch(m.machine.get(), &ZqGMachine::changedPause, "pause");
    watch(m.machine.get(), &ZqGMachine::changedTrajSize, "traj");
    watch(m.machine.get(), &ZqGMachine::changedReadyRunList, "ready");
    watch(m.machine.get(), &ZqGMachine::changedEnable, "enable");
    watch(m.machine.get(), &ZqGMachine::changedAuto, "auto");
    watch(m.machine.get(), &ZqGMachine::sendMessage, "message");

    QCOMPARE(probe(m.lengine.get()), answer);
    // Taken although the answer is there, because another thread may still emit a watched signal
    // while the list is read.
    QMutexLocker lock(&mutex);
    for (const QString &name : emitted)
        QVERIFY2(seen.contains(name), qPrintable(name));
    QVERIFY(!fromScriptThread);
}

// The GUI thread waits for the logic script (as it does when it stops that
// thread) while the script asks it for a reset: the script goes on once the
// bound runs out and says so, and the dropped reset never runs later.
void tst_ZqGMachineObject::logicScriptCallWhileGuiThreadWaits()
{
    MachineFixture m;
    // The script sets answer only after reset() has returned, so reading back proves that it got
    // past the call.
    m.lscript = "function probe() { MACHINE.reset(); answer = 'back' }\n";
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    QSemaphore returned;
    QObject context;
    // Runs directly in the script's thread. The GUI thread is about to block without handling
    // events, so a queued completion would not reach it and the semaphore would stay at zero.
    connect(m.lengine.get(), &ZqEVScript::complete, &context, [&returned](const QString &call) {
        if (call == "probe()")
            returned.release();
    }, Qt::DirectConnection);
    QSignalSpy paused(m.machine.get(), &ZqGMachine::changedPause);
    TraceSpy traces("veskar.machine");
    const int bound = ZqGMachine::guiCallWaitMs;
    ZqGMachine::guiCallWaitMs = 200;
    QVERIFY(m.lengine->runFunction("probe()", true));
    const bool back = returned.tryAcquire(1, eventWaitMs); // takes no events meanwhile
    // Restored before the checks that follow, because a failing QVERIFY leaves the function at
    // once and the bound is shared by later tests.
    ZqGMachine::guiCallWaitMs = bound;
    QVERIFY(back);
    QVERIFY(traces.contains("script call reset not done"));
    QCOMPARE(m.lengine->getValue("answer", QVariant(), 2000).toString(), QString("back"));
    // Delivers whatever is still queued for the machine. A reset that was merely late would run
    // now and emit changedPause, as the reset row of the test above shows, and the count would not
    // be 0.
    QCoreApplication::sendPostedEvents(m.machine.get());
    QCOMPARE(paused.count(), 0);
}

// The machine thread is busy (held here) when the machine is destroyed: the
// link's close is not waited for past the bound, the log says so, and the
// machine ends once its thread does, letting the controller go then: no
// heartbeat (off here) would ever free it.
void tst_ZqGMachineObject::closingWhileMachineThreadBusy()
{
    MachineFixture m;
    QVERIFY(m.start());
    // The simulated device reports 2 while the host holds the link and 1 once it has been let go,
    // which the last check waits for.
    QCOMPARE(m.sim.state("device", "status"), QString("2"));
    QSemaphore holding;
    QSemaphore release;
    // Queued into the machine's thread, the lambda reports that it runs and then blocks that
    // thread. Its own wait is bounded, so a failing test does not hang for good.
    QMetaObject::invokeMethod(m.machine->getThreadContext(), [&holding, &release] {
        holding.release();
        release.tryAcquire(1, eventWaitMs);
    }, Qt::QueuedConnection);
    // Closing may begin only once the thread is held; otherwise it could take the close in time
    // and no warning would come.
    QVERIFY(holding.tryAcquire(1, eventWaitMs));
    const QString warning = "machine thread did not take the link's close in 200 ms";
    // The callback frees the machine thread as soon as the warning is logged. This proves that the
    // bound ran out first, and it lets the thread end, for which the machine's destruction has to
    // wait.
    TraceSpy traces("veskar.machine", [&release, &warning](const QString &text) {
        if (text.startsWith(warning))
            release.release();
    });
    const int bound = ZqGMachine::closeCallWaitMs;
    ZqGMachine::closeCallWaitMs = 200;
    m.stop();
    ZqGMachine::closeCallWaitMs = bound;
    QVERIFY(traces.contains(warning));
    // Written when the machine has come to its end, so the late close did not cut its destruction
    // short.
    QVERIFY(traces.contains("end GMachine"));
    QTRY_COMPARE(m.sim.state("device", "status"), QString("1"));
}

QTEST_MAIN(tst_ZqGMachineObject)
#include "tst_zqgmachineobject.moc"
