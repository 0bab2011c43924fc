/*
 * Checks a table of rows keyed by whole numbers: how it is read from and written to separated
 * text, reached by key or by position, and marked as changed. Most file tests put raw bytes into a
 * temporary folder or compare raw bytes read back, so encoding and line breaks count exactly.
 * Whole tables are compared as one string built by dump(), which walks the positions and so relies
 * on the table's key order. Functions ending in _data supply the named cases that the function
 * without that ending fetches, one run per case.
 */
#include <QtTest>

#include "tablefixture.h"
#include "zqdamagedfile.h"
#include "zqdata.h"
#include "zqtablefile.h"

namespace {
// "key:col=value,col=value|key:..." in key order, for comparing whole tables.
QString dump(const ZqData &t)
{
    // QVariantMap iterates in ascending order of column name, capitals before small letters, so
    // "index" comes after "D" and "Name" whatever the file's column order. A column missing from a
    // row leaves no trace here, while a stored empty text would show as "D=".
    QStringList rows;
    for (int pos = 0; pos < t.count(); ++pos) {
        const QVariantMap row = t.getDataAt(pos);
        QStringList cells;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            cells << it.key() + '=' + it.value().toString();
        rows << QString::number(t.getKeyAt(pos)) + ':' + cells.join(',');
    }
    return rows.join('|');
}

// The same word as text and as its windows-1251 bytes, one byte per letter. A case that uses both
// checks the conversion itself.
const QString tool1 = QString::fromUtf8("Фреза");
const QByteArray tool1Cp1251("\xd4\xf0\xe5\xe7\xe0");
}

class tst_ZqData : public QObject
{
    Q_OBJECT
private slots:
    void readFile_data();
    void readFile();
    void readSampleToolTable();
    void readMissingFileKeepsRows();
    void tableBeyondTheBoundIsNotRead();
    void writeFile_data();
    void writeFile();
    void sanitisedValuesSurviveReload();
    void failedWriteKeepsPreviousFile();
    void unheldTextIsNotWritten_data();
    void unheldTextIsNotWritten();
    void writeToDirectoryFails();
    void ownFileName();
    void positionsAndKeys();
    void setAndTake();
    void headers();
    void stampMarksEveryChange();
};

void tst_ZqData::readFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("rows");
    // The empty D cell of row 2 is not stored at all, so the expected text has no "D=" there. The
    // last line counts although no line break ends it.
    QTest::newRow("windows-1251, CRLF, empty cell, no final break")
        << QByteArray("index;D;Name\r\n1;6;" + tool1Cp1251 + "\r\n2;;T2")
        << "1:D=6,Name=" + tool1 + ",index=1|2:Name=T2,index=2";
    // Keys then count up from 0 and no index cell is added to the rows.
    QTest::newRow("no index column: keys in file order")
        << QByteArray("D;H\n6;1\n8;2\n10;3\n") << "0:D=6,H=1|1:D=8,H=2|2:D=10,H=3";
    QTest::newRow("keys sorted") << QByteArray("index;D\r\n7;a\r\n2;b\r\n5;c\r\n")
                                 << "2:D=b,index=2|5:D=c,index=5|7:D=a,index=7";
    QTest::newRow("header only") << QByteArray("index;D;H\r\n") << "";
    QTest::newRow("empty file") << QByteArray() << "";
    // "index " with its blank is not the index column, so the row takes key 0 from its place in
    // the file, not key 1 from its cell.
    QTest::newRow("blanks next to the separator stay")
        << QByteArray("index ; B\n1 ; 2\n") << "0: B= 2,index =1 ";
    // The tab and the run of blanks each become one blank, and the blank at the line's end goes.
    // The case above shows that one beside a separator stays.
    QTest::newRow("inner white space collapses")
        << QByteArray("index;N\n1;a   b\t c \n") << "1:N=a b c,index=1";
    QTest::newRow("later row with the same key replaces")
        << QByteArray("index;D\n3;a\n3;b\n") << "3:D=b,index=3";
    // The text "T5" stays in the cell although the key becomes 0.
    QTest::newRow("index not a number is key 0")
        << QByteArray("index;D\nT5;a\n") << "0:D=a,index=T5";
    // The line "1;2;3" has three cells under two headers. Taken as key 1 it would overwrite D=6
    // with D=2.
    QTest::newRow("misfit and blank lines do not replace read rows")
        << QByteArray("index;D\n1;6\n1;2;3\n\r\n\n2;7") << "1:D=6,index=1|2:D=7,index=2";
    // The row with the empty index cell lands under 2, past the key already read, and gets no
    // index cell.
    QTest::newRow("row without key does not replace a read row")
        << QByteArray("index;D\n1;6\n;8\n") << "1:D=6,index=1|2:D=8";
}

