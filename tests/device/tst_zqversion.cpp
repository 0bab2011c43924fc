/*
 * Turns a 32-bit version into text, one number per byte from the highest down, and compares
 * versions by their numeric value.
 */
#include <QtTest>

#include "zqversion.h"

class tst_ZqVersion : public QObject
{
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.3.11") << 0x02030B00u << "2.3.11";
        QTest::newRow("2.3.18") << 0x02031200u << "2.3.18";
        QTest::newRow("2.3") << 0x02030000u << "2.3";
        // Zero bytes are left out wherever they stand, not only at the end, so 2.0.5 and 2.5 give
        // the same text. Only a value of 0 keeps its "0".
        QTest::newRow("zero in the middle") << 0x02000500u << "2.5";
        QTest::newRow("2") << 0x02000000u << "2";
        QTest::newRow("0") << 0u << "0";
        QTest::newRow("fourth byte") << 0x01020304u << "1.2.3.4";
    }
    void text()
    {
        QFETCH(quint32, value);
        QFETCH(QString, text);
        QCOMPARE(ZqVersion(value).toString(), text);
        QCOMPARE(versionToString(value), text);
    }

    void comparesAsNumber()
    {
        QVERIFY(ZqVersion(0x02031300) > ZqVersion(0x02031200));
        QVERIFY(ZqVersion(0x02030A00) < ZqVersion(0x02030B00));
    }
};

QTEST_GUILESS_MAIN(tst_ZqVersion)
#include "tst_zqversion.moc"
