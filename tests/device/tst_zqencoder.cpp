/*
 * Tests encoder counters in both directions: calls on a counter must produce the right command
 * bytes, and report bytes fed to it must update its state and signals. A capture device collects
 * what is sent, and take() hands it over and empties it, so init() calls it last to drop the setup
 * traffic.
 */
#include <QtTest>

#include "capturedevice.h"
#include "zqframereader.h"
#include "zqmoduleencoder.h"

class tst_ZqEncoder : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    ZqModuleEncoder *encoders = nullptr;

    // Feeds a report in as if it had arrived from the controller; its first byte selects the kind,
    // 00 for a count and 02 for flags in these tests.
    static void report(ZqEncoder *counter, const QString &hex)
    {
        ZqFrameReader reader(hexBytes(hex));
        counter->setData(reader);
    }

private slots:
    void init()
    {
        device.removeModules();
        encoders = device.module<ZqModuleEncoder>(ZqModule::typeMEncoder);
        encoders->Init(4);
        device.take();
    }

    void commands()
    {
        ZqEncoder *counter = encoders->getEncoder(1);
        QSignalSpy count(counter, &ZqEncoder::changedCount);
        QVERIFY(counter->setCount(-5));
        QCOMPARE(counter->count(), qint64(-5));
        // The new count is stored at once, but changedCount stays silent for a value set from this
        // side.
        QCOMPARE(count.count(), 0);
        QVERIFY(encoders->getEncoder(0)->setScale(400));
        QVERIFY(!encoders->getEncoder(0)->setScale(0));
        QCOMPARE(encoders->getEncoder(0)->getScale(), quint16(400));
        QVERIFY(counter->setEnable(true));
        QVERIFY(encoders->getEncoder(2)->setInv(1));
        QVERIFY(encoders->getEncoder(2)->isInv());
        QVERIFY(encoders->getEncoder(2)->setInv(0));
        QVERIFY(!encoders->getEncoder(2)->isInv());
        counter->update();
        // Numbers go out low byte first: -5 is fb ff ff ff and 400 is 0x0190, so 90 01. The
        // refused scale of 0 leaves no entry.
        QCOMPARE(device.take(), (QStringList{"08 80 01 00 fb ff ff ff", "08 03 00 90 01", "08 02 01 01", "08 81 01 02",
                                             "08 05 02 01", "08 05 02 00", "08 81 01 00"}));
    }

    void countReports()
    {
        ZqEncoder *counter = encoders->getEncoder(0);
        QSignalSpy count(counter, &ZqEncoder::changedCount);
        QSignalSpy changed(encoders, &ZqModuleEncoder::changedEncoder);
        report(counter, "00 a0 86 01 00");
        QCOMPARE(counter->count(), qint64(100000));
        QCOMPARE(count.count(), 1);
        QCOMPARE(count.at(0).at(0).value<long>(), 100000L);
        QCOMPARE(changed.count(), 1);
        report(counter, "00 a0 86 01 00");   // the same count: nothing
        QCOMPARE(count.count(), 1);
        report(counter, "00 ff ff ff ff");
        QCOMPARE(counter->count(), qint64(-1));
        report(counter, "02 09");
        QCOMPARE(int(counter->getFlags()), 0x09);
        QVERIFY(counter->isOn() && counter->isInv());
        QCOMPARE(changed.count(), 3);
        report(counter, "01 05");
        // A count needs four bytes after the code; with two the report is dropped and no signal
        // follows.
        report(counter, "00 05 00");
        QCOMPARE(changed.count(), 3);
    }

    void backupSendsInversionAndAsks()
    {
        ZqEncoder *counter = encoders->getEncoder(3);
        report(counter, "02 08");
        counter->backup();
        QCOMPARE(device.take(), (QStringList{"08 05 03 01", "08 81 03 00"}));
    }
};

QTEST_GUILESS_MAIN(tst_ZqEncoder)
#include "tst_zqencoder.moc"