void tst_ZqData::readFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, rows);
    QTemporaryDir dir;
    ZqData t;
    // A row from before the read: were the file merged into the table instead of replacing it, key
    // 99 would show up in the dump.
    t.setValue(99, "old", 1);
    QVERIFY(t.readFromFile(writeRaw(dir, "t.csv", bytes), ";"));
    QCOMPARE(dump(t), rows);
}

void tst_ZqData::readSampleToolTable()
{
    ZqData t;
    QVERIFY(t.readFromFile(VESKAR_TEST_DATA "/tools.csv", ";"));
    QCOMPARE(t.count(), 3);
    QCOMPARE(t.getValue(1, "Name").toString(), QString::fromUtf8("Фреза концевая 6 мм"));
    // The default comes back because the row holds no H; a stored empty text would come back as it
    // is.
    QCOMPARE(t.getValue(2, "H", "none").toString(), QString("none"));
    QCOMPARE(t.getValue(12, "D").toDouble(), 3.5);
    QCOMPARE(t.getValue(12, "Name").toString(), QString::fromUtf8("Сверло"));
}

void tst_ZqData::readMissingFileKeepsRows()
{
    ZqData t;
    t.setValue(4, "D", 6);
    // The folder does not exist, so opening fails, and that has to happen before the old rows are
    // cleared.
    QVERIFY(!t.readFromFile(QDir::temp().filePath("no-such-dir/tools.csv"), ";"));
    // Only D was set: setValue() on a new key stores the key as the row's index cell too.
    QCOMPARE(dump(t), QString("4:D=6,index=4"));
}

// A file larger than any machine's table is not read at all, and says why:
// its rows would take many times its size in memory. One at the bound reads.
void tst_ZqData::tableBeyondTheBoundIsNotRead()
{
    QTemporaryDir dir;
    QByteArray bytes = "index;D\r\n";
    // Adds rows until the bound is reached or passed; the cuts below remove the excess.
    for (int key = 1; bytes.size() < ZqTableFile::maxBytes; ++key)
        bytes += QByteArray::number(key) + ";6\r\n";
    // Leaves two bytes free for the closing CRLF, then goes back to the last complete line so that
    // no half row is left to read.
    bytes.truncate(ZqTableFile::maxBytes - 2);
    bytes.truncate(bytes.lastIndexOf('\n') + 1);
    // One line of blanks fills the gap. With s bytes kept, s + (maxBytes - s - 2) + 2 gives
    // exactly the bound.
    bytes += QByteArray(ZqTableFile::maxBytes - bytes.size() - 2, ' ') + "\r\n";
    QCOMPARE(bytes.size(), ZqTableFile::maxBytes);
    const QString atBound = writeRaw(dir, "bound.csv", bytes);
    // A single byte more has to tip the file over the bound.
    const QString beyond = writeRaw(dir, "beyond.csv", bytes + "\n");
    ZqData t;
    ZqFileProblem problem;
    QVERIFY(t.readFromFile(atBound, ";", &problem));
    QVERIFY(t.count() > 1000);
    // Swaps the rows just read for one known row, so the last comparison shows that the refused
    // read left the table alone.
    t.clear();
    t.setValue(4, "D", 6);
    QVERIFY(!t.readFromFile(beyond, ";", &problem));
    QCOMPARE(problem.line, 0);
    QCOMPARE(problem.reason, QStringLiteral("it is %1 bytes long, more than any such file holds (at most %2)")
                                 .arg(ZqTableFile::maxBytes + 1)
                                 .arg(ZqTableFile::maxBytes));
    QCOMPARE(dump(t), QString("4:D=6,index=4"));
}

