/*
 * Checks a 64-bit word of flags that is set, cleared, toggled and tested through masks. The table
 * cases fix what a test with several bits means, the next test follows one word through a series
 * of changes, and the last toggles bits from two threads at once.
 */
#include <QtTest>

#include "zqflags.h"

class tst_ZqFlags : public QObject
{
    Q_OBJECT
private slots:
    void get_data()
    {
        QTest::addColumn<qint64>("word");
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<bool>("set");
        // A mask without bits counts as set on any word, since no bit of it is missing.
        QTest::newRow("mask 0 on 0") << qint64(0) << qint64(0) << true;
        QTest::newRow("mask 0 on 7") << qint64(7) << qint64(0) << true;
        // 4 holds one of the two bits in 5, which is not enough: 4 & 5 is 4, not 5.
        QTest::newRow("5 on 4: not all") << qint64(4) << qint64(5) << false;
        QTest::newRow("5 on 7") << qint64(7) << qint64(5) << true;
        QTest::newRow("top bit") << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::min() << true;
        QTest::newRow("bit 40 only") << (qint64(1) << 40) << ((qint64(1) << 40) | 1) << false;
    }
    void get()
    {
        QFETCH(qint64, word);
        QFETCH(qint64, mask);
        QFETCH(bool, set);
        ZqFlags f;
        f.setFlags(word);
        QCOMPARE(f.get(mask), set);
    }

    void setClearToggle()
    {
        ZqFlags f;
        QCOMPARE(f.getFlags(), qint64(0));
        // 7 sets bits 1, 2 and 4, and clearing 3 takes away 1 and 2, which leaves 4.
        f.set(7, true);
        f.set(3, false);
        QCOMPARE(f.getFlags(), qint64(4));
        f.set(qint64(1) << 50, true);
        QVERIFY(f.get(qint64(1) << 50));
        const qint64 before = f.getFlags();
        f.tog(0x0F0F);
        QCOMPARE(f.getFlags(), before ^ 0x0F0F);
        f.tog(0x0F0F);
        QCOMPARE(f.getFlags(), before);
        f.reset();
        QCOMPARE(f.getFlags(), qint64(0));
    }

    // The controller's replies set bits in the machine thread while the GUI
    // thread's setters change others: no change is lost.
    void concurrentChangesKeepEveryBit()
    {
        ZqFlags f;
        f.setFlags(0x100);
        const auto toggle = [&f](qint64 bit) {
            // An even number of toggles brings a bit back to clear. A single lost one would leave
            // it set, and a stale write could also undo the other thread's bit.
            for (int i = 0; i < 200000; ++i)
                f.tog(bit);
        };
        QThread *other = QThread::create(toggle, qint64(0x02));
        other->start();
        toggle(0x04);
        // Both threads work on the local f, so the other has to end before the value is read and f
        // goes out of scope.
        other->wait();
        delete other;
        QCOMPARE(f.getFlags(), qint64(0x100));
    }
};

QTEST_GUILESS_MAIN(tst_ZqFlags)
#include "tst_zqflags.moc"
