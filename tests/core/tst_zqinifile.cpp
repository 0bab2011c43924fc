/*
 * Runs ZqIniFile on small files in temporary folders and compares the damage reported, the
 * settings handed over and the bytes left on disk. One table from settings() serves checking,
 * loading and saving: its setters append to taken and its getters read held, so a test fills held
 * before saving and clears taken before loading. The rows of check() judge files only,
 * loadTakesAllOrNothing() looks at what is delivered, and tableRoundTrip() joins save and load.
 * The last two tests save over an existing file, once with success and once against a full disk or
 * missing write permission.
 */
#include "fulldisk.h"
#include "rawfile.h"
#include "scopedlocale.h"
#include "zqinifile.h"

#include <QtTest>

#include <QSettings>

// The window's settings files: what counts as one the program wrote whole,
// and writing them so that a full disk or a read-only file keeps them.
class tst_ZqIniFile : public QObject
{
    Q_OBJECT

private:
    // A file with ver but without View/maxShowPoint counts as cut off; one with neither passes as
    // written by hand. Keys of [General] carry no group in their name.
    const QStringList required = {"ver", "View/maxShowPoint"};

    // A table as the window's: each setting lands in `taken`, in the order
    // taken, and is written from `held`.
    QStringList taken;
    // A key that is not in here gives an invalid QVariant to the getter.
    QVariantMap held;
    // Builds one row of the table; lo and hi bound the numeric kinds, and a fallback left out
    // means that a missing key is not delivered.
    ZqIniFile::Setting setting(const QString &key, ZqIniFile::Kind kind, double lo = 0, double hi = 0,
                               const QVariant &fallback = QVariant())
    {
        // The setter gets an invalid value for a missing key and then notes the fallback instead.
        // Both functions capture this, so the table must not outlive the test object; key and
        // fallback are copied. The last member tells whether there is a fallback.
        return {key, kind, lo, hi,
                [this, key, fallback](const QVariant &v) { taken << key + "=" + (v.isValid() ? v : fallback).toString(); },
                [this, key] { return held.value(key); }, fallback.isValid()};
    }
    ZqIniFile::Settings settings()
    {
        using K = ZqIniFile::Kind;
        // This order, not that of the file, is the order in which load() delivers. Only autoOn and
        // View/maxShowPoint have a fallback. The bounds are doubles, which hold 4294967295, the
        // largest unsigned 32-bit number, exactly.
        return {setting("ver", K::Form),
                setting("autoOn", K::Bool, 0, 0, false),
                setting("View/maxShowPoint", K::Whole, 0, 4294967295.0, 250000),
                setting("View/typeVisual", K::Whole, 0, 2),
                setting("View/opacityHideValue", K::Real, 0, 1),
                setting("View/clearColor", K::Colour),
                setting("Program/file", K::Form)};
    }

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
        // Here ver comes before any group header and still counts as the key of [General].
        QTest::newRow("CR LF, comments, blank lines") << QByteArray("; mine\r\n\r\nver=1\r\n[View]\r\nmaxShowPoint=5\r\n")
                                                      << 0 << "";
        QTest::newRow("empty") << QByteArray() << 0 << "empty";
        QTest::newRow("cut in a line") << written().left(written().indexOf("DejaVu") + 3) << 6 << "cut short";
        // Each line that is left is whole, so only the missing required key shows that the end is
        // gone.
        QTest::newRow("cut at a line end") << written().left(written().indexOf("[View]")) << 0
                                           << "View/maxShowPoint is missing";
        QTest::newRow("not a key") << QByteArray("ver=1\nspindle on\n") << 2 << "neither";
        // The length is given because the bytes include zeros, at which a plain literal would end.
        // The literal is split after \x7f because the E would otherwise be read as a further hex
        // digit.
        QTest::newRow("junk") << QByteArray("\x7f" "ELF\x02\x01;\0\0=\n", 11) << 1 << "control characters";
        // A value not of its kind or range, or a group or key given twice,
        // is damage too: it must not become true, or replace what came first.
        QTest::newRow("flag maybe") << QByteArray("ver=1\nautoOn=maybe\n") << 2
                                    << "the value \"maybe\" of autoOn is neither true nor false";
        // Only the words count for a flag; a number is refused although QVariant would turn it
        // into a bool.
        QTest::newRow("flag 1") << QByteArray("autoOn=1\n") << 1 << "neither true nor false";
        QTest::newRow("negative count") << QByteArray("[View]\nmaxShowPoint=-5\n") << 2
                                        << "the value \"-5\" of View/maxShowPoint is out of range (0 to 4294967295)";
        // The quotes belong to the file format and are taken off before the value is judged.
        QTest::newRow("whole in quotes") << QByteArray("[View]\ntypeVisual=\"2\"\n") << 0 << "";
        QTest::newRow("whole beyond its range") << QByteArray("[View]\ntypeVisual=7\n") << 2
                                                << "the value \"7\" of View/typeVisual is out of range (0 to 2)";
        // QSettings stores a float as an @Variant text instead of plain digits, so this form has
        // to be unpacked before the range 0 to 1 is applied. Raw literals carry the backslashes
        // into the file as they stand.
        QTest::newRow("real as the settings write a float")
            << QByteArray(R"([View])" "\n" R"(opacityHideValue=@Variant(\0\0\0\x87>\xa8\xf5\xc3))" "\n") << 0 << "";
        QTest::newRow("real not finite") << QByteArray("[View]\nopacityHideValue=inf\n") << 2 << "not a finite number";
        QTest::newRow("real beyond its range") << QByteArray("[View]\nopacityHideValue=1.5\n") << 2
                                               << "the value \"1.5\" of View/opacityHideValue is out of range (0 to 1)";
        QTest::newRow("colour") << QByteArray("[View]\nclearColor=#1e90ff\n") << 0 << "";
        QTest::newRow("no colour") << QByteArray("ver=1\n[View]\nclearColor=nocolour\n") << 3
                                   << "the value \"nocolour\" of View/clearColor is not a colour such as #1e90ff";
        QTest::newRow("the earliest of two") << QByteArray("[View]\nclearColor=x\ntypeVisual=9\n[General]\nautoOn=2\n")
                                             << 2 << "of View/clearColor";
        QTest::newRow("group twice") << QByteArray("[Program]\nfile=a.nc\n[View]\nzoomDir=true\n[Program]\nfile=b.nc\n")
                                     << 5 << "the group [Program] is given twice (first at line 1)";
        QTest::newRow("key twice") << QByteArray("ver=1\n[General]\nver=2\n") << 3
                                   << "the key ver is given twice (first at line 1)";
        // Keys are compared with their group, so A/x and B/x do not clash.
        QTest::newRow("same key, other groups") << QByteArray("[A]\nx=1\n[B]\nx=2\n") << 0 << "";
        // Unknown keys or a comment of many megabytes: not read at all.
        QTest::newRow("beyond the bound") << written() + "; " + QByteArray(ZqDamagedFile::maxBytes, 'x') + "\n" << 0
                                          << "more than any such file holds";
    }

    void check()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const ZqFileProblem problem = ZqIniFile::check(writeRaw(dir, "config.ini", bytes), required, nullptr, settings());
        // Needed beside the comparison of the text: a message always contains an empty reason, so
        // a sound row would pass that one even with damage reported.
        QCOMPARE(problem.isDamaged(), !reason.isEmpty());
        QCOMPARE(problem.line, line);
        QVERIFY2(problem.reason.contains(reason), qPrintable(problem.reason));
        // No file at all is not damage, whereas a file of zero bytes is, as the row "empty" shows.
        QVERIFY(!ZqIniFile::check(dir.filePath("missing.ini"), required).isDamaged());
    }

    // One table checks, takes and writes: a sound file gives every setting
    // in the table's order, a missing key its fallback or nothing; a damaged
    // file gives nothing at all, what comes before its damage neither.
    void loadTakesAllOrNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("line");
        QTest::addColumn<QStringList>("taken");
        // maxShowPoint is not in the file and comes from its fallback, while opacityHideValue has
        // none and is left out. Program/file comes last as in the table, although the file gives
        // it before [View].
        const QStringList sound = {"ver=1", "autoOn=true", "View/maxShowPoint=250000", "View/typeVisual=2",
                                   "View/clearColor=#102030", "Program/file=a.nc"};
        QTest::newRow("sound") << QByteArray("[General]\nver=1\nautoOn=true\n[Program]\nfile=a.nc\n[View]\n"
                                             "typeVisual=2\nclearColor=#102030\n")
                               << 0 << sound;
        QTest::newRow("value not of its kind") << QByteArray("[General]\nver=1\nautoOn=true\n[View]\ntypeVisual=2\n"
                                                             "clearColor=nocolour\n")
                                               << 6 << QStringList();
        QTest::newRow("group twice") << QByteArray("[General]\nver=1\nautoOn=true\n[Program]\nfile=a.nc\n"
                                                   "[Program]\nfile=b.nc\n")
                                     << 6 << QStringList();
        QTest::newRow("cut short") << QByteArray("[General]\nver=1\nautoOn=tr") << 3 << QStringList();
    }

    void loadTakesAllOrNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, line);
        QFETCH(QStringList, taken);
        QTemporaryDir dir;
        const QString file = writeRaw(dir, "config.ini", bytes);
        // The fetched column hides the member of the same name, hence this->. The object lives
        // through all rows, and without clearing, the settings of the row before would still be in
        // the list.
        this->taken.clear();
        // With no required keys, the outcome rests on the form of the file and on the values
        // alone.
        const ZqFileProblem problem = ZqIniFile::load(file, {}, nullptr, settings());
        QCOMPARE(problem.line, line);
        // Each damaged row of this test names a line, so a line above 0 can stand for damage here.
        QCOMPARE(problem.isDamaged(), line > 0);
        QCOMPARE(this->taken, taken);
        // Loading must leave the file alone, also when it is damaged, so that the user can still
        // repair it by hand.
        QCOMPARE(readRaw(file), bytes);
    }

    // What the table writes reads back through it as it was: no damage, every
    // value the same, under a decimal comma too.
    void tableRoundTrip_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("C") << "C";
        QTest::newRow("de_DE") << "de_DE";
    }

    void tableRoundTrip()
    {
        QFETCH(QString, locale);
        const ScopedLocale scoped{QLocale(locale)};
        // Makes sure that the locale took effect; otherwise the de_DE row could pass with a
        // decimal point and prove nothing.
        QCOMPARE(QLocale().decimalPoint(), locale == "C" ? QLatin1Char('.') : QLatin1Char(','));
        QTemporaryDir dir;
        const QString file = dir.filePath("config.ini");
        // The values are chosen to be awkward: the upper bound of the count, a float that needs
        // decimals, and a path with a blank and a comma, which the INI format reads as a list
        // separator unless the text is quoted.
        held = {{"ver", "2.2.75"}, {"autoOn", true}, {"View/maxShowPoint", 4294967295u}, {"View/typeVisual", 1},
                {"View/opacityHideValue", 0.33f}, {"View/clearColor", "#1e90ff"}, {"Program/file", "/x/a b,c.nc"}};
        QString error;
        QVERIFY2(ZqIniFile::save(file, ZqIniFile::values(settings()), nullptr, &error), qPrintable(error));
        taken.clear();
        const ZqFileProblem problem = ZqIniFile::load(file, required, nullptr, settings());
        QVERIFY2(!problem.isDamaged(), qPrintable(problem.reason));
        // The expected list follows the table, so the order is compared along with the values,
        // both sides as text.
        QStringList expected;
        for (const ZqIniFile::Setting &s : settings())
            expected << s.name + "=" + held.value(s.name).toString();
        QCOMPARE(taken, expected);
    }

    // The values land, keys of another version stay, and the result reads
    // as one the program wrote whole.
    void saveKeepsOtherKeys()
    {
        QTemporaryDir dir;
        const QString file = writeRaw(dir, "state", "[General]\nfutureKey=7\n");
        // The explicit length keeps the zero byte and the g after it; treated as a C string, the
        // value would end after two bytes.
        const QVariantMap values = {{"geometry", QByteArray("\x01\x02\0g", 4)}, {"windowState", QByteArray("w")},
                                    {"Position/manualTracking", true}};
        QString error;
        QVERIFY2(ZqIniFile::save(file, values, "UTF-8", &error), qPrintable(error));
        // Read with QSettings itself, so a mistake shared by the saving and loading of ZqIniFile
        // cannot hide.
        QSettings back(file, QSettings::IniFormat);
        // Must come before the first value is read, since the codec decides how the file is
        // decoded.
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
        // Declared after dir, so it is destroyed first, while the folder still exists.
        FullDisk disk(dir.path());
        // Only the full disk row depends on this; the read-only row runs everywhere.
        if (fullDisk && !disk.available())
            QSKIP(qPrintable(disk.why()));
        // The file has to be there before the disk is filled or the permission is taken away, or
        // there would be nothing to keep.
        const QString file = writeRaw(dir, "config.ini", written());
        if (fullDisk)
            QVERIFY(disk.fill());
        else
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
        QString error;
        // minuteLife is new to the file, so a save that went through would change its bytes.
        QVERIFY(!ZqIniFile::save(file, {{"ver", "2.2.75"}, {"minuteLife", 751}}, nullptr, &error));
        QCOMPARE(error, reason);
        // Compared byte for byte, so a file emptied or half written before the error would show.
        QCOMPARE(readRaw(file), written());
    }
};

QTEST_GUILESS_MAIN(tst_ZqIniFile)
#include "tst_zqinifile.moc"
