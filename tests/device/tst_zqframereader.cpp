/*
 * Tests the frame reader that takes typed values off the front of a byte array: byte order,
 * refusal of reads past the end, and raw byte access. A failed read must change neither the
 * targets nor the position.
 */
#include <QtTest>

#include "zqframereader.h"

class tst_ZqFrameReader : public QObject
{
    Q_OBJECT
private slots:
    void readsLittleEndian()
    {
        // Low byte first: f401 is 0x01F4 = 500, feff is 0xFFFE = -2, and 0000c03f is 0x3FC00000,
        // the float 1.5.
        ZqFrameReader reader(QByteArray::fromHex("fe" "f401" "feff" "04030201" "0000c03f"));
        quint8 code = 0;
        quint16 u16 = 0;
        qint16 s16 = 0;
        quint32 u32 = 0;
        float real = 0;
        QVERIFY(reader.read(code, u16, s16, u32, real));
        QCOMPARE(code, quint8(0xFE));
        QCOMPARE(u16, quint16(500));
        QCOMPARE(s16, qint16(-2));
        QCOMPARE(u32, quint32(0x01020304));
        QCOMPARE(real, 1.5f);
        QCOMPARE(reader.remaining(), 0);
    }

    void shortFrameReadsNothing()
    {
        ZqFrameReader reader(QByteArray::fromHex("ff07"));
        quint8 code = 1, error = 2, index = 3;
        QVERIFY(!reader.read(code, error, index));
        QCOMPARE(code, quint8(1));   // all or nothing
        QCOMPARE(reader.remaining(), 2);
        // The refused three-byte read consumed nothing, so both bytes are still there for this
        // one.
        QVERIFY(reader.read(code, error));
        QVERIFY(!reader.read(index));
        QCOMPARE(index, quint8(3));
    }

    void bytes_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("ok");
        QTest::newRow("all") << 3 << true;
        QTest::newRow("none") << 0 << true;
        QTest::newRow("past the end") << 4 << false;
        QTest::newRow("negative") << -1 << false;
    }
    void bytes()
    {
        QFETCH(int, count);
        QFETCH(bool, ok);
        ZqFrameReader reader(QByteArray::fromHex("010203"));
        // The one-byte filler shows whether the target was touched: a refused count leaves size 1,
        // while a successful read of 0 bytes empties it.
        QByteArray bytes("x");
        QCOMPARE(reader.readBytes(count, bytes), ok);
        QCOMPARE(bytes.size(), ok ? count : 1);
        ZqFrameReader skipper(QByteArray::fromHex("010203"));
        QCOMPARE(skipper.skip(count), ok);
    }
};

QTEST_GUILESS_MAIN(tst_ZqFrameReader)
#include "tst_zqframereader.moc"
