#include "machinesim.h"
#include "threadspy.h"
#include "zqdrive.h"
#include "zqmachine.h"

#include <QtTest>

// Reports from an object of the machine thread.
class Reporter : public QObject
{
    Q_OBJECT
signals:
    void report(QObject *obj, QString mess, int code);
    void done();
};

// A machine that records the thread each of its hooks and slots runs in.
class ThreadMachine : public ZqMachine
{
    Q_OBJECT
public:
    QThread *ranIn(const QString &what)
    {
        QMutexLocker lock(&mutex);
        return threads.value(what);
    }
    QThread *madeIn = nullptr;
    QPointer<Reporter> made;

    void setMessage(QObject *, QString mess, int) override { record(mess); }
    void setFinished() override { record("setFinished"); }

protected:
    void init() override
    {
        made = new Reporter;
        made->setParent(getThreadContext());
        madeIn = made->thread();
        connect(made, &Reporter::report, this, &ZqMachine::setMessage);
        connect(made, &Reporter::done, this, &ZqMachine::setFinished, Qt::DirectConnection);
        record("init");
        emit made->report(made, "setMessage", 1);
        emit made->done();
    }

private:
    void record(const QString &what)
    {
        QMutexLocker lock(&mutex);
        threads.insert(what, QThread::currentThread());
    }
    QMutex mutex;
    QHash<QString, QThread *> threads;
};

class tst_ZqMachine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void driveList();
    void percentManual();
    void axisBindings();
    void homesGroupsInOrder();
    void manualMove();
    void manualStepKeepsPrecision();
    void slotThreads();
    void stopsRightAfterStart();
    void scriptSeesNoThreadControl();

private:
    MachineSim m;
};

void tst_ZqMachine::initTestCase()
{
    QVERIFY2(m.start(), "the simulator did not start");
}

void tst_ZqMachine::driveList()
{
    ZqMachine machine;
    ZqDrive x("X", nullptr), x2("X", nullptr), lower("x", nullptr), empty("", nullptr);
    QVERIFY(machine.addDrive(&x));
    QVERIFY(!machine.addDrive(&x2));
    QVERIFY(!machine.addDrive(&empty));
    QCOMPARE(machine.getDrive("x"), &x);
    QCOMPARE(x.getMachine(), &machine);
    QCOMPARE(machine.getDrivesStr(","), QString("X"));
    QVERIFY(!machine.goDriveFind("X"));   // not switched on
}

void tst_ZqMachine::percentManual()
{
    ZqMachine machine;
    machine.setPercentManual(0);
    QCOMPARE(machine.getPercentManual(), 0.01);
    machine.setPercentManual(500);
    QCOMPARE(machine.getPercentManual(), 100.0);
}

// A drive is bound only to axes the controller has: another index is
// skipped and reported. Before binding, what would be wrong is named: an
// axis the controller lacks, one another drive of the machine moves.
void tst_ZqMachine::axisBindings()
{
    ZqMachine machine;
    ZqDrive x("X", m.axes()), z("Z", m.axes());
    QVERIFY(machine.addDrive(&x));
    QVERIFY(machine.addDrive(&z));
    x.setIndexModuleAxisStr("0");
    QSignalSpy messages(&z, &ZqDrive::sendMessage);
    z.setIndexModuleAxisStr("9,abc,2,-1");
    QCOMPARE(z.getIndexModuleAxisStr(), QString("2"));
    QStringList reported;
    for (const QList<QVariant> &message : qAsConst(messages))
        reported << message.at(1).toString() + '/' + message.at(2).toString();
    QCOMPARE(reported, (QStringList{"Axis index is wrong.9/-1", "Axis index is wrong.abc/-1", "Axis index is wrong.-1/-1"}));
    QCOMPARE(z.bindingProblem("0"), QString("Axis 0 is moved by the drive X."));
    QCOMPARE(z.bindingProblem("6"), QString("The controller has no axis 6: its axes are 0 to 5."));
    QCOMPARE(z.bindingProblem("2,1,3"), QString());
    QCOMPARE(z.bindingProblem("1,2,3,4,5"), QString("A drive moves at most four axes."));
    x.setIndexModuleAxisStr(QString());
    z.setIndexModuleAxisStr(QString());
}

