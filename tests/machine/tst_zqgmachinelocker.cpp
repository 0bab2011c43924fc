#include <QtTest>

#include "zqgmachinelocker.h"

// The machine's locks: a signal asked for under one waits for the last to be
// released, in the order asked; one asked with no lock held is not held back.
class tst_ZqGMachineLocker : public QObject
{
    Q_OBJECT
private slots:
    void signalWaitsForTheOutermostRelease()
    {
        QMutex outer, inner;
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
        QMutex m;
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
        done.release();
        QVERIFY(t->wait(5000));
        delete t;
    }
};

QTEST_MAIN(tst_ZqGMachineLocker)
#include "tst_zqgmachinelocker.moc"
