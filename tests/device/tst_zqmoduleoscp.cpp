/*
 * Drives ZqModuleOscp with hand-written controller replies and compares the frames it sends, the
 * signals it raises and the state of its channel objects. Replies go in through readCommand(),
 * requests come out of take(), which also empties the capture, so a check sees just what was sent
 * since the last take(). Cases that need a sized module build a Scope, because the first size
 * reply fixes the channel count for good. The last case swaps the capture for a simulated
 * controller, where samples arrive through the event loop and have to be waited for.
 */
#include <QtTest>

#include "framecapture.h"
#include "configroundtrip.h"
#include "simdevice.h"
#include "zqmoduleoscp.h"

class tst_ZqModuleOscp : public QObject
{
    Q_OBJECT
private:
    // A ready module with `channels` channels.
    struct Scope
    {
        // Must stay above the module: members are constructed in the order declared, and the
        // module's initializer already sends frames into this capture.
        FrameCapture device;
        ZqModuleOscp *module = new ZqModuleOscp(&device);
        explicit Scope(int channels)
        {
            // Plays the controller's size reply, so Scope(4) feeds fe 04. The take() after it
            // drops the frames sent at construction and at ready, which would otherwise lead every
            // comparison in the tests.
            module->readCommand(QByteArray(1, char(0xfe)) + char(channels));
            device.take();
        }
    };

private slots:
    // Before any size reply the module has one channel with an empty source, item 255, and asking
    // for a channel past the end gives null. Init() refuses both 0 and the count it already has,
    // and sends nothing.
    void freshModule()
    {
        FrameCapture device;
        auto *module = new ZqModuleOscp(&device);
        QCOMPARE(module->getCount(), 1);
        QCOMPARE(int(module->getOscp(0)->kind), int(ZqElement::typeEEmpty));
        QCOMPARE(module->getOscp(0)->item, quint8(255));
        QVERIFY(!module->getOscp(1));
        QCOMPARE(device.take(), (QStringList{"04", "01 00"}));
        QVERIFY(!module->Init(0));
        QVERIFY(!module->Init(1));
        QVERIFY(device.take().isEmpty());
    }

    // Becoming ready repeats the two frames of the constructor, hence the take() before the reply.
    // A later size reply is ignored: fe 02 leaves four channels standing.
    void sizedOnceByTheController()
    {
        FrameCapture device;
        auto *module = new ZqModuleOscp(&device);
        device.take();
        module->readCommand(QByteArray::fromHex("fe04"));
        QVERIFY(module->isReady());
        QCOMPARE(module->getCount(), 4);
        QCOMPARE(module->getOscp(3)->channel, quint8(3));
        QCOMPARE(device.take(), (QStringList{"04", "01 00"}));
        module->readCommand(QByteArray::fromHex("fe02"));
        QCOMPARE(module->getCount(), 4);
    }

    // A source frame is 02, channel, kind, index, item: input 5, item 0 on channel 0 gives 02 00
    // 01 05 00. Channel 3 does not exist here, so that call fails and leaves no frame. backup()
    // resends the source last set, but not the run command.
    void commands()
    {
        Scope s(1);
        QVERIFY(s.module->setRun(true));
        QVERIFY(s.module->setSourceChannel(0, ZqElement::typeEInput, 5, 0));
        QVERIFY(!s.module->setSourceChannel(3, ZqElement::typeEInput, 5, 0));
        s.module->update();
        QCOMPARE(s.device.take(), (QStringList{"01 01", "02 00 01 05 00", "04"}));
        QCOMPARE(s.module->getOscp(0)->index, quint8(5));
        s.module->setSourceChannel(0, ZqElement::typeEAxis, 2, 7);
        s.device.take();
        s.module->backup();
        QCOMPARE(s.device.take(), QStringList{"02 00 06 02 07"});
    }

    // After the command byte 05 the reply is read as pairs of kind and item: 01 00, 01 01 and 06
    // 00 make three sources, and the single 07 left over is dropped.
    void sourceList()
    {
        Scope s(1);
        QSignalSpy sources(s.module, &ZqModuleOscp::changedSource);
        QSignalSpy values(s.module, &ZqModuleOscp::changedValues);
        s.module->readCommand(QByteArray::fromHex("0501000101060007"));   // odd byte ignored
        QCOMPARE(values.size(), 0);
        QCOMPARE(sources.size(), 1);
        const auto list = sources.at(0).at(0).value<QList<ZqSrcChOscp>>();
        QCOMPARE(list.size(), 3);
        QCOMPARE(int(list.at(2).kind), 6);
        QCOMPARE(list.at(1).item, quint8(1));
        QCOMPARE(s.module->getSources().size(), 3);
    }

