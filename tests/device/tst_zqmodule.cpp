/*
 * Exercises the module base class without a controller: the modules here get a null device, which
 * leaves the error text lookup, the ready flag, the timeout actions in the configuration and the
 * refusal to send. Error tables are flat comma-separated strings in which codes and texts
 * alternate. getErrorStr() puts a found text in parentheses and gives an empty string for a code
 * that is not listed.
 */
#include <QtTest>

#include "zqdevice.h"
#include "zqerrortables.h"
#include "zqmodule.h"

class tst_ZqModule : public QObject
{
    Q_OBJECT
private slots:
    void errorText_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("module 254") << errorModule << 254 << "(wrong index element)";
        QTest::newRow("module 0") << errorModule << 0 << "(no error)";
        QTest::newRow("module -254") << errorModule << -254 << "";
        QTest::newRow("axis 14") << errorAxis << 14 << "(error calc Position (set less F))";
        QTest::newRow("axis gap 25") << errorAxis << 25 << "";
        // Code 35 is found although there is a gap before it, so the lookup goes by the listed
        // code and not by position.
        QTest::newRow("axis after gap 35") << errorAxis << 35 << "(error DMA)";
        QTest::newRow("axis last 40") << errorAxis << 40 << "(error pid)";
        // A listed code whose text is a dash gives "(-)", unlike PWM code 1 below, which is not
        // listed.
        QTest::newRow("encoder 1") << errorEncoder << 1 << "(-)";
        QTest::newRow("pwm 1") << errorPWM << 1 << "";
        QTest::newRow("device 20") << errorDevice << 20 << "(error no module)";
        QTest::newRow("uart 1") << errorUART << 1 << "(wrror size UART)";
        QTest::newRow("element planner 6") << errorElementPlanner << 6 << "(wrong Line count)";
        // A message is never taken for a code.
        QTest::newRow("odd positions") << QString("5,7,7,x") << 7 << "(x)";
    }
    void errorText()
    {
        QFETCH(QString, table);
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(ZqModule::getErrorStr(table, code), text);
    }

    void tablesArePairs()
    {
        const QStringList tables = {errorModule, errorDevice, errorIOPut, errorAIOPut, errorDCan,
                                    errorEncoder, errorMPG, errorPWM, errorFreq, errorUART,
                                    errorDModbus, errorPlanner, errorElementPlanner, errorAxis};
        for (const QString &table : tables) {
            const QStringList items = table.split(',');
            // A comma inside an error text would split it and shift the pairs behind it; one such
            // comma makes the count odd.
            QCOMPARE(items.size() % 2, 0);
            QCOMPARE(items.mid(0, 2), (QStringList{"0", "no error"}));
        }
        // 52 items are 26 codes with their texts. The element type names are a plain list, so
        // their count may be odd.
        QCOMPARE(errorAxis.split(',').size(), 52);
        QCOMPARE(namesTypeElement.split(',').size(), 11);
    }

    void readyChangesOnce()
    {
        ZqModule module(nullptr);
        QSignalSpy spy(&module, &ZqModule::changedReady);
        module.setReady(true);
        module.setReady(true);
        QCOMPARE(spy.count(), 1);
        module.setReady(false);
        QCOMPARE(spy.count(), 2);
    }

    void kindNames()
    {
        ZqModule module(nullptr);
        QCOMPARE(module.getTypeModuleStr(), QString("typeDevice"));
        QCOMPARE(module.getTypeElementStr(), QString("typeEEmpty"));
    }

    void timeoutActionsInConfiguration()
    {
        ZqModule module(nullptr);
        module.setActTimeoutHeart(ZqModule::TO_emgStop);
        module.setActTimeoutConnect(ZqModule::TO_sdStop);
        QString xml;
        QXmlStreamWriter writer(&xml);
        // The actions are written as attributes, so an element has to be open before
        // writeXMLData() is called.
        writer.writeStartElement("M");
        module.writeXMLData(writer);
        writer.writeEndElement();
        QCOMPARE(xml, QString("<M actTOHeart=\"3\" actTOConnect=\"2\"/>"));

        ZqModule other(nullptr);
        QXmlStreamReader reader(xml);
        reader.readNextStartElement();
        other.readXMLData(reader);
        QCOMPARE(other.getActTimeoutHeart(), ZqModule::TO_emgStop);
        QCOMPARE(other.getActTimeoutConnect(), ZqModule::TO_sdStop);

        // Empty counts as missing; an action that is no action damages the
        // file there and neither action of the element is taken (not a
        // number would read as "none").
        const struct { const char *xml, *error; } damaged[] = {
            {"<M actTOHeart=\"\" actTOConnect=\"x\"/>", "the value \"x\" of actTOConnect is not a whole number"},
            {"<M actTOHeart=\"4\" actTOConnect=\"0\"/>", "the value \"4\" of actTOHeart is out of range (0 to 3)"},
            {"<M actTOHeart=\"0\" actTOConnect=\"-1\"/>", "the value \"-1\" of actTOConnect is out of range (0 to 3)"},
        };
        // The module still holds the actions of the good read above, and these are what must
        // remain. In the last row actTOHeart is valid by itself, so its 0 must not be applied
        // before actTOConnect has been checked too.
        for (const auto &d : damaged) {
            QXmlStreamReader bad(QString::fromLatin1(d.xml));
            bad.readNextStartElement();
            other.readXMLData(bad);
            QCOMPARE(bad.errorString(), QString::fromLatin1(d.error));
            QCOMPARE(other.getActTimeoutHeart(), ZqModule::TO_emgStop);
            QCOMPARE(other.getActTimeoutConnect(), ZqModule::TO_sdStop);
        }
    }

    void commandWithoutDeviceIsRefused()
    {
        ZqModule module(nullptr);
        QVERIFY(!module.sendCommand(QByteArray(1, '\x01')));
    }
};

QTEST_GUILESS_MAIN(tst_ZqModule)
#include "tst_zqmodule.moc"