void tst_ZqData::writeFile_data()
{
    QTest::addColumn<QStringList>("show");
    QTest::addColumn<QVariantList>("cells");  // key, column, value, ...
    QTest::addColumn<QByteArray>("bytes");
    // With no show headers the index column leads and the others follow by name.
    QTest::newRow("tool row") << QStringList()
        << QVariantList{1, "D", 6, 1, "GCode", "T1", 1, "H", 25.5}
        << QByteArray("index;D;GCode;H\r\n1;6;T1;25.5\r\n");
    // The header line is written even without rows, so the file is not empty.
    QTest::newRow("empty table") << QStringList() << QVariantList() << QByteArray("index\r\n");
    // "0,25" reads as one number with a decimal comma and becomes 0.25, while "1,2,3" is no number
    // and stays. The empty D still gets its column.
    QTest::newRow("decimal comma") << QStringList()
        << QVariantList{1, "A", "0,25", 1, "B", "1,2,3", 1, "C", "T1", 1, "D", ""}
        << QByteArray("index;A;B;C;D\r\n1;0.25;1,2,3;T1;\r\n");
    // The index column comes first although X is listed before it, then X, then A, which the list
    // does not name. Row 2 precedes row 5 although it was set later.
    QTest::newRow("show headers first, absent cells empty") << QStringList{"X", "index"}
        << QVariantList{5, "A", 1, 2, "X", 2}
        << QByteArray("index;X;A\r\n2;2;\r\n5;;1\r\n");
    QTest::newRow("windows-1251") << QStringList() << QVariantList{3, "Name", tool1}
        << QByteArray("index;Name\r\n3;" + tool1Cp1251 + "\r\n");
    // A raw separator would add a cell and a raw break would add a line. Both the name "K;L" and
    // the value "a;b" get a comma instead, and CRLF counts as one break, giving one blank.
    QTest::newRow("separator and line breaks replaced") << QStringList()
        << QVariantList{1, "N", "a;b", 1, "M", "one\r\ntwo\nthree\rfour", 1, "K;L", "x"}
        << QByteArray("index;K,L;M;N\r\n1;x;one two three four;a,b\r\n");
}

void tst_ZqData::writeFile()
{
    QFETCH(QStringList, show);
    QFETCH(QVariantList, cells);
    QFETCH(QByteArray, bytes);
    ZqData t;
    t.setShowHeaders(show);
    // Takes the cells three at a time. The bound i + 2 keeps all three inside the list, and an
    // empty list makes no pass.
    for (int i = 0; i + 2 < cells.size(); i += 3)
        t.setValue(cells[i].toInt(), cells[i + 1].toString(), cells[i + 2]);
    QTemporaryDir dir;
    const QString path = dir.filePath("t.csv");
    QVERIFY(t.writeToFile(path, ";"));
    QCOMPARE(readRaw(path), bytes);
}

void tst_ZqData::sanitisedValuesSurviveReload()
{
    ZqData t;
    // Written raw, this value would start a second line "2;broken" that claims key 2, the key of
    // the real second row. Cleaned, it stays one cell: ", 2,broken" follows the word.
    t.setValue(1, "Name", tool1 + ";\r\n2;broken");
    t.setValue(1, "D", 6);
    t.setValue(2, "Name", "T2");
    QTemporaryDir dir;
    const QString path = dir.filePath("t.csv");
    QVERIFY(t.writeToFile(path, ";"));
    ZqData back;
    QVERIFY(back.readFromFile(path, ";"));
    QCOMPARE(dump(back), "1:D=6,Name=" + tool1 + ", 2,broken,index=1|2:Name=T2,index=2");
}