// "Z,XY,A": Z alone, then X and Y together, then A; then the machine leaves auto.
void tst_ZqMachine::homesGroupsInOrder()
{
    ZqMachine machine;
    machine.setReady(true);
    machine.setEnable(true);
    machine.setFindDrivePosStr("Z,XY,A");
    QList<ZqDrive *> drives;
    QStringList events;
    const QStringList names{"X", "Y", "Z", "A"};
    for (int i = 0; i < 4; ++i) {
        ZqDrive *d = new ZqDrive(names[i], m.axes());
        drives << d;
        m.setUp(d, QString::number(i), -60, 60);
        m.bindInput(m.axis(i), ZqAxis::AXIS_inORG, 2 + i, ZqIOPut::actInSdStop);
        QVERIFY(d->setLogicFindPos(ZqDrive::onlyMORG));
        d->setFindFeeds(30, 10, 0);
        d->setFindDistances(1, 1);
        QVERIFY(m.sensor(d, 2 + i, 0, -1000, -5 - 3 * i));
        QVERIFY(machine.addDrive(d));
        connect(d, &ZqDrive::finished, &machine, &ZqMachine::setFinished, Qt::QueuedConnection);
        connect(d, &ZqDrive::changedAuto, d, [d, &events](bool on) { events << (on ? "+" : "-") + d->getName(); });
    }
    ThreadSpy machineAuto(&machine, &ZqMachine::changedAuto);
    QVERIFY(machine.goDrivesFind());
    QTRY_VERIFY_WITH_TIMEOUT(!machine.isAuto() && machineAuto.count() >= 2, 30000);
    // Drop the resets' own reports of leaving auto mode before a find began.
    QStringList starts;
    for (const QString &e : qAsConst(events))
        if (e.startsWith('+') || starts.contains('+' + e.mid(1)))
            starts << e;
    starts.removeDuplicates();
    QCOMPARE(starts, (QStringList{"+Z", "-Z", "+X", "+Y", "-X", "-Y", "+A", "-A"}).mid(0, starts.size()));
    for (ZqDrive *d : qAsConst(drives))
        QVERIFY2(d->isFlag(DRF_TRUPOS), qPrintable(d->getName()));
    QTRY_VERIFY(!ZqDrive::isMotionDrives());
    for (ZqDrive *d : qAsConst(drives))
        d->setIndexModuleAxisStr(QString());
    qDeleteAll(drives);
    m.sim.control("sensor clear");
}

void tst_ZqMachine::manualMove()
{
    ZqMachine machine;
    machine.setEnable(true);
    ZqDrive *x = new ZqDrive("X", m.axes());
    m.setUp(x, "0");
    QVERIFY(machine.addDrive(x));
    QVERIFY(machine.goDriveManual("x", 1.5, 2));
    QCOMPARE(x->getPercentManual(), 100.0f);
    QTRY_VERIFY2(!x->isActiv() && !x->isMotion(), qPrintable(x->getStatus()));
    QCOMPARE(x->position(), 2.0);
    x->setIndexModuleAxisStr(QString());
    delete x;
}

// A step of a fine drive far from zero is taken as given, not rounded to
// single precision on its way to the drive.
void tst_ZqMachine::manualStepKeepsPrecision()
{
    ZqMachine machine;
    machine.setEnable(true);
    ZqDrive *x = new ZqDrive("X", m.axes());
    m.setUp(x, "0", -2000, 2000);
    QVERIFY(x->setDimension(ZqDriveDim::unitsPerSteps, 1, 100000));
    QVERIFY(machine.addDrive(x));
    QVERIFY(machine.goDriveManual("X", 1, 1234.56789));
    QVERIFY2(std::abs(x->nextPosition() - 1234.56789) < 0.5e-5, qPrintable(QString::number(x->nextPosition(), 'g', 12)));
    x->reset();
    QTRY_VERIFY2(!x->isActiv() && !x->isMotion(), qPrintable(x->getStatus()));
    x->setIndexModuleAxisStr(QString());
    delete x;
}

// init and what it creates belong to the machine thread; a queued report
// reaches the machine's slot in the machine object's own thread, a direct one
// in the machine thread; the thread's objects die in that thread.
void tst_ZqMachine::slotThreads()
{
    auto *machine = new ThreadMachine;
    QThread *machineThread = machine->getMachineThread();
    QVERIFY(machineThread != QThread::currentThread());
    machine->start();
    QTRY_VERIFY(machine->ranIn("setMessage"));
    QCOMPARE(machine->ranIn("init"), machineThread);
    QCOMPARE(machine->madeIn, machineThread);
    QCOMPARE(machine->thread(), QThread::currentThread());
    QCOMPARE(machine->ranIn("setMessage"), QThread::currentThread());
    QCOMPARE(machine->ranIn("setFinished"), machineThread);

    // The base's own queued finish after an automatic operation.
    machine->setReady(true);
    machine->setAuto();
    machine->resetAuto();
    QCOMPARE(machine->ranIn("setFinished"), machineThread);
    QTRY_COMPARE(machine->ranIn("setFinished"), QThread::currentThread());

    QThread *destroyedIn = nullptr;
    connect(machine->made, &QObject::destroyed, [&] { destroyedIn = QThread::currentThread(); });
    delete machine;
    QCOMPARE(destroyedIn, machineThread);
}

void tst_ZqMachine::stopsRightAfterStart()
{
    for (int i = 0; i < 20; ++i) {
        ZqMachine machine;
        machine.start();
    }
    ZqMachine neverStarted;
    QVERIFY(!neverStarted.isRunning());
    QVERIFY(neverStarted.getThreadContext());
}

// The script editor hides the object base's methods; behind them come the
// machine's own, and nothing that starts, stops or kills a thread.
void tst_ZqMachine::scriptSeesNoThreadControl()
{
    ZqMachine machine;
    const QMetaObject *mo = machine.metaObject();
    const int hidden = machine.property("hideMethodCount").toInt();
    QCOMPARE(hidden, QObject::staticMetaObject.methodCount());
    QCOMPARE(mo->method(hidden).methodSignature(), QByteArray("changedAuto(bool)"));
    for (const char *m : {"start()", "quit()", "terminate()", "exit(int)"})
        QCOMPARE(mo->indexOfMethod(m), -1);
}

QTEST_GUILESS_MAIN(tst_ZqMachine)
#include "tst_zqmachine.moc"
