/*
 * Sends commands through one serial port of a captured module and takes received bytes out of its
 * buffer as text, integers and reals. Every test or data row builds its own Port, so buffer and
 * baud rate start fresh. Received data enters through setReciveData, and a successful take removes
 * its bytes from the front while a failed one leaves them all. Integers are read big-endian, but
 * floats and doubles little-endian.
 */
#include <QtTest>

#include "framecapture.h"
#include "zqmoduleuart.h"

// One serial port: its commands byte for byte and its receive buffer.
class tst_ZqUART : public QObject
{
    Q_OBJECT
private:
    // Members are initialized in the order of their declaration: `device` has to come before
    // `module`, whose initializer takes its address.
    struct Port
    {
        FrameCapture device;
        ZqModuleUART *module = new ZqModuleUART(&device);
        ZqUART *port;
        // The index must be below the count. Port 2 of 3 makes the index byte 02 stand out in the
        // frames.
        Port(int count = 3, int index = 2)
        {
            module->Init(count);
            port = module->getUART(index);
            device.take();
        }
        void fill(const QByteArray &bytes)
        {
            // Clearing first makes the buffer hold exactly `bytes`, whatever an earlier take left.
            // A failed QVERIFY here marks the test as failed but returns only from fill().
            port->clearReciveData();
            QVERIFY(port->setReciveData(bytes));
        }
    };

private slots:
    void commands()
    {
        Port p;
        QVERIFY(p.port->setEnable(true));
        QVERIFY(p.port->setDelayFrame(0x1234));
        // A baud rate of 0 is refused without a frame, and the 9600 from before stays.
        QVERIFY(!p.port->setBaudrate(0));
        QCOMPARE(p.port->getBaudrate(), 9600u);
        QVERIFY(p.port->setBaudrate(115200));
        QVERIFY(p.port->sendGetData());
        QVERIFY(p.port->transmitData("AB"));
        // take() shows these frames from the command byte on. 0x1234 goes out low byte first as 34
        // 12, and 115200, which is 0x0001c200, as 00 c2 01 00.
        QCOMPARE(p.device.take(), (QStringList{"03 02 01", "04 02 34 12", "80 00 02 00 c2 01 00",
                                               "81 02 00", "01 02 41 42"}));
        QCOMPARE(p.port->getBaudrate(), 115200u);
        QCOMPARE(p.port->getDelayFrame(), quint16(0x1234));
    }

