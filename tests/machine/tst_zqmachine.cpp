#include "machinesim.h"
#include "zqdrive.h"
#include "zqmachine.h"

#include <QtTest>

class tst_ZqMachine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void driveList();
    void percentManual();
    void homesGroupsInOrder();
    void manualMove();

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
    QSignalSpy machineAuto(&machine, &ZqMachine::changedAuto);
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
    QTRY_VERIFY_WITH_TIMEOUT(!ZqDrive::isMotionDrives(), 10000);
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
    QTRY_VERIFY2_WITH_TIMEOUT(!x->isActiv() && !x->isMotion(), qPrintable(x->getStatus()), 10000);
    QCOMPARE(x->position(), 2.0);
    x->setIndexModuleAxisStr(QString());
    delete x;
}

QTEST_GUILESS_MAIN(tst_ZqMachine)
#include "tst_zqmachine.moc"