void tst_ZqData::failedWriteKeepsPreviousFile()
{
    QTemporaryDir dir;
    const QByteArray previous("index;D\r\n1;6\r\n");
    const QString path = writeRaw(dir, "tools.csv", previous);
    ZqData t;
    // 5000 names of 40 characters make over 200000 bytes, far beyond the 4096 allowed below, so
    // the write has to fail partway.
    for (int key = 0; key < 5000; ++key)
        t.setValue(key, "Name", QString(40, 'x'));
    {
        // The braces end the limit's life before the checks that follow.
        FileSizeLimit limit(4096);
        QVERIFY(!t.writeToFile(path, ";"));
    }
    QCOMPARE(readRaw(path), previous);
    // No temporary or partly written file may stay beside the old one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"tools.csv"});
}

// A row given to the table by whatever way: what the file could not give
// back is not written, the previous file stays, and the error names it.
void tst_ZqData::unheldTextIsNotWritten_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");
    QTest::newRow("control character") << "Name" << "T2\x03" << "line 3, column \"Name\": \"T2\x03\" holds the control "
                                                                "character U+0003";
    QTest::newRow("outside the code page") << "Name" << QString::fromUtf8("Ø6") << QString::fromUtf8("\"Ø\" (U+00D8)");
    QTest::newRow("column name") << QString::fromUtf8("Länge") << "6"
                                 << QString::fromUtf8("the column name \"Länge\" holds the character \"ä\"");
}

void tst_ZqData::unheldTextIsNotWritten()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QByteArray previous("index;D\r\n1;6\r\n");
    const QString path = writeRaw(dir, "tools.csv", previous);
    ZqData t;
    // A good row goes ahead of the bad one: a single bad cell or column name has to refuse the
    // whole table, not just its own row.
    t.setValue(1, "D", 6);
    t.setValue(2, column, value);
    QString why;
    QVERIFY(!t.writeToFile(path, ";", &why));
    QVERIFY2(why.contains(error), qPrintable(why));
    QCOMPARE(readRaw(path), previous);
}

void tst_ZqData::writeToDirectoryFails()
{
    QTemporaryDir dir;
    // The first path is a folder itself, the second lies in a folder that does not exist. An empty
    // table still has a header to write, so neither call can succeed for lack of content.
    QVERIFY(!ZqData().writeToFile(dir.path(), ";"));
    QVERIFY(!ZqData().writeToFile(dir.filePath("missing/tools.csv"), ";"));
}

void tst_ZqData::ownFileName()
{
    ZqData t;
    t.setValue(1, "D", 6);
    // Without a path argument both calls use the table's own file name, and fail while none is
    // set.
    QVERIFY(!t.write(";"));
    QVERIFY(!t.read(";"));
    QTemporaryDir dir;
    t.setFileName(dir.filePath("sc.csv"));
    QVERIFY(t.write(";"));
    // The copy takes the file name along and clear() drops only the rows, so read() finds the file
    // that the original wrote.
    ZqData copy = t;
    copy.clear();
    QCOMPARE(copy.getFileName(), t.getFileName());
    QVERIFY(copy.read(";"));
    QCOMPARE(dump(copy), QString("1:D=6,index=1"));
}

void tst_ZqData::positionsAndKeys()
{
    ZqData t;
    // Inserted as 7, 2, 5 but ordered by key: positions 0, 1, 2 are keys 2, 5, 7. Position 1
    // therefore gives 5 * 10 = 50 below.
    for (int key : {7, 2, 5})
        t.setValue(key, "D", key * 10);
    QCOMPARE(t.count(), 3);
    QCOMPARE(t.getKeyAt(0), 2);
    QCOMPARE(t.getKeyAt(2), 7);
    // Positions on either side of the range give -1, as does a key that is not there.
    QCOMPARE(t.getKeyAt(-1), -1);
    QCOMPARE(t.getKeyAt(3), -1);
    QCOMPARE(t.getIndexAt(5), 1);
    QCOMPARE(t.getIndexAt(6), -1);
    QCOMPARE(t.getValueAt(1, "D").toInt(), 50);
    QCOMPARE(t.getValueAt(1, "H", "def").toString(), QString("def"));
    QCOMPARE(t.getValueAt(-1, "D", "def").toString(), QString("def"));
    QCOMPARE(t.getValueAt(3, "D", "def").toString(), QString("def"));
    QVERIFY(t.getDataAt(3).isEmpty());
    QCOMPARE(t.getValue(9, "D", -1).toInt(), -1);
}

