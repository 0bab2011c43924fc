#include "fulldisk.h"
#include "rawfile.h"
#include "zqdamagedfile.h"

#include <QtTest>

// A configuration file that did not read whole: one message with the file,
// the line and the reason, and the damaged bytes kept beside it.
class tst_ZqDamagedFile : public QObject
{
    Q_OBJECT

private:
    const QDateTime morning{QDate(2026, 3, 5), QTime(9, 4, 3)};

private slots:
    void messageNamesFileLineReasonAndCopy()
    {
        QTemporaryDir dir;
        const QString file = writeRaw(dir, "tools.csv", "index;D\r\n1;6\r\n2;");
        const QString text = ZqDamagedFile::report(file, {3, "1 fields where the header has 2"}, morning);
        QCOMPARE(text, "The file " + file + " is damaged at line 3: 1 fields where the header has 2. "
                       "The damaged file is kept as tools.csv.damaged-20260305-090403. "
                       "It is not saved over until it reads correctly or you choose to replace it.");
        QCOMPARE(readRaw(dir.filePath("tools.csv.damaged-20260305-090403")), readRaw(file));
        QCOMPARE(readRaw(file), QByteArray("index;D\r\n1;6\r\n2;"));
    }

    // A reason that ends its own sentence (the XML reader's do) ends it once.
    void reasonEndsItsSentenceOnce()
    {
        QTemporaryDir dir;
        const QString file = writeRaw(dir, "mmconfig.xml", "<VeskarConfig>");
        const QString text = ZqDamagedFile::report(file, {1, "Premature end of document."}, morning);
        QVERIFY2(text.startsWith("The file " + file + " is damaged at line 1: Premature end of document. The damaged"),
                 qPrintable(text));
    }

    // What a damaged file still holds, counted a piece at a time: a pattern
    // across two pieces counts once, blank lines and the header do not count.
    void whatTheFileHolds()
    {
        QTemporaryDir dir;
        QByteArray xml = "<Drive>";
        xml += QByteArray((1 << 16) - xml.size() - 4, ' ') + "<ZqGDrive a='1'/><VeskarDrive/><ZqGD";
        const QString config = writeRaw(dir, "mmconfig.xml", xml);
        QCOMPARE(ZqDamagedFile::count(config, {"<ZqGDrive", "<VeskarDrive"}), 2);
        const QString table = writeRaw(dir, "tools.csv", "index;D\r\n1;6\r\n\r\n  \r\n2;\r\n3");
        QCOMPARE(ZqDamagedFile::rows(table), 3);
        QCOMPARE(ZqDamagedFile::rows(dir.filePath("missing.csv")), 0);
    }

    // The same damage at every start is kept once; other damage is kept too.
    void copiesAreKeptOncePerContent()
    {
        QTemporaryDir dir;
        const QString file = writeRaw(dir, "sc.csv", "junk");
        ZqDamagedFile::report(file, {1, "x"}, morning);
        ZqDamagedFile::report(file, {1, "x"}, morning.addDays(1));
        QCOMPARE(QDir(dir.path()).entryList({"sc.csv.damaged-*"}), QStringList{"sc.csv.damaged-20260305-090403"});

        writeRaw(dir, "sc.csv", "other junk");
        const QString text = ZqDamagedFile::report(file, {0, "the file is empty"}, morning);
        QVERIFY2(text.contains(" is damaged: the file is empty. "), qPrintable(text));
        QCOMPARE(QDir(dir.path()).entryList({"sc.csv.damaged-*"}),
                 (QStringList{"sc.csv.damaged-20260305-090403", "sc.csv.damaged-20260305-090403-2"}));
        QCOMPARE(readRaw(dir.filePath("sc.csv.damaged-20260305-090403-2")), QByteArray("other junk"));
    }

    // Gone (or unreadable) by the time it is told: the message says so and
    // no empty copy stands for it.
    void unreadableFileHasNoCopy()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("tools.csv");
        const QString text = ZqDamagedFile::report(file, {2, "x"}, morning);
        QVERIFY2(text.contains(" is damaged at line 2: x. No copy of it could be kept (the file cannot be read). "),
                 qPrintable(text));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void noRoomForTheCopy()
    {
        QTemporaryDir dir;
        FullDisk disk(dir.path());
        if (!disk.available())
            QSKIP(qPrintable(disk.why()));
        const QString file = writeRaw(dir, "mmconfig.xml", QByteArray(5000, '<'));
        QVERIFY(disk.fill());
        const QString text = ZqDamagedFile::report(file, {1, "not well-formed"}, morning);
        QVERIFY2(text.contains("No copy of it could be kept (" + QStringLiteral("No space left on device") + ")"),
                 qPrintable(text));
        QCOMPARE(readRaw(file), QByteArray(5000, '<'));
        QVERIFY(QDir(dir.path()).entryList({"*.damaged-*"}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_ZqDamagedFile)
#include "tst_zqdamagedfile.moc"
