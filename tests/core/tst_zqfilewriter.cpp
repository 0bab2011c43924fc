#include "filesizelimit.h"
#include "fulldisk.h"
#include "rawfile.h"
#include "translatedmessages.h"
#include "zqfilewriter.h"

#include <QtTest>

#include <functional>

using Write = std::function<bool(const QString &file, QString *error)>;
Q_DECLARE_METATYPE(Write)

// The one way files are written: on a full disk, a read-only file or a
// missing folder the old file stays whole and the reason comes back.
class tst_ZqFileWriter : public QObject
{
    Q_OBJECT

private:
    // More than a page, so no write of it fits into the last page's rest.
    static QByteArray newContent() { return QByteArray(3 * 4096 + 17, 'n'); }

private slots:
    void fullDiskKeepsOldFile_data()
    {
        QTest::addColumn<Write>("write");
        QTest::addColumn<bool>("appends");
        QTest::newRow("whole content") << Write([](const QString &file, QString *error) {
            return ZqFileWriter::save(file, newContent(), error);
        }) << false;
        QTest::newRow("in pieces") << Write([](const QString &file, QString *error) {
            ZqFileWriter out(file);
            bool ok = out.open();
            for (int at = 0; ok && at < newContent().size(); at += 4096)
                ok = out.write(newContent().mid(at, 4096));
            ok = ok && out.commit();
            *error = out.errorString();
            return ok;
        }) << false;
        QTest::newRow("scratch file") << Write([](const QString &file, QString *error) {
            ZqFileWriter out(file);
            const bool ok = out.openScratch(newContent().size()) && out.write(newContent()) && out.commit();
            *error = out.errorString();
            return ok;
        }) << false;
        QTest::newRow("appended line") << Write([](const QString &file, QString *error) {
            QFile log(file);   // opened by the writer, as the logs are
            return ZqFileWriter::append(log, newContent(), error);
        }) << true;
    }

    void fullDiskKeepsOldFile()
    {
        QFETCH(Write, write);
        QFETCH(bool, appends);
        QTemporaryDir dir;
        FullDisk disk(dir.path());
        if (!disk.available())
            QSKIP(qPrintable(disk.why()));
        const QByteArray old = "old content\r\n";
        const QString file = writeRaw(dir, "tools.csv", old);
        QVERIFY(disk.fill());

        QString error;
        QVERIFY(!write(file, &error));
        QCOMPARE(error, QStringLiteral("No space left on device"));
        QCOMPARE(readRaw(file), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"tools.csv"});

        disk.release();
        QVERIFY2(write(file, &error), qPrintable(error));
        QCOMPARE(readRaw(file), appends ? old + newContent() : newContent());
    }

    // Nothing is left where the new file would have been.
    // The reason is the program's English text on a desktop in another
    // language too, whether the C library or Qt reported it.
    void reasonInEnglish_data() { fullDiskKeepsOldFile_data(); }

    void reasonInEnglish()
    {
        QFETCH(Write, write);
        TranslatedMessages german;
        if (!german.available())
            QSKIP("this machine has no German locale with the C library's translations");
        QTemporaryDir dir;
        const QString file = writeRaw(dir, "tools.csv", "old");
        QString error;
        {
            FileSizeLimit limit(1024);
            QVERIFY(!write(file, &error));
        }
        QCOMPARE(error, QStringLiteral("File too large"));
        QCOMPARE(readRaw(file), QByteArray("old"));
    }

    void fullDiskNewFile()
    {
        QTemporaryDir dir;
        FullDisk disk(dir.path());
        if (!disk.available())
            QSKIP(qPrintable(disk.why()));
        QVERIFY(disk.fill());
        QString error;
        QVERIFY(!ZqFileWriter::save(dir.filePath("sc.csv"), newContent(), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    // A file nobody may write was protected on purpose, also against root.
    void readOnlyFileStays()
    {
        QTemporaryDir dir;
        const QString file = writeRaw(dir, "mmconfig.xml", "<VeskarConfig/>\n");
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QString error;
        QVERIFY(!ZqFileWriter::save(file, "other", &error));
        QCOMPARE(error, QStringLiteral("the file is read-only"));
        QFile log(file);
        error.clear();
        QVERIFY(!ZqFileWriter::append(log, "appended", &error));
        QCOMPARE(error, QStringLiteral("the file is read-only"));
        QCOMPARE(readRaw(file), QByteArray("<VeskarConfig/>\n"));
    }

    void unwritablePlaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing folder") << "missing/tools.csv";
        QTest::newRow("a folder") << "folder";
    }

    void unwritablePlaces()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QString error;
        QVERIFY(!ZqFileWriter::save(dir.filePath(name), "x", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    }

    // A scratch file holds what was written, however much was reserved, and
    // replaces the old file only at its commit.
    void scratchHoldsWhatWasWritten_data()
    {
        QTest::addColumn<qint64>("reserved");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("less than reserved") << qint64(1 << 20) << newContent();
        QTest::newRow("as much as reserved") << qint64(newContent().size()) << newContent();
        QTest::newRow("more than reserved") << qint64(10) << newContent();
        QTest::newRow("nothing reserved") << qint64(0) << newContent();
        QTest::newRow("nothing written") << qint64(4096) << QByteArray();
    }

    void scratchHoldsWhatWasWritten()
    {
        QFETCH(qint64, reserved);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString file = writeRaw(dir, "prog.bkp", "old copy\n");
        ZqFileWriter out(file);
        QVERIFY(out.openScratch(reserved));
        QVERIFY(out.write(content.left(100)) && out.write(content.mid(100)));
        QCOMPARE(readRaw(file), QByteArray("old copy\n"));
        QVERIFY2(out.commit(), qPrintable(out.errorString()));
        QCOMPARE(readRaw(file), content);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"prog.bkp"});
    }

    // A writer dropped before its commit leaves the old file and no stray copy.
    void uncommittedIsDiscarded()
    {
        QTemporaryDir dir;
        const QString file = writeRaw(dir, "state", "old");
        {
            ZqFileWriter out(file);
            QVERIFY(out.open());
            QVERIFY(out.write("new"));
        }
        {
            ZqFileWriter out(file);
            QVERIFY(out.openScratch(100));
            QVERIFY(out.write("new"));
        }
        QCOMPARE(readRaw(file), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"state"});
    }
};

QTEST_GUILESS_MAIN(tst_ZqFileWriter)
#include "tst_zqfilewriter.moc"
