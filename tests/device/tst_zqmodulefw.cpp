/*
 * Plays the loader's side of a firmware transfer against ZqModuleFW: replies go in through
 * readCommand(), and requests, progress and end signals are checked. Each test builds its own
 * device and module, so nothing is shared between them. A transfer needs the block size, firmware
 * size and mode first, which prepare() supplies; after that the replies drive it block by block.
 * The captured frames are raw bytes and are not cleared here, so a full comparison lists
 * everything since the device was created.
 */
#include <QtTest>

#include "linkpeer.h"
#include "zqmodulefw.h"

namespace {
// Block size 4, firmware size `size`, loader in `mode`.
void prepare(ZqModuleFW &module, qint32 size, int mode)
{
    // mid(1) drops the leading command byte of the built frame, leaving the encoded size to follow
    // 65 04.
    module.readCommand(QByteArray::fromHex("65" "04") + ZqLinkFrame::command(0, size).mid(1));
    module.readCommand(QByteArray::fromHex("c806") + char(mode));
}
}

class tst_ZqModuleFW : public QObject
{
    Q_OBJECT
private slots:
    void readyFromTheStart()
    {
        // Declared before the module, which is given its address, so that it is destroyed after
        // the module.
        CaptureDevice device;
        ZqModuleFW module(&device);
        // No count reply is needed here, unlike the modules that become ready on an fe reply.
        QVERIFY(module.isReady());
        module.callProp();
        module.reset();
        QCOMPARE(device.sent, (QList<QByteArray>{QByteArray::fromHex("0a06"), QByteArray::fromHex("0a05")}));
    }

    void writesPaddedBlocks()
    {
        CaptureDevice device;
        ZqModuleFW module(&device);
        prepare(module, 8, ZqModuleFW::modeWrite);
        QCOMPARE(int(module.getBlockSize()), 4);
        QSignalSpy progress(&module, &ZqModuleFW::changedProgress);
        // Ten bytes with block size 4 go out as 4, 4 and 2, the last block filled up with two
        // zeros. All ten are sent although the reported firmware size is 8, so the data decides
        // where writing ends.
        module.startWriteFW(QByteArray::fromHex("00010203040506070809"), 7);
        module.readCommand(QByteArray::fromHex("c805"));
        module.readCommand(QByteArray::fromHex("c805"));
        module.readCommand(QByteArray::fromHex("c805"));   // past the end: nothing more
        QCOMPARE(device.sent, (QList<QByteArray>{QByteArray::fromHex("0a0307"), QByteArray::fromHex("0a0400010203"),
                                                 QByteArray::fromHex("0a0404050607"),
                                                 QByteArray::fromHex("0a0408090000")}));
        QCOMPARE(progress.at(0).at(0).toInt(), 0);
        // The integer division cuts 62.5 down to 62.
        QCOMPARE(progress.at(1).at(0).toInt(), 62);   // (4 + 1) * 100 / 8
        QSignalSpy done(&module, &ZqModuleFW::endWriteFW);
        module.readCommand(QByteArray::fromHex("c804"));
        QCOMPARE(done.count(), 1);
    }

    void readsBlocksWhileReading()
    {
        CaptureDevice device;
        ZqModuleFW module(&device);
        prepare(module, 8, ZqModuleFW::modeIdle);
        module.readCommand(QByteArray::fromHex("64ff01020304"));   // idle: kept, nothing asked
        QVERIFY(device.sent.isEmpty());
        QSignalSpy progress(&module, &ZqModuleFW::changedProgress);
        module.startReadFW(3);
        QCOMPARE(device.sent, (QList<QByteArray>{QByteArray::fromHex("0a0103"), QByteArray::fromHex("0a02")}));
        // With mode 1 reported, a received block is followed by a request for the next one; in
        // idle mode above it was not.
        module.readCommand(QByteArray::fromHex("c80601"));
        module.readCommand(QByteArray::fromHex("64ff05060708"));
        // The block received while idle is gone, so starting a read begins with an empty image.
        QCOMPARE(module.getImage(), QByteArray::fromHex("05060708"));
        // 4 of 8 bytes give 50; reading does not add the 1 that the write percentage has.
        QCOMPARE(progress.last().at(0).toInt(), 50);
        QCOMPARE(device.sent.last(), QByteArray::fromHex("0a02"));
        // Two data bytes do not fill the block size of 4, so the image keeps its 4 bytes.
        module.readCommand(QByteArray::fromHex("64ff0506"));   // short block: ignored
        QCOMPARE(module.getImage().size(), 4);
        QSignalSpy done(&module, &ZqModuleFW::endReadFW);
        module.readCommand(QByteArray::fromHex("c802"));
        QCOMPARE(done.count(), 1);
    }

    void loaderMode()
    {
        CaptureDevice device;
        ZqModuleFW module(&device);
        QSignalSpy active(&module, &ZqModuleFW::changedActiv);
        QSignalSpy progress(&module, &ZqModuleFW::changedProgress);
        module.readCommand(QByteArray::fromHex("c80602"));
        module.readCommand(QByteArray::fromHex("c80600"));
        QCOMPARE(active.count(), 2);
        QCOMPARE(active.at(0).at(0).toBool(), true);
        QCOMPARE(active.at(1).at(0).toBool(), false);
        // Two mode reports give two activity signals but only one progress signal, with value 0.
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.at(0).at(0).toInt(), 0);
        module.readCommand(QByteArray::fromHex("c806"));    // mode missing: ignored
        QCOMPARE(active.count(), 2);
    }

    // The loader's error reaches the operator; the transfer stays where it is.
    void loaderErrorIsReported()
    {
        CaptureDevice device;
        ZqModuleFW module(&device);
        QSignalSpy messages(&module, &ZqElement::sendMessage);
        module.readCommand(QByteArray::fromHex("ff03"));
        module.readCommand(QByteArray::fromHex("ff"));   // no code: nothing
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(), QString(" code3"));
        // The loader's code 3 is passed on negated, which marks it as an error.
        QCOMPARE(messages.at(0).at(2).toInt(), -3);
        QVERIFY(device.sent.isEmpty());
    }

    void noProgressWithoutSize()
    {
        CaptureDevice device;
        ZqModuleFW module(&device);
        // A firmware size of 0 would make the percentage divide by zero, so no percentage may be
        // reported.
        prepare(module, 0, ZqModuleFW::modeWrite);
        QSignalSpy progress(&module, &ZqModuleFW::changedProgress);
        module.startWriteFW(QByteArray(8, 'x'), 0);
        QCOMPARE(progress.count(), 1);   // only the reset to 0 at the start
    }
};

QTEST_GUILESS_MAIN(tst_ZqModuleFW)
#include "tst_zqmodulefw.moc"
