/*
 * Drives ZqLog through real files in a temporary program directory and checks the bytes that end
 * up on disk. Debug lines enter through Qt's own logging calls and reach the shared ZqLog
 * instance, while message lines go straight to writeLog() on a local one. The debug tests rely on
 * init() having switched logging on and emptied the log, and they force rotation by padding the
 * file instead of logging megabytes. The two disk tests move the program directory to a volume
 * they can fill, and must move it back for whatever runs next.
 */
#include "fulldisk.h"
#include "rawfile.h"
#include "zqlog.h"
#include "zqlogapp.h"
#include "zqpaths.h"

#include <QtTest>

#include <QRegularExpression>
#include <QTemporaryDir>

// The debug log: its line form, repeats, rotation at the size bound into two
// backups, clearing and the debug bundle; the daily message log's folders and
// line form.
class tst_ZqLog : public QObject
{
    Q_OBJECT

private:
    // Shared by the whole run. init() clears only the debug log, so a message log written in here
    // would stay and upset the line count in messageLogAppendsLines().
    QTemporaryDir dir;

    // Index 0 is the log being written, 1 the newer backup and 2 the older one.
    static QString file(int n) { return ZqLog::debugFiles().at(n); }

    // Pads the current debug log with blank lines to exactly `size` bytes.
    static void padTo(qint64 size)
    {
        // The padding is spaces without a line end, so the next line logged to the same file
        // continues right behind it. Closing the file on return flushes the padding before the
        // next message is logged.
        QFile f(file(0));
        QVERIFY(f.open(QIODevice::Append));
        const qint64 missing = size - f.size();
        // A failed check here leaves only this helper; the calling test runs on, though it is
        // already marked as failed.
        QVERIFY(missing > 0);
        f.write(QByteArray(missing, ' '));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        ZqPaths::setProgramDir(dir.path());
    }

    // Runs before each data row too, so the second row of bundle() finds no backups left from the
    // first: clearing has to remove those as well as the current log.
    void init()
    {
        ZqLog::getInstance()->setEnableDebug(true);
        ZqLog::getInstance()->clearDebug();
    }

    void cleanup() { ZqLog::getInstance()->setEnableDebug(false); }

