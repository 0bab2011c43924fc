#include <QtTest>

#include "zqgmachine.h"
#include "zqgmachinelocker.h"
#include "zqpaths.h"

// A debug build stops at the reports the tests below make.
#ifdef QT_NO_DEBUG
#define SKIP_WHERE_REPORTS_STOP()
#else
#define SKIP_WHERE_REPORTS_STOP() QSKIP("a debug build stops at the report")
#endif

namespace {
// Counts the critical messages logged while it lives.
class CriticalCount
{
public:
    CriticalCount() { previous = qInstallMessageHandler(handler); }
    ~CriticalCount() { qInstallMessageHandler(previous); }
    static inline std::atomic<int> count{0};

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &)
    {
        if (type == QtCriticalMsg)
            ++count;
    }
    QtMessageHandler previous;
};
} // namespace

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void told(int n);
};

// The machine's locks: a signal asked for under one waits for the last to be
// released, in the order asked; one asked with no lock held is not held back.
// A signal emitted or a lock taken out of order while one is held is reported.
class tst_ZqGMachineLocker : public QObject
{
    Q_OBJECT
private slots:
    void signalWaitsForTheOutermostRelease()
    {
        ZqRankedMutex outer(ZqLockRank::Traj), inner(ZqLockRank::List);
        QStringList told;
        ZqGMachineLocker::whenReleased([&] { told << "free"; });
        QCOMPARE(told, QStringList{"free"});
        {
            ZqGMachineLocker a(&outer);
            ZqGMachineLocker::whenReleased([&] { told << "first"; });
            {
                ZqGMachineLocker b(&inner);
                ZqGMachineLocker::whenReleased([&] {
                    // A receiver that takes a lock again and asks anew.
                    ZqGMachineLocker again(&inner);
                    ZqGMachineLocker::whenReleased([&] { told << "asked by a receiver"; });
                    told << "second";
                });
                QVERIFY(!ZqGMachineLocker::noneHeld());
            }
            QCOMPARE(told, QStringList{"free"});
        }
        QCOMPARE(told, (QStringList{"free", "first", "second", "asked by a receiver"}));
        QVERIFY(ZqGMachineLocker::noneHeld());
        // The locks are free again.
        QVERIFY(outer.tryLock());
        outer.unlock();
        QVERIFY(inner.tryLock());
        inner.unlock();
    }

    // Each thread holds its own: another thread's lock holds nothing back here.
    void otherThreadsLocksDoNotHold()
    {
        ZqRankedMutex m(ZqLockRank::Traj);
        QSemaphore held(0), done(0);
        QThread *t = QThread::create([&] {
            ZqGMachineLocker lock(&m);
            held.release();
            done.tryAcquire(1, 5000);
        });
        t->start();
        QVERIFY(held.tryAcquire(1, 5000));
        bool told = false;
        ZqGMachineLocker::whenReleased([&] { told = true; });
        QVERIFY(told);
        Emitter e;
        ZqGMachineLocker::watchSignals(&e);
        CriticalCount critical;
        critical.count = 0;
        emit e.told(1);
        QCOMPARE(critical.count.load(), 0);
        done.release();
        QVERIFY(t->wait(5000));
        delete t;
    }

    void order_data()
    {
        QTest::addColumn<int>("outer");
        QTest::addColumn<int>("inner");
        QTest::addColumn<bool>("reported");
        QTest::newRow("list inside traj") << int(ZqLockRank::Traj) << int(ZqLockRank::List) << false;
        QTest::newRow("probe inside auto") << int(ZqLockRank::Auto) << int(ZqLockRank::Probe) << false;
        QTest::newRow("traj inside list") << int(ZqLockRank::List) << int(ZqLockRank::Traj) << true;
        QTest::newRow("auto inside probe") << int(ZqLockRank::Probe) << int(ZqLockRank::Auto) << true;
        QTest::newRow("traj inside traj") << int(ZqLockRank::Traj) << int(ZqLockRank::Traj) << true;
    }

    void order()
    {
        QFETCH(int, outer);
        QFETCH(int, inner);
        QFETCH(bool, reported);
        SKIP_WHERE_REPORTS_STOP();
        ZqRankedMutex a{ZqLockRank(outer)}, b{ZqLockRank(inner)};
        CriticalCount critical;
        critical.count = 0;
        {
            ZqGMachineLocker first(&a);
            ZqGMachineLocker second(&b);
        }
        QCOMPARE(critical.count.load() > 0, reported);
        // The rank held before is back once the inner lock is released.
        critical.count = 0;
        {
            ZqGMachineLocker first(&a);
            { ZqGMachineLocker second(&b); }
            ZqRankedMutex last(ZqLockRank::Rest);
            ZqGMachineLocker third(&last);
        }
        QCOMPARE(critical.count.load() > 0, reported);
    }

    // Whichever file emits it, a watched signal under a lock is reported, and
    // only then; so are the machine's own.
    void signalUnderLockReported()
    {
        SKIP_WHERE_REPORTS_STOP();
        Emitter e;
        ZqGMachineLocker::watchSignals(&e);
        QSignalSpy spy(&e, &Emitter::told);
        ZqRankedMutex m(ZqLockRank::Traj);
        CriticalCount critical;
        critical.count = 0;
        emit e.told(1);
        QCOMPARE(critical.count.load(), 0);
        {
            ZqGMachineLocker lock(&m);
            emit e.told(2);
        }
        QCOMPARE(critical.count.load(), 1);
        QCOMPARE(spy.count(), 2);

        QTemporaryDir dir;
        ZqPaths::setProgramDir(dir.path());
        ZqGMachine machine(nullptr, nullptr, nullptr);
        critical.count = 0;
        emit machine.noActiv();
        QCOMPARE(critical.count.load(), 0);
        {
            ZqGMachineLocker lock(&m);
            emit machine.noActiv();
        }
        QCOMPARE(critical.count.load(), 1);
    }
};

QTEST_MAIN(tst_ZqGMachineLocker)
#include "tst_zqgmachinelocker.moc"