void tst_ZqData::setAndTake()
{
    ZqData t;
    t.setValue(4, "D", 6);
    QCOMPARE(t.getData(4), (QVariantMap{{"index", 4}, {"D", 6}}));
    // The key argument wins over an index cell in the given row: 99 is replaced by 3.
    QVERIFY(t.setData(3, {{"index", 99}, {"H", 1.5}}));
    QCOMPARE(t.getValue(3, "index").toInt(), 3);

    // The keys are now 3 and 4, so position 1 is key 4. The old D and index cells go, since the
    // row is replaced and not merged.
    QVERIFY(t.setDataAt(1, {{"X", 1}}));  // stored as given, under key 4
    QCOMPARE(t.getData(4), (QVariantMap{{"X", 1}}));
    // Position 2 equals the count: setDataAt() replaces existing rows and does not append.
    QVERIFY(!t.setDataAt(2, {{"X", 2}}));
    QVERIFY(!t.setDataAt(-1, {{"X", 2}}));
    QCOMPARE(t.count(), 2);
    QVERIFY(!t.contains(-1));

    // Taking a row also removes it, so the second call gives an empty row.
    QCOMPARE(t.takeData(3).value("H").toDouble(), 1.5);
    QVERIFY(t.takeData(3).isEmpty());
    QVERIFY(!t.contains(3));
    t.setShowHeaders({"D"});
    t.clear();
    QCOMPARE(t.count(), 0);
    QCOMPARE(t.getShowHeaders(), QStringList{"D"});
}

void tst_ZqData::headers()
{
    ZqData t;
    t.setShowHeaders({"X", "index"});
    t.setData(1, {{"A", 1}, {"X", 2}});
    t.setData(0, {{"Z", 1}});
    // "index" leads although listed second. After the listed X come the rows' own columns in key
    // order: row 0 brings Z before row 1 brings A.
    QCOMPARE(t.getHeaders(), (QStringList{"index", "X", "Z", "A"}));
}

// Readers keep values derived from rows while the stamp is unchanged: every
// change must take a new stamp, a copy must keep it, reads must not touch it.
void tst_ZqData::stampMarksEveryChange()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("t.csv");
    ZqData d;
    d.setData(1, {{"X", 1}});
    QVERIFY(d.writeToFile(file, ";"));
    // The order matters, since the changes run one after another on the same table: takeData(2)
    // needs the row that the first one adds, and clear() needs rows left to drop.
    const std::function<void(ZqData &)> changes[] = {
        [](ZqData &t) { t.setData(2, {{"X", 2}}); },
        [](ZqData &t) { t.setValue(1, "X", 5); },
        [](ZqData &t) { t.setDataAt(0, {{"X", 6}}); },
        [](ZqData &t) { t.takeData(2); },
        [&](ZqData &t) { t.readFromFile(file, ";"); },
        [](ZqData &t) { t.clear(); },
    };
    for (const auto &change : changes) {
        const ZqData copy = d;
        QCOMPARE(copy.stamp(), d.stamp());
        // The results are dropped on purpose; these calls only have to leave the stamp as it was.
        d.getValue(1, "X");
        d.getHeaders();
        QCOMPARE(d.stamp(), copy.stamp());
        change(d);
        QVERIFY(d.stamp() != copy.stamp());
    }
}

QTEST_GUILESS_MAIN(tst_ZqData)
#include "tst_zqdata.moc"