    // A reply is 04, a four-byte little-endian stamp in microseconds, then a type byte and value
    // per channel. In the first row 40 42 0f 00 is 1000000, so 1.0 s, then type 1 gives 127 and
    // type 2 reads ff as -1. Decoding ends at the first value that is missing or cut off, and the
    // values before it still go out.
    void sample_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<double>("time");
        QTest::addColumn<QList<double>>("expected");
        auto row = [](const char *name, int channels, const char *hex, double time,
                      QList<double> expected) {
            // fromHex() skips the spaces, so the rows can group bytes freely.
            QTest::newRow(name) << channels << QByteArray::fromHex(hex) << time << expected;
        };
        row("u8 and i8", 2, "0440420f0001 7f 02ff", 1.0, {127, -1});
        row("u16", 1, "0400000000 03feff", 0, {65534});
        row("i16", 1, "0400000000 04feff", 0, {-2});
        row("u32", 1, "0400000000 05ffffffff", 0, {4294967295.0});
        row("i32", 1, "0400000000 06ffffffff", 0, {-1});
        row("float", 1, "0400000000 070000c0bf", 0, {-1.5});
        row("type 8 is a float in four bytes", 2, "0400000000 080000803f 0105", 0, {1, 5});
        row("i64", 1, "0400000000 09feffffffffffffff", 0, {-2});
        row("type 0 carries no value", 2, "0400000000 00 0109", 0, {0, 9});
        row("unsigned stamp", 1, "04ffffffff 0101", 4294.967295, {1});
        row("runs short", 3, "0400000000 0101 0201", 0, {1, 1});
        row("value cut off", 2, "0400000000 0101 05ffff", 0, {1});
        row("extra values ignored", 1, "0400000000 0101 0102", 0, {1});
        row("no values", 2, "0410270000", 0.01, {});
    }
    void sample()
    {
        QFETCH(int, channels);
        QFETCH(QByteArray, reply);
        QFETCH(double, time);
        QFETCH(QList<double>, expected);
        Scope s(channels);
        QSignalSpy values(s.module, &ZqModuleOscp::changedValues);
        s.module->readCommand(reply);
        QCOMPARE(values.size(), 1);
        QCOMPARE(values.at(0).at(0).toDouble(), time);
        QCOMPARE(values.at(0).at(1).value<QList<double>>(), expected);
        // Runs over the expected values, not the channels: a channel the reply did not reach is
        // left unchecked.
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(s.module->getOscp(i)->value, expected.at(i));
    }

    // The first reply stores 3 and 4. In the second, type 0a takes no bytes, so channel 0 repeats
    // its 3 and the next pair 01 06 still lands on channel 1. The spy is created between the two
    // replies so that its first entry is the second one.
    void unknownTypeRepeatsTheLastValue()
    {
        Scope s(2);
        s.module->readCommand(QByteArray::fromHex("04000000000103 0104"));
        QSignalSpy values(s.module, &ZqModuleOscp::changedValues);
        s.module->readCommand(QByteArray::fromHex("04000000000a 0106"));
        QCOMPARE(values.at(0).at(1).value<QList<double>>(), (QList<double>{3, 6}));
    }

    void shortStampIsIgnored()
    {
        Scope s(1);
        QSignalSpy values(s.module, &ZqModuleOscp::changedValues);
        s.module->readCommand(QByteArray::fromHex("04010203"));
        QVERIFY(values.isEmpty());
    }

    // The code is passed on as a positive number, unlike in the planner, which negates it. A code
    // without a known text leaves just the number, with the leading space kept.
    void errorIsInformation()
    {
        Scope s(1);
        QSignalSpy messages(s.module, &ZqElement::sendMessage);
        s.module->readCommand(QByteArray::fromHex("ffff00"));
        s.module->readCommand(QByteArray::fromHex("ff0700"));
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).at(1).toString(), QString("(no module) code255"));
        QCOMPARE(messages.at(0).at(2).toInt(), 255);
        QCOMPARE(messages.at(1).at(1).toString(), QString(" code7"));
    }

    void configuration()
    {
        Scope s(3);
        QString xml;
        QXmlStreamWriter writer(&xml);
        writer.writeStartElement("ZqModuleOscp");
        s.module->writeXMLData(writer);
        writer.writeEndElement();
        QCOMPARE(xml, QString("<ZqModuleOscp size=\"3\"/>"));

        // A file without the size attribute leaves the module at the single channel it is built
        // with.
        for (const QString &file : {xml, QString("<ZqModuleOscp/>")}) {
            FrameCapture device;
            auto *module = new ZqModuleOscp(&device);
            QXmlStreamReader reader(file);
            reader.readNextStartElement();
            module->readXMLData(reader);
            QCOMPARE(module->getCount(), file == xml ? 3 : 1);
        }
    }

    // A queued signal copies its arguments into an event, which needs QList<double> known to the
    // meta-type system. The lambda runs in the receiver's thread, so the mutex guards the list
    // both threads touch. The value byte 42 is 66 decimal.
    void samplesCrossThreads()
    {
        Scope s(1);
        QThread thread;
        QObject receiver;
        receiver.moveToThread(&thread);
        QList<double> got;
        QMutex lock;
        connect(s.module, &ZqModuleOscp::changedValues, &receiver,
                [&](double, QList<double> values) { QMutexLocker l(&lock); got = values; },
                Qt::QueuedConnection);
        thread.start();
        s.module->readCommand(QByteArray::fromHex("04000000000142"));
        QTRY_COMPARE(([&] { QMutexLocker l(&lock); return got; })(), QList<double>{66});
        // The thread has to end before the locals go: destroying a running QThread aborts the
        // program, and the lambda refers to the list and the mutex.
        thread.quit();
        thread.wait();
    }

    // Every source the controller lists is sampled on some channel, in rounds
    // of as many channels as it has; each sample carries one value per
    // channel, of the source's own value type, and a later time.
    void samplesFromTheController()
    {
        SimDevice sim;
        QVERIFY(sim.start(testAddress()));
        auto *module = static_cast<ZqModuleOscp *>(sim.device.getModule(ZqModule::typeMOscp));
        QVERIFY(module);
        QCOMPARE(module->getCount(), 4);
        QTRY_VERIFY(!module->getSources().isEmpty());   // the device asked at ready

        // What the simulated board streams for each source on element 1, in
        // its value type: u8 for digital states, f32 for analog values and PWM,
        // i32 for encoder counts, i64, real, i8 for the axis, u16, u32, i16 for the planner.
        sim.sim.control("ainput 1 -2.5");
        // Keys are kind and item, values what element 1 streams. With 17 sources and four channels
        // the loop below makes five rounds, the last with one source and three empty channels.
        const QMap<QPair<int, int>, double> expected = {
            {{1, 0}, 1}, {{1, 1}, 0}, {{1, 2}, 0}, {{2, 0}, 0}, {{2, 1}, 0}, {{2, 2}, 1},
            {{5, 1}, -2.5}, {{10, 1}, 0}, {{4, 0}, 0}, {{3, 0}, 0}, {{3, 1}, 1000},
            {{6, 0}, 0}, {{6, 1}, 0}, {{6, 2}, 0}, {{13, 0}, 64}, {{13, 1}, 0}, {{13, 2}, 100}};
        QSignalSpy samples(module, &ZqModuleOscp::changedValues);
        const QList<ZqSrcChOscp> sources = module->getSources();
        QCOMPARE(sources.size(), expected.size());   // every value type is among them
        for (int first = 0; first < sources.size(); first += module->getCount()) {
            QList<double> want;
            for (int ch = 0; ch < module->getCount(); ++ch) {
                if (first + ch < sources.size()) {
                    const ZqSrcChOscp src = sources.at(first + ch);
                    QVERIFY(module->setSourceChannel(quint8(ch), src.kind, 1, src.item));
                    // A source missing from the map asks for NaN and so cannot pass as 0, which
                    // value() would return by default.
                    want << expected.value({int(src.kind), int(src.item)}, qQNaN());
                } else {
                    module->setSourceChannel(quint8(ch), ZqElement::typeEEmpty, 0, 255);
                    want << 0;   // no source: type 0
                }
            }
            // Cleared before the run starts, so that the two samples waited for below arrived
            // after this round's sources were set.
            samples.clear();
            module->setRun(true);
            // Samples of the previous round may still be on their way, more
            // than one on a loaded machine: this round's follow them.
            const auto last = [&samples] {
                return samples.isEmpty() ? QList<double>() : samples.constLast().at(1).value<QList<double>>();
            };
            QTRY_VERIFY(samples.size() >= 2);
            QTRY_COMPARE(last(), want);
            module->setRun(false);
            // One fixed index makes both bounds of the check read the same sample.
            const int n = samples.size();
            // Each sample carries its step: the 10 ms sampling period, or a little more.
            QVERIFY(samples.at(n - 1).at(0).toDouble() >= 0.01 && samples.at(n - 1).at(0).toDouble() < 0.5);
            QCOMPARE(module->getOscp(0)->value, want.at(0));
        }
        // Polled, because the last stop command has to reach the simulator before its state shows
        // it.
        QTRY_VERIFY(sim.state("oscp").contains("run=0"));

        const auto files = configRoundTrip(sim.device, ZqModule::typeMOscp);
        QCOMPARE(files.first, QString("<ZqModuleOscp size=\"4\"/>"));
        QCOMPARE(files.second, files.first);
    }
};

// Runs the cases under a QCoreApplication, with an event loop but no display. The .moc include has
// to follow the class, since Q_OBJECT stands in a source file.
QTEST_GUILESS_MAIN(tst_ZqModuleOscp)
#include "tst_zqmoduleoscp.moc"