    void lineHasTimeLevelCategoryAndText()
    {
        qCWarning(lcApp, "spindle %d", 3);
        qInfo("plain info");
        // Lines end in CR LF, so splitting at the LF leaves a CR on each part and an empty part at
        // the end: two messages give three parts.
        const QList<QByteArray> lines = readRaw(file(0)).split('\n');
        QVERIFY(lines.size() >= 3);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d;warning;veskar\\.app;spindle 3\\r$"))
                     .match(QString::fromUtf8(lines.at(0)))
                     .hasMatch(),
                 lines.at(0).constData());
        QVERIFY2(lines.at(1).endsWith(";info;default;plain info\r"), lines.at(1).constData());
    }

    void repeatedTextIsWrittenOnce()
    {
        // Only a direct repeat is dropped: x, x, y, x is logged as x, y, x. The last x must
        // therefore stand behind the y.
        for (const char *text : {"x", "x", "y", "x"})
            qInfo("%s", text);
        const QByteArray log = readRaw(file(0));
        QCOMPARE(log.count(";x\r\n"), 2);
        QCOMPARE(log.count(";y\r\n"), 1);
        QVERIFY(log.indexOf(";y\r\n") < log.lastIndexOf(";x\r\n"));
    }

    void rotatesOnlyAboveTheBound()
    {
        qInfo("first");
        padTo(ZqLog::maxDebugSize);
        // The size is compared before the write and must exceed the bound. At exactly maxDebugSize
        // this line still goes into the old file and takes it past the bound, so the next message
        // is the one that rotates.
        qInfo("at the bound");           // exactly at the bound: no rotation, then past it
        QVERIFY(!QFile::exists(file(1)));
        const QByteArray full = readRaw(file(0));
        QVERIFY(full.size() > ZqLog::maxDebugSize);
        qInfo("after the bound");
        QCOMPARE(readRaw(file(1)), full);
        QVERIFY(readRaw(file(0)).endsWith(";after the bound\r\n"));
        QCOMPARE(readRaw(file(0)).count('\n'), 1);
    }

    void threeRotationsKeepTheTwoNewest()
    {
        for (const char *text : {"one", "two", "three"}) {
            qInfo("%s", text);
            // One byte over the bound makes the next message rotate first. "two" pushes "one" to
            // the first backup, "three" pushes it to the second, and "four" drops it, leaving
            // four, three, two.
            padTo(ZqLog::maxDebugSize + 1);
        }
        qInfo("four");
        QVERIFY(readRaw(file(0)).contains(";four\r\n"));
        QVERIFY(readRaw(file(1)).contains(";three\r\n"));
        QVERIFY(readRaw(file(2)).contains(";two\r\n"));
        const QStringList all = QDir(ZqLog::debugDir()).entryList(QDir::Files);
        QCOMPARE(all.size(), 3);
        for (const QString &f : ZqLog::debugFiles())
            QVERIFY(!readRaw(f).contains(";one\r\n"));
    }

    void clearStartsANewFile()
    {
        qInfo("old");
        ZqLog::getInstance()->clearDebug();
        QVERIFY(!QFile::exists(file(0)));
        qInfo("new");
        QVERIFY(readRaw(file(0)).contains(";new\r\n"));
        QVERIFY(!readRaw(file(0)).contains(";old\r\n"));
    }

    void switchedOffWritesNothing()
    {
        qInfo("on");
        ZqLog::getInstance()->setEnableDebug(false);
        QVERIFY(!ZqLog::isEnableDebug());
        qInfo("off");
        QVERIFY(readRaw(file(0)).contains(";on\r\n"));
        QVERIFY(!readRaw(file(0)).contains(";off\r\n"));
    }

    void bundle_data()
    {
        QTest::addColumn<bool>("backups");
        QTest::newRow("with backups") << true;
        QTest::newRow("current log only") << false;
    }

    void bundle()
    {
        QFETCH(bool, backups);
        if (backups) {
            for (const char *text : {"older", "newer"}) {
                qInfo("%s", text);
                padTo(ZqLog::maxDebugSize + 1);
            }
        }
        qInfo("current");
        QTemporaryDir out;
        const QString name = ZqLog::saveDebugFile(out.path(), QStringLiteral("dbg"), QStringLiteral("user"));
        QVERIFY(!name.isEmpty());
        // Six to eight digits are allowed before the dash, but exactly six after it.
        const QRegularExpression form(QStringLiteral("/\\d{6,8}-\\d{6}_%1\\.log$").arg(QCoreApplication::applicationName()));
        QVERIFY2(form.match(name).hasMatch(), qPrintable(name));
        const QByteArray bundle = readRaw(name);
        const QByteArray head = "User comment: user\nDebug comment: dbg\n\n";
        QVERIFY(bundle.startsWith(head));
        // Twelve characters are the time stamp hh:mm:ss:zzz of the current log's first line, which
        // shows that the current log comes directly after the comments.
        QVERIFY(bundle.mid(head.size()).startsWith(readRaw(file(0)).left(12)));
        QCOMPARE(bundle.contains("<<<FILE1>>>\n"), backups);
        QCOMPARE(bundle.contains("<<<FILE2>>>\n"), backups);
        if (backups) {
            // The marker stands ahead of its file's content, so the newer backup lies before the
            // second marker and the older one behind it.
            QVERIFY(bundle.indexOf(";newer\r\n") < bundle.indexOf("<<<FILE2>>>"));
            QVERIFY(bundle.indexOf(";older\r\n") > bundle.indexOf("<<<FILE2>>>"));
        }
    }

    void messageLogFolders_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("path");
        QTest::newRow("5 March 2026") << QDate(2026, 3, 5) << "log/2026/3/202635.log";
        QTest::newRow("1 January 2027") << QDate(2027, 1, 1) << "log/2027/1/202711.log";
        // Month and day carry no leading zeros, so 11 January and 1 November both give the file
        // name 2027111.log. Only the month folder keeps the two days apart.
        QTest::newRow("11 January 2027") << QDate(2027, 1, 11) << "log/2027/1/2027111.log";
        QTest::newRow("1 November 2027") << QDate(2027, 11, 1) << "log/2027/11/2027111.log";
    }

    void messageLogFolders()
    {
        QFETCH(QDate, date);
        QFETCH(QString, path);
        QCOMPARE(ZqLog::messageLogFile(date), QDir(dir.path()).filePath(path));
    }

    void messageLogAppendsLines()
    {
        ZqLog log;
        log.writeLog(QStringLiteral("ZqMessageManager"), QStringLiteral("Taviro::TQR71B;link lost;-1"));
        log.writeLog(QStringLiteral("ZqMessageManager"), QStringLiteral("?::?;second;0"));
        const QList<QByteArray> lines = readRaw(ZqLog::messageLogFile(QDate::currentDate())).split('\n');
        // Two lines and the empty part after the last line end. The count also proves that the
        // second call appended to the file and did not replace it.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d \"ZqMessageManager\"  \"Taviro::TQR71B;link lost;-1\"\\r$"))
                     .match(QString::fromUtf8(lines.at(0)))
                     .hasMatch(),
                 lines.at(0).constData());
        QVERIFY(lines.at(1).endsWith("\"?::?;second;0\"\r"));
    }

    // On a full disk both logs keep every line they held, take no part of a
    // line and tell the operator once, until a line is written again; so
    // does the bundle. The lines are longer than a page: a short one may
    // still fit into the last page the file has.
    void fullDiskKeepsTheLogs()
    {
        QTemporaryDir full;
        FullDisk disk(full.path());
        if (!disk.available())
            QSKIP(qPrintable(disk.why()));
        ZqPaths::setProgramDir(full.path());
        // A failed check returns from the function at once, so the restoring is left to a guard.
        // Being declared after the directory and the disk, it runs before they are destroyed, and
        // the logger no longer points at them by then.
        const auto restore = qScopeGuard([this] {
            ZqPaths::setProgramDir(dir.path());
            ZqLog::getInstance()->setEnableDebug(true);
        });
        ZqLog::getInstance()->setEnableDebug(true);
        qInfo("before the disk filled");
        ZqLog log;
        // Both logs need some content while there is still room; the copies read below are what
        // the files must equal after the failed writes.
        log.writeLog(QStringLiteral("ZqMessageManager"), QStringLiteral("first"));
        const QString messages = ZqLog::messageLogFile(QDate::currentDate());
        const QByteArray debugBefore = readRaw(file(0));
        const QByteArray messagesBefore = readRaw(messages);
        QVERIFY(debugBefore.contains("before the disk filled") && messagesBefore.contains("first"));
        QVERIFY(disk.fill());

        QSignalSpy debugFailed(ZqLog::getInstance(), &ZqLog::writeFailed);
        QSignalSpy messageFailed(&log, &ZqLog::writeFailed);
        const QString reason = QStringLiteral("No space left on device");
        qInfo("%s", QByteArray(6000, 'a').constData());
        // Two message lines fail in a row, yet the count below stays at one: the second failure is
        // not reported again.
        for (const char c : {'b', 'c'})
            log.writeLog(QStringLiteral("ZqMessageManager"), QString(6000, QLatin1Char(c)));
        QCOMPARE(readRaw(file(0)), debugBefore);
        QCOMPARE(readRaw(messages), messagesBefore);
        QCOMPARE(debugFailed.count(), 1);
        QCOMPARE(debugFailed.at(0).at(0).toString(), "The debug log " + file(0) + " is not written: " + reason);
        QCOMPARE(messageFailed.count(), 1);
        QCOMPARE(messageFailed.at(0).at(0).toString(), "The message log " + messages + " is not written: " + reason);
        QVERIFY(ZqLog::saveDebugFile(QString(), "dbg", "user").isEmpty());
        // A bundle that cannot be written is reported through the shared instance's signal, so it
        // lands in the same spy as the debug log's failure.
        QVERIFY(debugFailed.last().at(0).toString().endsWith(".log is not written: " + reason));
        // Bundle names have an underscore before the application name, so this pattern would find
        // a partly written bundle left among the debug logs.
        QVERIFY(QDir(ZqLog::debugDir()).entryList({"*_*.log"}).isEmpty());

        disk.release();
        // A line that is written successfully arms the report again. The refill and the long line
        // after it must then add exactly one signal, counted from `told` because earlier failures
        // are already in the spy.
        qInfo("room again");
        QVERIFY(readRaw(file(0)).endsWith(";room again\r\n"));
        QVERIFY(disk.fill());
        const int told = debugFailed.count();
        qInfo("%s", QByteArray(6000, 'd').constData());
        QCOMPARE(debugFailed.count(), told + 1);
    }

    // The day's first line on a full disk: no empty day log is left behind.
    void fullDiskLeavesNoEmptyDayLog()
    {
        QTemporaryDir full;
        FullDisk disk(full.path());
        if (!disk.available())
            QSKIP(qPrintable(disk.why()));
        ZqPaths::setProgramDir(full.path());
        const auto restore = qScopeGuard([this] { ZqPaths::setProgramDir(dir.path()); });
        // Filled before anything is logged, so the day's file does not exist yet. If the write
        // fails after the file was created, the file has to be removed again.
        QVERIFY(disk.fill());
        ZqLog log;
        QSignalSpy failed(&log, &ZqLog::writeFailed);
        log.writeLog(QStringLiteral("ZqMessageManager"), QString(6000, QLatin1Char('a')));
        QCOMPARE(failed.count(), 1);
        QVERIFY(!QFileInfo::exists(ZqLog::messageLogFile(QDate::currentDate())));
    }
};

QTEST_MAIN(tst_ZqLog)
#include "tst_zqlog.moc"
