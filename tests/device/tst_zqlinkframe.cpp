/*
 * Pins the byte layout of link frames with literal hex: numbers packed little-endian into a
 * command, a leading length byte that counts itself, and received bytes cut back into payloads.
 * The table-driven tests take their rows from the matching _data slot. cut() and takePacket() both
 * consume the buffer passed to them, so the tests check what is left in it as well as what is
 * returned.
 */
#include <QtTest>

#include "zqlinkframe.h"

namespace {
// Builds a filler frame whose total size is length, which has to be 1 to 255 because the size goes
// into the first byte and counts that byte too.
QByteArray frameOf(int length)
{
    QByteArray frame(length, '\x07');
    frame[0] = char(length);
    return frame;
}
}

class tst_ZqLinkFrame : public QObject
{
    Q_OBJECT
private slots:
    void commandEncoding_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("code only") << ZqLinkFrame::command(6) << QByteArray::fromHex("06");
        // 500 is 0x01F4 and travels as f4 01, 50 as 32 00. The argument types set the widths,
        // hence the casts.
        QTest::newRow("two int16") << ZqLinkFrame::command(1, qint16(500), qint16(50))
                                   << QByteArray::fromHex("01f4013200");
        QTest::newRow("negative int16") << ZqLinkFrame::command(1, qint16(-2)) << QByteArray::fromHex("01feff");
        QTest::newRow("uint32") << ZqLinkFrame::command(9, quint32(0x01020304)) << QByteArray::fromHex("0904030201");
        QTest::newRow("float") << ZqLinkFrame::command(2, quint8(3), 1.5f) << QByteArray::fromHex("02030000c03f");
        // -2.0 is 0xC0000000 as a 32-bit float, so four bytes follow the code where a double would
        // take eight.
        QTest::newRow("double goes as float") << ZqLinkFrame::command(2, -2.0) << QByteArray::fromHex("02000000c0");
    }
    void commandEncoding()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, bytes);
        QCOMPARE(command.toHex(), bytes.toHex());
    }

    void lengthByte_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("frame");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("two") << 2 << 3;
        QTest::newRow("largest") << 254 << 255;
        QTest::newRow("one too many") << 255 << 0;   // would wrap the length byte
        QTest::newRow("far too many") << 1000 << 0;
    }
    void lengthByte()
    {
        QFETCH(int, size);
        QFETCH(int, frame);
        const QByteArray out = ZqLinkFrame::frame(QByteArray(size, '\x05'));
        QCOMPARE(out.size(), frame);
        if (frame)
            QCOMPARE(quint8(out.at(0)), quint8(frame));
    }

    void cut_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<QByteArray>("rest");
        QTest::newRow("one") << QByteArray::fromHex("030006") << QList<QByteArray>{QByteArray::fromHex("0006")}
                             << QByteArray();
        // 03 00 06 and 04 00 67 03 are whole; 05 promises five bytes and two have come, so both
        // stay in the buffer for the next call.
        QTest::newRow("two and a half") << QByteArray::fromHex("03000604006703" "0500")
                                        << QList<QByteArray>{QByteArray::fromHex("0006"), QByteArray::fromHex("006703")}
                                        << QByteArray::fromHex("0500");
        QTest::newRow("incomplete") << QByteArray::fromHex("0300") << QList<QByteArray>{}
                                    << QByteArray::fromHex("0300");
        // No next frame can be located after a length of 0, so the well-formed 03 00 06 behind it
        // goes too.
        QTest::newRow("zero length drops all") << QByteArray::fromHex("030006" "00" "030006")
                                               << QList<QByteArray>{QByteArray::fromHex("0006")} << QByteArray();
        // Length 1 is a frame without payload: cutting steps over that one byte and adds no empty
        // entry to the result.
        QTest::newRow("length one skipped") << QByteArray::fromHex("01" "030009")
                                            << QList<QByteArray>{QByteArray::fromHex("0009")} << QByteArray();
        // 0xFF is negative in a signed char, so this row fails if the length is not read as
        // unsigned.
        QTest::newRow("255 long") << frameOf(255) << QList<QByteArray>{frameOf(255).mid(1)} << QByteArray();
    }
    void cut()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QByteArray, rest);
        QByteArray buffer = input;
        QCOMPARE(ZqLinkFrame::cut(buffer).toList(), frames);
        QCOMPARE(buffer.toHex(), rest.toHex());
    }

    void cutInPieces()
    {
        QByteArray buffer = QByteArray::fromHex("0300");
        QVERIFY(ZqLinkFrame::cut(buffer).isEmpty());
        buffer.append('\x06');
        QCOMPARE(ZqLinkFrame::cut(buffer).toList(), QList<QByteArray>{QByteArray::fromHex("0006")});
        QVERIFY(buffer.isEmpty());
    }

    void packet_data()
    {
        QTest::addColumn<QList<int>>("frames");
        QTest::addColumn<int>("taken");
        QTest::newRow("255 bytes in one") << QList<int>{200, 55} << 255;
        // All 256 bytes are too many for one packet, so it ends at the frame boundary at 200 + 54;
        // the 255 bytes above went out undivided.
        QTest::newRow("256 bytes split at 254") << QList<int>{200, 54, 2} << 254;
        QTest::newRow("200 then 60") << QList<int>{200, 60} << 200;
        QTest::newRow("first always goes") << QList<int>{255, 3} << 255;
        QTest::newRow("small frames fill 254") << QList<int>{100, 100, 50, 4, 3} << 254;
    }
    void packet()
    {
        QFETCH(QList<int>, frames);
        QFETCH(int, taken);
        QByteArray output;
        for (int length : frames)
            output += frameOf(length);
        const int total = output.size();
        const QByteArray packet = ZqLinkFrame::takePacket(output);
        QCOMPARE(packet.size(), taken);
        QCOMPARE(output.size(), total - taken);
        QByteArray whole = packet;
        QCOMPARE(ZqLinkFrame::cut(whole).size() > 0, true);
        QVERIFY(whole.isEmpty());   // only whole frames travel
    }
};

QTEST_GUILESS_MAIN(tst_ZqLinkFrame)
#include "tst_zqlinkframe.moc"
