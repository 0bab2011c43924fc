/*
 * Checks ZqAIOPut elements from both sides: setters and requests are judged by the hex frames that
 * CaptureDevice collects, while reports go in through setData() and are judged by getters and
 * signals. Setup runs before each case and gives it a new module with two inputs and two outputs.
 * Taking the frames also empties the collection, so a test calls take() to drop what it does not
 * want to compare.
 */
#include <QtTest>

#include "capturedevice.h"
#include "zqframereader.h"
#include "zqmoduleaioput.h"

class tst_ZqAIOPut : public QObject
{
    Q_OBJECT

    CaptureDevice device;
    ZqModuleAIOPut *aio = nullptr;

    static void report(ZqAIOPut *element, const QString &hex)
    {
        ZqFrameReader reader(hexBytes(hex));
        element->setData(reader);
    }

private slots:
    // Qt Test calls this before every test function and every data row. The device outlives them,
    // so its modules are removed first and aio is fetched again; the last take() drops frames left
    // by the setup.
    void init()
    {
        device.removeModules();
        aio = device.module<ZqModuleAIOPut>(ZqModule::typeMAIOPut);
        aio->Init(2, 2);
        device.take();
    }

    void commands()
    {
        // An output accepts a value, an input refuses it and sends nothing. In the first frame 00
        // is the output, 01 the item and 00 00 20 40 the little-endian float 2.5.
        QVERIFY(aio->getOutput(0)->setValue(2.5f));
        QVERIFY(!aio->getInput(0)->setValue(2.5f));
        aio->getOutput(1)->sendGetData(ZqAIOPut::dataAIOPut_value);
        aio->getInput(1)->sendGetData(ZqAIOPut::dataAIOPut_flag);
        QCOMPARE(device.take(), (QStringList{"0d 82 00 01 00 00 20 40", "0d 83 01 01", "0d 81 01 03"}));
        QCOMPARE(aio->getOutput(0)->getValue(), 0.0f);   // stored only when reported
    }

    void inversion_data()
    {
        QTest::addColumn<bool>("input");
        QTest::addColumn<QString>("sent");
        QTest::newRow("input") << true << "0d 80 01 02 01";
        QTest::newRow("output") << false << "0d 82 01 02 01";
    }
    void inversion()
    {
        QFETCH(bool, input);
        QFETCH(QString, sent);
        ZqAIOPut *element = input ? aio->getInput(1) : aio->getOutput(1);
        QSignalSpy inv(element, &ZqAIOPut::changedInv);
        QSignalSpy changed(element, &ZqAIOPut::changed);
        // Unlike a value, the inversion is stored at once, without waiting for a report.
        element->setProperty("inv", true);
        QCOMPARE(device.take(), (QStringList{sent}));
        QVERIFY(element->isInv());
        QCOMPARE(inv.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 1);
    }

    void valueReportsAlwaysSignal()
    {
        ZqAIOPut *in = aio->getInput(1);
        QSignalSpy value(in, &ZqAIOPut::changedValue);
        QSignalSpy changed(in, &ZqAIOPut::changed);
        // Item 1 followed by the float 1.0. The repeat changes nothing and must still signal.
        report(in, "01 00 00 80 3f");
        report(in, "01 00 00 80 3f");
        QCOMPARE(in->getValue(), 1.0f);
        QCOMPARE(value.count(), 2);
        QCOMPARE(value.at(0).at(0).toFloat(), 1.0f);
        QCOMPARE(changed.count(), 2);
    }

    void enableReportTakesOnlyItsBit()
    {
        ZqAIOPut *out = aio->getOutput(0);
        QSignalSpy enable(out, &ZqAIOPut::changedEnable);
        // Item 3 carries flags, with enable in bit 08. The later 0c adds bit 04 and leaves enable
        // as it was, hence no second signal.
        report(out, "03 08");
        QVERIFY(out->isEnable());
        QCOMPARE(enable.count(), 1);
        QCOMPARE(enable.at(0).at(0).toBool(), true);
        report(out, "03 0c");   // the inversion of a report is not taken
        QCOMPARE(enable.count(), 1);
        QVERIFY(!out->isInv());
        report(out, "02 01");   // unknown item, short report: nothing
        report(out, "01 00");
        QCOMPARE(out->getValue(), 0.0f);
    }

    void filter_data()
    {
        QTest::addColumn<float>("set");
        QTest::addColumn<float>("kept");
        QTest::newRow("positive") << 0.5f << 0.5f;
        QTest::newRow("zero") << 0.0f << 0.0f;
        QTest::newRow("negative") << -1.0f << 0.25f;
        QTest::newRow("not a number") << float(qQNaN()) << 0.25f;
    }
    void filter()
    {
        QFETCH(float, set);
        QFETCH(float, kept);
        ZqAIOPut *in = aio->getInput(0);
        // A known value first, so that a refused one shows by leaving 0.25 in place.
        in->setFilter(0.25f);
        in->setFilter(set);
        QCOMPARE(in->getFilter(), kept);
        QVERIFY(device.take().isEmpty());
    }

    void filterConfiguration()
    {
        ZqAIOPut *in = aio->getInput(0);
        in->setFilter(0.125f);
        QString text;
        QXmlStreamWriter writer(&text);
        writer.writeStartElement("AIO");
        in->writeXMLData(writer);
        writer.writeEndElement();
        QCOMPARE(text, QString("<AIO filter=\"0.125\"/>"));
        // Moves the filter away from 0.125, so only reading the attribute can bring it back.
        in->setFilter(0);
        QXmlStreamReader reader(text);
        reader.readNextStartElement();
        in->readXMLData(reader);
        QCOMPARE(in->getFilter(), 0.125f);
    }

    void updateAndBackup()
    {
        ZqAIOPut *out = aio->getOutput(1);
        report(out, "01 00 00 40 40");   // 3.0
        out->setValue(7.0f);               // not stored
        device.take();
        // Asks for item 3, then item 1. The backup then sends the inversion and the reported 3.0,
        // and for an input the inversion alone.
        out->update();
        out->backup();
        aio->getInput(0)->backup();
        QCOMPARE(device.take(), (QStringList{"0d 83 01 03", "0d 83 01 01", "0d 82 01 02 00",
                                             "0d 82 01 01 00 00 40 40", "0d 80 00 02 00"}));
    }
};

QTEST_GUILESS_MAIN(tst_ZqAIOPut)
#include "tst_zqaioput.moc"
