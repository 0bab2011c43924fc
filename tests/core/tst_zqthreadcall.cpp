#include "zqthreadcall.h"

#include <QtTest>

#include <QThread>

#include <atomic>

// A call handed to the thread of a context object: done there with its
// result, or given up at the bound and then never run.
class tst_ZqThreadCall : public QObject
{
    Q_OBJECT

private slots:
    void sameThreadCallsThrough()
    {
        QObject context;
        QThread *ranIn = nullptr;
        const std::optional<int> result = ZqThreadCall::run(&context, [&] {
            ranIn = QThread::currentThread();
            return 7;
        }, 0);
        QCOMPARE(result, std::optional<int>(7));
        QCOMPARE(ranIn, QThread::currentThread());
    }

    // The caller waits while the context's thread runs its event loop.
    void runsInTheContextsThread()
    {
        QObject context;
        std::atomic<QThread *> ranIn{nullptr};
        std::optional<QString> result;
        bool voidDone = false;
        std::unique_ptr<QThread> caller(QThread::create([&] {
            result = ZqThreadCall::run(&context, [&] {
                ranIn = QThread::currentThread();
                return QStringLiteral("done");
            }, eventWaitMs);
            voidDone = ZqThreadCall::run(&context, [] {}, eventWaitMs);
        }));
        caller->start();
        QVERIFY(waitFor([&] { return caller->isFinished(); }));
        QCOMPARE(result, std::optional<QString>(QStringLiteral("done")));
        QVERIFY(voidDone);
        QCOMPARE(ranIn.load(), QThread::currentThread());
    }

    // The context's thread is held (it waits for the caller): the caller
    // gives up at the bound, and the call is dropped, not run afterwards.
    void heldThreadGivesUpAndDrops()
    {
        QObject context;
        std::atomic<bool> ran{false};
        std::optional<bool> result = true;
        std::unique_ptr<QThread> caller(QThread::create([&] {
            result = ZqThreadCall::run(&context, [&] { return ran = true; }, 100);
        }));
        caller->start();
        QVERIFY(caller->wait(eventWaitMs));
        QVERIFY(!result.has_value());
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(tst_ZqThreadCall)
#include "tst_zqthreadcall.moc"
