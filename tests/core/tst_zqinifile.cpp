#include "fulldisk.h"
#include "rawfile.h"
#include "zqinifile.h"

#include <QtTest>

#include <QSettings>

// The window's settings files: what counts as one the program wrote whole,
// and writing them so that a full disk or a read-only file keeps them.
class tst_ZqIniFile : public QObject
{
    Q_OBJECT

private:
    const QStringList required = {"ver", "View/maxShowPoint"};
    const ZqIniFile::Kinds kinds = {{"autoOn", ZqIniFile::Kind::Flag},
                                    {"View/maxShowPoint", ZqIniFile::Kind::Count},
                                    {"View/typeVisual", ZqIniFile::Kind::Whole},
                                    {"View/opacityHideValue", ZqIniFile::Kind::Real}};

    // As the window writes it: the first key in [General], View last.
    static QByteArray written()
    {
        return "[General]\nautoOn=false\nver=2.2.75\n\n[Font]\nmain=\"DejaVu Sans,13,-1,5,50,0,0,0,0,0\"\n\n"
               "[View]\nmaxShowPoint=250000\nzoomDir=true\n";
    }

private slots:
    void check_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("as written") << written() << 0 << "";
        QTest::newRow("by hand, without the first key") << QByteArray("[Program]\nautoLoad=false\n") << 0 << "";
        QTest::newRow("CR LF, comments, blank lines") << QByteArray("; mine\r\n\r\nver=1\r\n[View]\r\nmaxShowPoint=5\r\n")
                                                      << 0 << "";
        QTest::newRow("empty") << QByteArray() << 0 << "empty";
        QTest::newRow("cut in a line") << written().left(written().indexOf("DejaVu") + 3) << 6 << "cut short";
        QTest::newRow("cut at a line end") << written().left(written().indexOf("[View]")) << 0
                                           << "View/maxShowPoint is missing";
        QTest::newRow("not a key") << QByteArray("ver=1\nspindle on\n") << 2 << "neither";
        QTest::newRow("junk") << QByteArray("\x7f" "ELF\x02\x01;\0\0=\n", 11) << 1 << "control characters";
        // A value not of its kind, or a group or key given twice, is damage
        // too: it must not become true, or replace what came first.
        QTest::newRow("flag maybe") << QByteArray("ver=1\nautoOn=maybe\n") << 2
                                    << "the value \"maybe\" of autoOn is neither true nor false";
        QTest::newRow("flag 1") << QByteArray("autoOn=1\n") << 1 << "neither true nor false";
        QTest::newRow("negative count") << QByteArray("[View]\nmaxShowPoint=-5\n") << 2
                                        << "the value \"-5\" of View/maxShowPoint is not a whole number from 0";
        QTest::newRow("whole in quotes") << QByteArray("[View]\ntypeVisual=\"2\"\n") << 0 << "";
        QTest::newRow("real as the settings write a float")
            << QByteArray(R"([View])" "\n" R"(opacityHideValue=@Variant(\0\0\0\x87>\xa8\xf5\xc3))" "\n") << 0 << "";
        QTest::newRow("real not finite") << QByteArray("[View]\nopacityHideValue=inf\n") << 2 << "not a finite number";
        QTest::newRow("group twice") << QByteArray("[Program]\nfile=a.nc\n[View]\nzoomDir=true\n[Program]\nfile=b.nc\n")
                                     << 5 << "the group [Program] is given twice (first at line 1)";
        QTest::newRow("key twice") << QByteArray("ver=1\n[General]\nver=2\n") << 3
                                   << "the key ver is given twice (first at line 1)";
        QTest::newRow("same key, other groups") << QByteArray("[A]\nx=1\n[B]\nx=2\n") << 0 << "";
    }

    void check()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const ZqFileProblem problem = ZqIniFile::check(writeRaw(dir, "config.ini", bytes), required, nullptr, kinds);
        QCOMPARE(problem.isDamaged(), !reason.isEmpty());
        QCOMPARE(problem.line, line);
        QVERIFY2(problem.reason.contains(reason), qPrintable(problem.reason));
        QVERIFY(!ZqIniFile::check(dir.filePath("missing.ini"), required).isDamaged());
    }

    // A damaged file gives only what comes before its damage: the first of a
    // group given twice, nothing of a value not of its kind.
    void readsUpToTheDamage()
    {
        QTemporaryDir dir;
        const QString file = writeRaw(dir, "config.ini", "[General]\nver=1\nautoOn=maybe\n[Program]\nfile=a.nc\n"
                                                         "[Program]\nfile=b.nc\n");
        ZqFileProblem problem = ZqIniFile::check(file, {}, nullptr, kinds);
        QCOMPARE(problem.line, 3);
        QStringList keys;
        ZqIniFile::read(file, problem, nullptr, [&](QSettings &ini) { keys = ini.allKeys(); });
        QCOMPARE(keys, QStringList{"ver"});

        writeRaw(dir, "config.ini", "[General]\nver=1\nautoOn=true\n[Program]\nfile=a.nc\n[Program]\nfile=b.nc\n");
        problem = ZqIniFile::check(file, {}, nullptr, kinds);
        QCOMPARE(problem.line, 6);
        QString program;
        ZqIniFile::read(file, problem, nullptr, [&](QSettings &ini) { program = ini.value("Program/file").toString(); });
        QCOMPARE(program, "a.nc");
        ZqIniFile::read(file, {}, nullptr, [&](QSettings &ini) { program = ini.value("Program/file").toString(); });
        QCOMPARE(program, "b.nc");
    }

    // The values land, keys of another version stay, and the result reads
    // as one the program wrote whole.
    void saveKeepsOtherKeys()
    {
        QTemporaryDir dir;
        const QString file = writeRaw(dir, "state", "[General]\nfutureKey=7\n");
        const QVariantMap values = {{"geometry", QByteArray("\x01\x02\0g", 4)}, {"windowState", QByteArray("w")},
                                    {"Position/manualTracking", true}};
        QString error;
        QVERIFY2(ZqIniFile::save(file, values, "UTF-8", &error), qPrintable(error));
        QSettings back(file, QSettings::IniFormat);
        back.setIniCodec("UTF-8");
        QCOMPARE(back.value("geometry").toByteArray(), QByteArray("\x01\x02\0g", 4));
        QCOMPARE(back.value("Position/manualTracking").toBool(), true);
        QCOMPARE(back.value("futureKey").toInt(), 7);
        QVERIFY(!ZqIniFile::check(file, {"geometry", "windowState"}, "UTF-8").isDamaged());
    }

    void failedSaveKeepsTheFile_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << true << QStringLiteral("No space left on device");
        QTest::newRow("read-only") << false << "the file is read-only";
    }

    void failedSaveKeepsTheFile()
    {
        QFETCH(bool, fullDisk);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        FullDisk disk(dir.path());
        if (fullDisk && !disk.available())
            QSKIP(qPrintable(disk.why()));
        const QString file = writeRaw(dir, "config.ini", written());
        if (fullDisk)
            QVERIFY(disk.fill());
        else
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
        QString error;
        QVERIFY(!ZqIniFile::save(file, {{"ver", "2.2.75"}, {"minuteLife", 751}}, nullptr, &error));
        QCOMPARE(error, reason);
        QCOMPARE(readRaw(file), written());
    }
};

QTEST_GUILESS_MAIN(tst_ZqIniFile)
#include "tst_zqinifile.moc"
