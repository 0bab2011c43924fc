/*
 * Checks an index that finds the line holding a byte, and the bytes of a line, in large files
 * while using about two bytes a line. Lines are appended in order by their end offsets, a line
 * starting where the one before ended, and are then looked up in both directions. The data aims at
 * the limits of 16-bit steps and 32-bit offsets.
 */
#include <QtTest>

#include "zqlineindex.h"

class tst_ZqLineIndex : public QObject
{
    Q_OBJECT
private slots:
    // Lines given by their lengths from a first offset; every start and end
    // must read back, and every line be found from its bytes, across blocks
    // of 64 lines and lines too long for a step.
    void offsetsReadBack_data()
    {
        QTest::addColumn<qint64>("first");
        QTest::addColumn<QVector<qint64>>("lengths");
        QTest::newRow("one empty line") << qint64(0) << QVector<qint64>{0};
        QTest::newRow("short lines") << qint64(0) << QVector<qint64>{6, 6, 0};
        QVector<qint64> many(200, 25);
        QTest::newRow("several blocks") << qint64(0) << many;
        QVector<qint64> longInBlock(150, 20);
        // Above 65535, the most that 16 bits hold, and in the middle of a block, so the lines
        // after it must still be found.
        longInBlock[3] = 70000;
        QTest::newRow("long line within a block") << qint64(0) << longInBlock;
        QVector<qint64> longFirst(150, 20);
        longFirst[64] = 100000;
        longFirst[65] = 65535;
        QTest::newRow("long line first in its block") << qint64(0) << longFirst;
        // No line is long here, but 64 * 2000 = 128000 bytes exceed 16 bits within one block.
        QVector<qint64> wideThenNarrow(300, 30);
        for (int i = 64; i < 128; ++i)
            wideThenNarrow[i] = 2000;
        QTest::newRow("a block spanning more than 64 KiB") << qint64(0) << wideThenNarrow;
        QTest::newRow("beyond 4 GiB") << qint64(5000000000) << QVector<qint64>(130, 40);
    }
    void offsetsReadBack()
    {
        QFETCH(qint64, first);
        QFETCH(QVector<qint64>, lengths);
        ZqLineIndex index;
        QVector<qint64> ends;
        qint64 end = first;
        for (qint64 length : lengths) {
            end += length;
            ends << end;
            index.append(end);
        }
        QCOMPARE(index.size(), ends.size());
        for (int i = 0; i < ends.size(); ++i) {
            QCOMPARE(index.endOffset(i), ends[i]);
            QCOMPARE(index.startOffset(i), i ? ends[i - 1] : 0);
            // An empty line holds no byte, so no lookup can return it.
            if (lengths[i] > 0) {
                QCOMPARE(index.lineAt(ends[i] - lengths[i]), i);
                QCOMPARE(index.lineAt(ends[i] - 1), i);
            }
        }
        // The offset just past the last byte gives size(), not the last line.
        QCOMPARE(index.lineAt(end), index.size());
    }

    // The index of a large program stays near two bytes a line.
    void aLineCostsAboutTwoBytes()
    {
        ZqLineIndex index;
        for (int i = 1; i <= 100000; ++i)
            index.append(qint64(i) * 30);
        // Two bytes a line leave 20000 for the 1563 blocks, about 12 each.
        QVERIFY2(index.bytes() <= 100000 * 2.2, qPrintable(QString::number(index.bytes())));
        QCOMPARE(index.endOffset(99999), qint64(3000000));
    }

    void copiesShareAndClearResets()
    {
        ZqLineIndex index;
        index.append(10);
        const ZqLineIndex copy = index;
        // Clearing must leave the copy intact, even if both share their data.
        index.clear();
        QVERIFY(index.isEmpty());
        QCOMPARE(copy.size(), 1);
        QCOMPARE(copy.endOffset(0), qint64(10));
    }
};

QTEST_GUILESS_MAIN(tst_ZqLineIndex)
#include "tst_zqlineindex.moc"
