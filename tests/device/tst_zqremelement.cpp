/*
 * Checks how a ZqRemElement is stored as an XML element whose name gives the kind and whose
 * attributes give the local and remote numbers. Writing turns the kind into a name by its position
 * in a list, and reading turns the name back, so both directions must agree on the positions.
 */
#include <QtTest>

#include "zqremelement.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

class tst_ZqRemElement : public QObject
{
    Q_OBJECT
private slots:
    // Stored files depend on the name list being taken by position.
    void write_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("xml");
        QTest::newRow("output") << 2 << "<typeEOutput ilocal=\"3\" iremote=\"40000\"/>";
        QTest::newRow("8 by position") << 8 << "<typeEMPG ilocal=\"3\" iremote=\"40000\"/>";
        QTest::newRow("10 by position") << 10 << "<typeEDModbus ilocal=\"3\" iremote=\"40000\"/>";
        // Kinds outside the name list, above or below, produce no element at all.
        QTest::newRow("11 not written") << 11 << "";
        QTest::newRow("negative not written") << -1 << "";
    }
    void write()
    {
        QFETCH(int, kind);
        QFETCH(QString, xml);
        ZqRemElement element;
        element.kind = kind;
        element.local = 3;
        // Above 32767, so a number treated as signed 16 bits would be written wrongly.
        element.remote = 40000;
        QString out;
        QXmlStreamWriter writer(&out);
        element.writeXMLData(writer);
        QCOMPARE(out, xml);
    }

    void read_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("local");
        QTest::addColumn<int>("remote");
        QTest::newRow("output") << "<typeEOutput ilocal=\"5\" iremote=\"7\"/>" << 2 << 5 << 7;
        QTest::newRow("MPG is 8") << "<typeEMPG ilocal=\"1\" iremote=\"2\"/>" << 8 << 1 << 2;
        // The unknown name does not stop the reading: ilocal is still taken, and the absent
        // iremote stays 0.
        QTest::newRow("unknown name keeps kind") << "<typeEFreq ilocal=\"1\"/>" << 4 << 1 << 0;
        // Damage stops the reading: nothing after it is taken.
        QTest::newRow("not a number") << "<typeEInput ilocal=\"x\" iremote=\"7\"/>" << 1 << 0 << 0;
        // 65537 is 65536 + 1 and would turn into 1 if it were cut to 16 bits. It must be refused,
        // while the local number read before it stays.
        QTest::newRow("beyond 16 bits") << "<typeEInput ilocal=\"1\" iremote=\"65537\"/>" << 1 << 1 << 0;
    }
    void read()
    {
        QFETCH(QString, xml);
        QFETCH(int, kind);
        QFETCH(int, local);
        QFETCH(int, remote);
        ZqRemElement element;
        // A start value that none of the known names here gives, so the row with the unknown name
        // can show that the kind was left alone.
        element.kind = 4;
        QXmlStreamReader reader(xml);
        reader.readNextStartElement();
        element.readXMLData(reader);
        QCOMPARE(element.kind, kind);
        QCOMPARE(int(element.local), local);
        QCOMPARE(int(element.remote), remote);
    }
};

QTEST_GUILESS_MAIN(tst_ZqRemElement)
#include "tst_zqremelement.moc"
