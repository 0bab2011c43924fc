/*
 * Checks a plain list of rows that is read from and written to separated text. Unlike the keyed
 * table, rows have no key: they keep the file's order and may repeat values. The read tests
 * replace a known row and compare the list through dump(), while the write tests compare raw
 * bytes, reload them, and make writing fail to see that the old file survives.
 */
#include <QtTest>

#include "tablefixture.h"
#include "zqdatalist.h"

namespace {
// "col=value,col=value|..." in list order.
QString dump(const ZqDataList &list)
{
    QStringList rows;
    // Columns come out by name within a row, but the rows keep their list order, which is part of
    // what is compared.
    for (const QVariantMap &row : list.rows) {
        QStringList cells;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            cells << it.key() + '=' + it.value().toString();
        rows << cells.join(',');
    }
    return rows.join('|');
}
}

class tst_ZqDataList : public QObject
{
    Q_OBJECT
private slots:
    void readFile_data();
    void readFile();
    void readMissingFileKeepsRows();
    void writeAndReload();
    void failedWriteKeepsPreviousFile();
    void writeToDirectoryFails();
    void valueAt();
};

void tst_ZqDataList::readFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("rows");
    // Two rows share type "dout" and both stay, in file order. The empty gcode cell of the second
    // leaves no entry.
    QTest::newRow("file order, CRLF, empty cell, no final break")
        << QByteArray("type;gcode;device\r\ndout;3;7\r\naout;;2\r\ndout;1;0")
        << "device=7,gcode=3,type=dout|device=2,type=aout|device=0,gcode=1,type=dout";
    QTest::newRow("windows-1251") << QByteArray("type;\xcd\xe0\xe7\xe2\xe0\xed\xe8\xe5\n\xed\xe0\xf1\xee\xf1;1\n")
                                  << QString::fromUtf8("type=насос,Название=1");
    // Three cells under two headers give a row without cells, not a skipped line, so later rows
    // keep their positions. In the dump that is the nothing before "|".
    QTest::newRow("misfit line is an empty row") << QByteArray("type;gcode\ndout;1;2\ndout;3\n")
                                                 << "|gcode=3,type=dout";
    QTest::newRow("header only") << QByteArray("type;gcode\r\n") << "";
}

void tst_ZqDataList::readFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, rows);
    QTemporaryDir dir;
    ZqDataList list;
    // This row has to be gone after the read, which replaces the list.
    list.rows.append({{"old", 1}});
    QVERIFY(list.readFromFile(writeRaw(dir, "m6xdata.csv", bytes), ";"));
    QCOMPARE(dump(list), rows);
}

void tst_ZqDataList::readMissingFileKeepsRows()
{
    ZqDataList list;
    list.rows.append({{"type", "dout"}});
    QVERIFY(!list.readFromFile(QDir::temp().filePath("no-such-dir/m6xdata.csv"), ";"));
    QCOMPARE(dump(list), QString("type=dout"));
}

void tst_ZqDataList::writeAndReload()
{
    ZqDataList list;
    list.showHeaders = QStringList{"type", "gcode", "device"};
    list.rows.append({{"type", "dout"}, {"gcode", 3}, {"device", 7}});
    // Covers several rules at once: ";" turns into a comma, CRLF into a blank, "2,5" into 2.5, the
    // absent gcode into an empty cell, and note, which showHeaders does not list, into a last
    // column.
    list.rows.append({{"type", "a;out\r\n"}, {"device", "2,5"}, {"note", QString::fromUtf8("ш")}});
    QTemporaryDir dir;
    const QString path = dir.filePath("m6xdata.csv");
    QVERIFY(list.writeToFile(path, ";"));
    QCOMPARE(readRaw(path), QByteArray("type;gcode;device;note\r\ndout;3;7;\r\na,out ;;2.5;\xf8\r\n"));

    ZqDataList back;
    QVERIFY(back.readFromFile(path, ";"));
    // The blank left by the line break survives the reload because it stands next to a separator.
    // The empty cells do not come back as columns.
    QCOMPARE(dump(back), QString::fromUtf8("device=7,gcode=3,type=dout|device=2.5,note=ш,type=a,out "));
}

void tst_ZqDataList::failedWriteKeepsPreviousFile()
{
    QTemporaryDir dir;
    const QByteArray previous("type;gcode;device\r\ndout;3;7\r\n");
    const QString path = writeRaw(dir, "m6xdata.csv", previous);
    ZqDataList list;
    // Even the shortest of these lines takes 10 bytes with its break, so 5000 of them far exceed
    // the 4096 allowed.
    for (int i = 0; i < 5000; ++i)
        list.rows.append({{"type", "dout"}, {"gcode", i}, {"device", i}});
    {
        FileSizeLimit limit(4096);
        QVERIFY(!list.writeToFile(path, ";"));
    }
    QCOMPARE(readRaw(path), previous);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"m6xdata.csv"});
}

void tst_ZqDataList::writeToDirectoryFails()
{
    QTemporaryDir dir;
    QVERIFY(!ZqDataList().writeToFile(dir.path(), ";"));
    QVERIFY(!ZqDataList().writeToFile(dir.filePath("missing/m6xdata.csv"), ";"));
}

void tst_ZqDataList::valueAt()
{
    ZqDataList list;
    list.rows.append({{"gcode", 3}});
    QCOMPARE(list.getValueAt(0, "gcode").toInt(), 3);
    // A missing column and a position on either side of the list give the default alike.
    QCOMPARE(list.getValueAt(0, "device", -1).toInt(), -1);
    QCOMPARE(list.getValueAt(1, "gcode", -1).toInt(), -1);
    QCOMPARE(list.getValueAt(-1, "gcode", -1).toInt(), -1);
    // With no showHeaders set, the names come from the rows, and no index column is added.
    QCOMPARE(list.getHeaders(), QStringList{"gcode"});
}

QTEST_GUILESS_MAIN(tst_ZqDataList)
#include "tst_zqdatalist.moc"
