/*
 * Checks the outputs of a ZqModulePWM by the commands they send and by how they take in controller
 * reports. Duty is stored when the controller reports it, whereas frequency and inversion are
 * stored as soon as they are set. Backup relies on this difference, because it sends back the
 * stored values. The device is shared, so init rebuilds the module with three outputs before each
 * test and discards the commands that causes.
 */
#include <QtTest>

#include "capturedevice.h"
#include "zqframereader.h"
#include "zqmodulepwm.h"

class tst_ZqPWM : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    ZqModulePWM *pwm = nullptr;

    // The first byte of a report is its kind: 00 duty, 01 frequency, 04 flags. The value follows.
    static void report(ZqPWM *output, const QString &hex)
    {
        ZqFrameReader reader(hexBytes(hex));
        output->setData(reader);
    }

private slots:
    void init()
    {
        device.removeModules();
        pwm = device.module<ZqModulePWM>(ZqModule::typeMPWM);
        pwm->Init(3);
        device.take();
    }

    void duty_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("sent");
        QTest::newRow("half") << 0.5f << "03 01 01 00 00 00 3f";
        QTest::newRow("full") << 1.0f << "03 01 01 00 00 80 3f";
        QTest::newRow("zero") << 0.0f << "03 01 01 00 00 00 00";
        QTest::newRow("above one") << 1.01f << "";
        QTest::newRow("negative") << -0.01f << "";
        // NaN fails every ordered comparison, so a check that just rejects values below 0 or above
        // 1 would let it through.
        QTest::newRow("not a number") << float(qQNaN()) << "";
    }
    void duty()
    {
        QFETCH(float, value);
        QFETCH(QString, sent);
        QCOMPARE(pwm->getOut(1)->setOut(value), !sent.isEmpty());
        QCOMPARE(device.take(), sent.isEmpty() ? QStringList() : QStringList{sent});
        QCOMPARE(pwm->getOut(1)->getValue(), 0.0f);   // stored only when reported
    }

    void frequency()
    {
        ZqPWM *out = pwm->getOut(0);
        // 8000 as a float is 0x45fa0000, sent low byte first. The two refused values send nothing
        // and leave 8000 in place.
        QVERIFY(out->setFreq(8000));
        QVERIFY(!out->setFreq(0));
        QVERIFY(!out->setFreq(-5));
        QCOMPARE(out->getFreq(), 8000.0f);
        QCOMPARE(device.take(), QStringList{"03 06 00 00 00 fa 45"});
    }

    void otherCommands()
    {
        ZqPWM *out = pwm->getOut(2);
        QVERIFY(out->setEnable(true));
        QVERIFY(out->setInv(true));
        QVERIFY(out->isInv());
        // update asks for frequency, flags and duty, in that order: the last bytes 01, 04 and 00
        // are the report kinds.
        out->update();
        QCOMPARE(device.take(), (QStringList{"03 02 02 01", "03 05 02 01", "03 81 02 01", "03 81 02 04",
                                             "03 81 02 00"}));
    }

    void reports()
    {
        ZqPWM *out = pwm->getOut(0);
        QSignalSpy freq(out, &ZqPWM::changedFreq);
        QSignalSpy value(out, &ZqPWM::changedValue);
        QSignalSpy changed(out, &ZqPWM::changed);
        report(out, "01 00 00 7a 44");
        QCOMPARE(out->getFreq(), 1000.0f);
        QCOMPARE(freq.count(), 1);
        report(out, "04 05");
        QCOMPARE(int(out->getFlags()), 0x05);
        QVERIFY(out->isOn() && out->isInv());
        report(out, "00 00 00 40 3f");
        QCOMPARE(out->getValue(), 0.75f);
        QCOMPARE(value.count(), 1);
        // One general signal for each of the three accepted reports. The unknown kind and the
        // float cut to two bytes must add none.
        QCOMPARE(changed.count(), 3);
        report(out, "02 00");         // unknown kind
        report(out, "00 00 00");      // short
        QCOMPARE(changed.count(), 3);
        QCOMPARE(out->getValue(), 0.75f);
    }

    void backupSendsTheReportedState()
    {
        ZqPWM *out = pwm->getOut(1);
        out->setOut(0.3f);                    // not stored
        report(out, "00 00 00 00 3f");        // 0.5 reported
        out->backup();                        // no frequency yet: refused
        out->setFreq(1000);
        device.take();
        out->backup();
        // Inversion, frequency and duty go out, the duty as the reported 0.5 and not the requested
        // 0.3. The enable command 02 is not among them.
        QCOMPARE(device.take(), (QStringList{"03 05 01 00", "03 06 01 00 00 7a 44", "03 01 01 00 00 00 3f"}));
    }
};

QTEST_GUILESS_MAIN(tst_ZqPWM)
#include "tst_zqpwm.moc"