    // Data longer than one frame goes out as several frames, in order.
    void transmitSplitsIntoFrames_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("frames");
        QTest::newRow("one frame full") << 251 << QList<int>{251};
        QTest::newRow("one byte over") << 252 << QList<int>{251, 1};
        // A frame carries at most 251 data bytes after its three leading bytes: 600 = 251 + 251 +
        // 98.
        QTest::newRow("three frames") << 600 << QList<int>{251, 251, 98};
    }
    void transmitSplitsIntoFrames()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, frames);
        Port p;
        QByteArray data;
        for (int i = 0; i < size; ++i)
            data.append(char(i));
        // The test bytes repeat after 256, not after 251, so the three frames of the longest case
        // start with 00, fb and f6. Frames in the wrong order would not join to the same data.
        QVERIFY(p.port->transmitData(data));
        QCOMPARE(p.device.sent.size(), frames.size());
        QByteArray joined;
        for (int i = 0; i < frames.size(); ++i) {
            const QByteArray &sent = p.device.sent.at(i);
            // Each frame repeats the module byte 0e, the command 01 and the port 02, so it can be
            // understood without the one before.
            QCOMPARE(sent.left(3), QByteArray::fromHex("0e0102"));
            QCOMPARE(sent.size() - 3, frames.at(i));
            joined += sent.mid(3);
        }
        QCOMPARE(joined, data);
    }

    void bufferHoldsAtMost999Bytes()
    {
        Port p;
        QSignalSpy messages(p.module, &ZqElement::sendMessage);
        QVERIFY(p.port->setReciveData(QByteArray(990, 'x')));
        // 990 + 9 = 999 just fits and raises no message.
        QVERIFY(p.port->setReciveData(QByteArray(9, 'y')));
        QVERIFY(messages.isEmpty());
        p.port->clearReciveData();
        QVERIFY(p.port->setReciveData(QByteArray(990, 'x')));
        // 990 + 10 = 1000 is one too many. The new block is refused whole, not cut to the 9 bytes
        // that would fit, and the 990 older bytes stay.
        QVERIFY(!p.port->setReciveData(QByteArray(10, 'y')));
        QCOMPARE(p.port->takeReciveData(), QByteArray(990, 'x'));
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.at(0).at(2).toInt(), 0);
        const QString text = messages.at(0).at(1).toString();
        QVERIFY2(text.contains("10 received bytes lost") && text.contains("990 bytes kept"),
                 qPrintable(text));
        QVERIFY(p.port->isEmptyReciveData());
    }

    void takeText_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("len");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("left");
        QTest::newRow("first three") << QByteArray("ABCDEF") << 3 << "ABC" << QByteArray("DEF");
        QTest::newRow("exactly all") << QByteArray("ABCDEF") << 6 << "ABCDEF" << QByteArray();
        QTest::newRow("zero takes all") << QByteArray("ABCDEF") << 0 << "ABCDEF" << QByteArray();
        QTest::newRow("minus one takes all") << QByteArray("ABCDEF") << -1 << "ABCDEF" << QByteArray();
        // The size 5 is given because the constructor would otherwise stop at the zero byte. The
        // text ends there too, but all five bytes leave the buffer, CD included.
        QTest::newRow("up to zero byte") << QByteArray("AB\0CD", 5) << -1 << "AB" << QByteArray();
        QTest::newRow("utf-8") << QByteArray("\xc3\xa4x") << -1 << QString::fromUtf8("\xc3\xa4x")
                               << QByteArray();
    }
    void takeText()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(int, len);
        QFETCH(QString, text);
        QFETCH(QByteArray, left);
        Port p;
        p.fill(buffer);
        QCOMPARE(p.port->getReciveStr(len), text);
        QCOMPARE(p.port->takeReciveData(), left);
    }

    void emptyBufferGivesNullText()
    {
        Port p;
        // isNull() is stricter than isEmpty(): a text that is empty but not null would fail.
        QVERIFY(p.port->getReciveStr(-1).isNull());
    }

    void takeIntegers_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint32>("signedValue");
        QTest::addColumn<quint32>("unsignedValue");
        QTest::addColumn<int>("left");
        // High byte first: 01 02 is 1 * 256 + 2 = 258. The next row reads fffe as -2 signed and
        // 65534 unsigned, so the sign comes from the width taken, not from 32 bits.
        QTest::newRow("big-endian 2") << QByteArray::fromHex("0102") << 2 << true << 258 << 258u << 0;
        QTest::newRow("negative 2") << QByteArray::fromHex("fffe") << 2 << true << -2 << 65534u << 0;
        QTest::newRow("negative 1") << QByteArray::fromHex("ff01") << 1 << true << -1 << 255u << 1;
        QTest::newRow("all bits 4") << QByteArray::fromHex("ffffffff") << 4 << true << -1
                                    << 4294967295u << 0;
        // A width of 3 removes its bytes and reports success with the value 0; a width of 0
        // succeeds and removes nothing. Only too few bytes or a width above 4 report failure, and
        // both leave the buffer whole.
        QTest::newRow("three bytes") << QByteArray::fromHex("010203") << 3 << true << 0 << 0u << 0;
        QTest::newRow("zero bytes") << QByteArray::fromHex("01") << 0 << true << 0 << 0u << 1;
        QTest::newRow("too few") << QByteArray::fromHex("010203") << 4 << false << 0 << 0u << 3;
        QTest::newRow("too wide") << QByteArray::fromHex("0102030405") << 5 << false << 0 << 0u << 5;
    }
    void takeIntegers()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(int, n);
        QFETCH(bool, ok);
        QFETCH(qint32, signedValue);
        QFETCH(quint32, unsignedValue);
        QFETCH(int, left);
        Port p;
        // Starts as the opposite of what is expected, so the check fails if the call never writes
        // the flag.
        bool done = !ok;
        p.fill(buffer);
        QCOMPARE(p.port->getReciveBytes(n, &done), signedValue);
        QCOMPARE(done, ok);
        QCOMPARE(p.port->takeReciveData().size(), left);
        done = !ok;
        // The signed read has already taken its bytes, so the unsigned one needs the buffer filled
        // again.
        p.fill(buffer);
        QCOMPARE(p.port->getReciveUBytes(n, &done), unsignedValue);
        QCOMPARE(done, ok);
        QCOMPARE(p.port->takeReciveData().size(), left);
    }

    void takeReals()
    {
        Port p;
        bool ok = false;
        p.fill(QByteArray::fromHex("0000803f"));
        QCOMPARE(p.port->getReciveFloat(&ok), 1.0f);
        QVERIFY(ok);
        p.fill(QByteArray::fromHex("000000000000f8bf"));
        QCOMPARE(p.port->getReciveDouble(&ok), -1.5);
        QVERIFY(ok);
        QVERIFY(p.port->isEmptyReciveData());
        // Too few bytes: 0, and the buffer stays as it was.
        p.fill(QByteArray::fromHex("000080"));
        QCOMPARE(p.port->getReciveFloat(&ok), 0.0f);
        QVERIFY(!ok);
        // Added to the three bytes kept, this gives 00 00 80 3f 00 00: six bytes, too few for a
        // double. The float then takes the first four as 1.0 and leaves two. The flag pointer may
        // be null.
        p.port->setReciveData(QByteArray::fromHex("3f0000"));
        QCOMPARE(p.port->getReciveDouble(&ok), 0.0);
        QVERIFY(!ok);
        QCOMPARE(p.port->getReciveFloat(nullptr), 1.0f);
        QCOMPARE(p.port->takeReciveData(), QByteArray::fromHex("0000"));
    }

    void dataRecordSetsBaudrate()
    {
        Port p;
        QSignalSpy changed(p.port, &ZqUART::changed);
        QByteArray record = QByteArray::fromHex("0000c20100");
        QDataStream stream(record);
        // QDataStream reads big-endian by default. The four bytes after the first are 115200 low
        // byte first; read the other way they would give 12714240.
        stream.setByteOrder(QDataStream::LittleEndian);
        p.port->setData(stream);
        QCOMPARE(p.port->getBaudrate(), 115200u);
        QCOMPARE(changed.size(), 1);
        // The signal carries the index of the port, not the new baud rate.
        QCOMPARE(changed.at(0).at(0).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_ZqUART)
#include "tst_zquart.moc"
