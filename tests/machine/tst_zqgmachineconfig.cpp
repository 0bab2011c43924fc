/*
 * Runs a real machine object against configuration files in a temporary directory and checks what
 * it takes from them, what it writes back and what it tells the operator. Most tests follow one
 * path: a MachineFixture prepares the files, the machine starts until it is ready, settings are
 * read through its getters, saveConfig() runs, and the files are compared again, often byte for
 * byte. Messages reach the tests through a ThreadSpy on sendMessage. Damage tests first start and
 * stop a sound machine, because they alter the files that run has saved.
 */
#include "fulldisk.h"
#include "machinefixture.h"
#include "rawfile.h"
#include "scopedlocale.h"
#include "threadspy.h"
#include "zqgdrive.h"
#include "zqmoduleplanner.h"
#include "zqspindle.h"

#include <QtTest>

#include <QXmlStreamReader>

// Qt Test runs a slot once, or once for each row when a slot of the same name with _data stands
// beside it. Each test builds its own MachineFixture, so none may count on files or settings left
// by an earlier one.
class tst_ZqGMachineConfig : public QObject
{
    Q_OBJECT

private slots:
    void builtInDefaultRoundTrip();
    void emptyRoot();
    void rootAttributes_data();
    void rootAttributes();
    void pauseHeightWrittenOnlyWhenSet_data();
    void pauseHeightWrittenOnlyWhenSet();
    void legacyFile();
    void legacySpindle_data();
    void legacySpindle();
    void coordinateTableMigration_data();
    void coordinateTableMigration();
    void olderTableBesideTheNewIsKept();
    void saveFailureWarns_data();
    void saveFailureWarns();
    void damagedFileAtStart_data();
    void damagedFileAtStart();
    void saveAnewReplacesDamagedFile();
    void heartbeatOffIsTold();
    void heldFilesTellWhatSavingDrops();
    void damagedTableTakesNothing_data();
    void damagedTableTakesNothing();
    void tablesReadBackAsWritten_data();
    void tablesReadBackAsWritten();
    void tableBeyondTheBound_data();
    void tableBeyondTheBound();
    void fullDiskKeepsEveryFile();
    void nothingSavedBeforeReady();
    void controllerNameNeverAPath();
    void discovery_data();
    void discovery();
};

namespace {
QString header()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n");
}

// A configuration without a controller: its machine is ready at once.
QString rootOnly(const QString &attributes, const QString &children = QString())
{
    return header() + "<VeskarConfig " + attributes + ">" + children + "</VeskarConfig>\n";
}

// Argument 1 of sendMessage is the text. The texts are joined into one string, so a test can look
// for a phrase without knowing which message of the start carries it.
QString messagesText(const QList<QList<QVariant>> &spy)
{
    return spyTexts(spy, 1).join('|');
}

// True only when the file opened and write() took every byte. There is no Text flag, so the \r\n
// of the tables reaches the disk unchanged, and Truncate leaves no tail of a longer older file.
bool writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The files saveConfig() writes, as the program writes them, with a tool and
// a coordinate system in the tables.
const QStringList machineFiles = {"mmconfig.xml", "TQR71B.xml", "tools.csv", "sc.csv"};

// The machine must be ready, as saveConfig() writes nothing before that (see
// nothingSavedBeforeReady()). One tool and one coordinate system give both tables a data row,
// which the damage tests need in order to cut it or write it twice.
void writeMachineFiles(MachineFixture &m)
{
    ZqGCode *g = m.machine->getGCode();
    g->setTool(1, {{"D", 6}, {"H", 25.5}});
    g->setOffsetSC(1, ZqGPoint(10, 20, 30, 0, 0, 0, 0, 0, 0));
    m.machine->saveConfig();
}

// The keys are bare file names as in machineFiles, not paths; callers turn them into paths with
// ZqPaths::configFile() again.
QMap<QString, QByteArray> readMachineFiles()
{
    QMap<QString, QByteArray> files;
    for (const QString &f : machineFiles)
        files.insert(f, readRaw(ZqPaths::configFile(f)));
    return files;
}

// What a file holds, where a comparison of bytes is fair: the controller
// file's values may follow the controller's reports between two saves, its
// modules may not.
QStringList content(const QString &file, const QByteArray &bytes)
{
    // Latin-1 turns each byte into one character, so text in the code page Windows-1251 is
    // compared without loss though it is not decoded. Splitting into lines lets a failed
    // comparison name the first line that differs.
    if (file != "TQR71B.xml")
        return QString::fromLatin1(bytes).split('\n');
    QStringList modules;
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        // Collects the names of the module elements in the order of the file, so a module that is
        // missing, added or moved shows, while a changed attribute value does not.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name().startsWith(QLatin1String("ZqModule")))
            modules << reader.name().toString();
    }
    // The parser's error becomes one more entry, so a file cut off after its last module still
    // differs from a whole one with the same modules.
    if (reader.hasError())
        modules << reader.errorString();
    return modules;
}

// Returns names without the directory, to be passed through ZqPaths::configFile() before reading.
// The part after "damaged-" is left open, so tests count the copies and do not expect a fixed
// name.
QStringList damagedCopies(const QString &file)
{
    return QDir(ZqPaths::configDir()).entryList({file + ".damaged-*"}, QDir::Files);
}

// The cast relies on the module of typeMPlanner being a ZqModulePlanner. The result is null for a
// device without a planner, and the callers here use it unchecked, so they need a controller file
// that has one.
ZqSpindle *spindleOf(Taviro *device)
{
    auto *mp = static_cast<ZqModulePlanner *>(device->getModule(ZqModule::typeMPlanner));
    return mp ? mp->getSpindle() : nullptr;
}
}

// Save, restart and save again must give the same text. A setting that is written but not read, or
// read and written in another form, shows as a difference between the two saves.
void tst_ZqGMachineConfig::builtInDefaultRoundTrip()
{
    MachineFixture m;
    m.deviceName = "TQR92C";
    m.writeConfig = false;
    QVERIFY(m.start());
    QVERIFY(m.device()->isOpen());
    ZqGMachine *g = m.machine.get();
    QCOMPARE(g->getFindDrivePosStr(), QString("Z,XY,A"));
    QVERIFY(g->isAutoStartGCode());
    QCOMPARE(g->getActSafeProbe(), 2);
    QCOMPARE(g->getPercentManualStr(), QString("0.1,0.25,1,5,10,25,50,75,100"));
    QCOMPARE(g->getDrivesStr(","), QString("X,Y,Z,A"));
    QCOMPARE(g->getDrive("Y")->maxPosition(), 600.0);
    QCOMPARE(g->getDrive("Z")->minPosition(), -200.0);
    QCOMPARE(g->getDrive("Z")->getPad()->getDataList().size(), 2);
    QCOMPARE(g->getDrive("A")->getType(), ZqDrive::Rotary);
    QVERIFY(g->getDrive("A")->isFlag(DRF_INF));
    QCOMPARE(g->getGCode()->state().positionG28, ZqGPoint(0, 0, 150, 0, 0, 0, 0, 0, 0));
    QCOMPARE(g->getGCode()->state().strInit, QString("G64 P0.05 Q0.05"));
    // The mask has a 1 for each drive the machine has: X, Y, Z and A fill the first four places,
    // and the other five stay 0.
    QCOMPARE(g->getMaskGPoint(), ZqGPoint(1, 1, 1, 1, 0, 0, 0, 0, 0));

    g->saveConfig();
    const QString saved = m.readConfigFile("mmconfig.xml");
    // This proves that a configuration was really saved; without it the check below for absent
    // elements would also pass on an empty text.
    QVERIFY(saved.contains("<VeskarConfig"));
    QVERIFY(saved.contains("<Device Taviro=\"TQR92C\"/>"));
    // An SC element is how the older file in legacyFile() holds a coordinate system. The file
    // saved here must not contain one.
    QVERIFY(!saved.contains("ContinueMov") && !saved.contains("<SC"));
    QVERIFY(m.restart());
    m.machine->saveConfig();
    QCOMPARE(m.readConfigFile("mmconfig.xml"), saved);
}

// An empty root is not the same as the built-in configuration: here G-code auto-start is off and
// there are no drives, while builtInDefaultRoundTrip() finds auto-start on and four drives.
void tst_ZqGMachineConfig::emptyRoot()
{
    MachineFixture m;
    m.config = rootOnly(QString());
    QVERIFY(m.start());
    ZqGMachine *g = m.machine.get();
    QVERIFY(!g->isAutoStartGCode());
    QCOMPARE(g->getActSafeProbe(), 2);
    QCOMPARE(g->getDistG1StartAt(), 10.0);
    QCOMPARE(g->getFeedG1StartAt(), 0.0);
    QCOMPARE(g->getFeedVBacklash(), 100.0);
    QVERIFY(g->getDriveList().isEmpty());
    QVERIFY(!g->isPauseHeightOn());
}

// What the machine makes of one root attribute, as text. A value not of its
// kind or range damages the file: the setting keeps its default.
void tst_ZqGMachineConfig::rootAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("damaged");
    QTest::newRow("G1StartAt") << "G1StartAt=\"5,600\"" << "G1StartAt" << "5,600" << false;
    // The pair is taken or refused as a whole. With -3 refused, the 600 beside it is not used
    // either, and both numbers keep their defaults, 10 and 0.
    QTest::newRow("G1StartAt negative") << "G1StartAt=\"-3,600\"" << "G1StartAt" << "10,0" << true;
    QTest::newRow("G1StartAt one part") << "G1StartAt=\"5\"" << "G1StartAt" << "10,0" << true;
    QTest::newRow("G1StartAt three parts") << "G1StartAt=\"5,6,7\"" << "G1StartAt" << "10,0" << true;
    QTest::newRow("feedVBacklash") << "feedVBacklash=\"40\"" << "feedVBacklash" << "40" << false;
    // Zero is a valid value and -1 is damage, so the lower bound of the range belongs to it.
    QTest::newRow("feedVBacklash 0") << "feedVBacklash=\"0\"" << "feedVBacklash" << "0" << false;
    QTest::newRow("feedVBacklash negative") << "feedVBacklash=\"-1\"" << "feedVBacklash" << "100" << true;
    QTest::newRow("feedVBacklash no number") << "feedVBacklash=\"fast\"" << "feedVBacklash" << "100" << true;
    // When both spellings are given, autoStartGCode decides: 1 followed by 0 gives false. The next
    // row shows that AutoStart alone still counts.
    QTest::newRow("AutoStart then autoStartGCode") << "AutoStart=\"1\" autoStartGCode=\"0\"" << "autoStartGCode"
                                                   << "false" << false;
    QTest::newRow("AutoStart alone") << "AutoStart=\"1\"" << "autoStartGCode" << "true" << false;
    QTest::newRow("actSafeProbe") << "actSafeProbe=\"1\"" << "actSafeProbe" << "1" << false;
    QTest::newRow("actSafeProbe 3") << "actSafeProbe=\"3\"" << "actSafeProbe" << "2" << true;
    QTest::newRow("hPause") << "hPause=\"12.5\"" << "hPause" << "12.5" << false;
    // The word "off" is this test's own text for isPauseHeightOn() being false. It keeps a height
    // that is not set apart from a height of 0.
    QTest::newRow("no hPause") << "" << "hPause" << "off" << false;
    QTest::newRow("percentManualStr") << "percentManualStr=\"1,5,50\"" << "percentManualStr" << "1,5,50" << false;
    // One bad entry refuses the whole list. The sound 1 and 5 are not kept, and the default of
    // nine steps stays.
    QTest::newRow("percentManualStr not a number") << "percentManualStr=\"1,5,x\"" << "percentManualStr"
                                                   << "0.1,0.25,1,5,10,25,50,75,100" << true;
    QTest::newRow("strFindDrivePos") << "strFindDrivePos=\"XY,Z\"" << "strFindDrivePos" << "XY,Z" << false;
    QTest::newRow("changedXYDir") << "changedXYDir=\"1\"" << "changedXYDir" << "true" << false;
    QTest::newRow("enableG28StartAt") << "enableG28StartAt=\"0\"" << "enableG28StartAt" << "false" << false;
    QTest::newRow("useGModel") << "useGModel=\"1\"" << "useGModel" << "true" << false;
    QTest::newRow("useMPG") << "useMPG=\"1\"" << "useMPG" << "true" << false;
    // A flag takes 0 or 1. A 2 is damage and does not count as true, so the flag stays at its
    // default.
    QTest::newRow("useMPG 2") << "useMPG=\"2\"" << "useMPG" << "false" << true;
    QTest::newRow("correctSOut") << "correctSOut=\"1,2,3,4\"" << "correctSOut" << "1,2,3,4" << false;
    QTest::newRow("correctSOut five numbers") << "correctSOut=\"1,2,3,4,5\"" << "correctSOut" << "" << true;
}

void tst_ZqGMachineConfig::rootAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(QString, setting);
    QFETCH(QString, value);
    QFETCH(bool, damaged);
    MachineFixture m;
    m.config = rootOnly(attributes);
    QVERIFY(m.start());
    ZqGMachine *g = m.machine.get();
    // heldConfigNotes() has the path of a file as its key while that file is held back from
    // saving, so the key being there tells whether the attribute was judged as damage.
    QCOMPARE(g->heldConfigNotes().contains(ZqPaths::configFile("mmconfig.xml")), damaged);
    const auto flag = [](bool on) { return QString(on ? "true" : "false"); };
    // Every setting is turned into text, and the row picks one by name. QString writes a whole
    // double without a decimal part, so the pair 10.0 and 0.0 reads "10,0": two numbers with a
    // comma between them, not one decimal.
    const QMap<QString, QString> settings{
        {"G1StartAt", QString("%1,%2").arg(g->getDistG1StartAt()).arg(g->getFeedG1StartAt())},
        {"feedVBacklash", QString::number(g->getFeedVBacklash())},
        {"autoStartGCode", flag(g->isAutoStartGCode())},
        {"actSafeProbe", QString::number(g->getActSafeProbe())},
        {"hPause", g->isPauseHeightOn() ? QString::number(g->getPauseHeight()) : QString("off")},
        {"percentManualStr", g->getPercentManualStr()},
        {"strFindDrivePos", g->getFindDrivePosStr()},
        {"changedXYDir", flag(g->getChangedXYDir())},
        {"enableG28StartAt", flag(g->isEnableG28StartAt())},
        {"useGModel", flag(g->isUseGModel())},
        {"useMPG", flag(g->isUseMPG())},
        {"correctSOut", g->correctSOut()},
    };
    // QMap::value() answers an unknown key with a default-built string, so a misspelled setting in
    // a row would otherwise look like a wrong value of the machine.
    QVERIFY(settings.contains(setting));
    QCOMPARE(settings.value(setting), value);
}

void tst_ZqGMachineConfig::pauseHeightWrittenOnlyWhenSet_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("written");
    QTest::newRow("set") << "hPause=\"12.5\"" << "hPause=\"12.5\"";
    QTest::newRow("absent") << "" << "";
}

void tst_ZqGMachineConfig::pauseHeightWrittenOnlyWhenSet()
{
    QFETCH(QString, attributes);
    QFETCH(QString, written);
    MachineFixture m;
    m.config = rootOnly(attributes);
    QVERIFY(m.start());
    m.machine->saveConfig();
    const QString saved = m.readConfigFile("mmconfig.xml");
    QVERIFY(saved.contains("<VeskarConfig"));
    // An unset height must not appear even as an attribute with a value of 0, since the next start
    // would then read it as a height that was set.
    QCOMPARE(saved.contains("hPause"), !written.isEmpty());
    QVERIFY(saved.contains(written));
}

// An older file: its coordinate systems, tools, drive, home position and
// settings land where the newer file keeps them.
void tst_ZqGMachineConfig::legacyFile()
{
    MachineFixture m;
    m.config = header()
        + "<VeskarConfig AutoStart=\"1\" MinMaxS=\"0,10000\" correctSOut=\"1000,1500,9000,8000\">\n"
          "<Device Taviro=\"TQR71B\"/>\n"
          "<Outputs><Output i=\"1\"><Drive><VeskarDrive name=\"U\" indexMAxis=\"3\"/></Drive></Output></Outputs>\n"
          "<Drive><VeskarDrive name=\"X\" indexMAxis=\"0\" type=\"0\" Dim=\"2,60,1600\" MinPosition=\"-10\" "
          "MaxPosition=\"300\" Position=\"0\"/></Drive>\n"
          "<HomePos GPoint=\"X 1,Y 2,Z 3,A 0,B 0,C 0\"/>\n"
          "<SC i=\"1\" GPoint=\"X 10,Y 20,Z 30,A 0,B 0,C 0\" refPoint0=\"X 1,Y 2,Z 0,A 0,B 0,C 0\" "
          "refPoint1=\"X 3,Y 4,Z 0,A 0,B 0,C 0\"/>\n"
          "<SC i=\"2\" Frame=\"X 5,Y 6,Z 7,A 90,B 0,C 0\" refPoint0=\"X 8,Y 9,Z 1,A 0,B 0,C 0\" "
          "refPoint1=\"X 11,Y 12,Z 1,A 0,B 0,C 0\"/>\n"
          "<Tool i=\"3\" Data=\"6,3,50\"/>\n"
          "<Tool index=\"4\" Diam=\"8\" H=\"40\"/>\n"
          "</VeskarConfig>\n";
    // The old correction is moved only into an empty spindle table, so the table of the fixture's
    // controller is cleared before the start. legacySpindle() has the case where a table is
    // already there.
    m.editDevice = [](Taviro &d) { spindleOf(&d)->setDataList({}); };
    QVERIFY(m.start());
    ZqGMachine *g = m.machine.get();
    ZqGCode *code = g->getGCode();
    QVERIFY(g->isAutoStartGCode());
    // The drive U sits inside an Output element and belongs to that output. Only drives directly
    // under the root's Drive elements are the machine's, so a search through all depths of the
    // file would wrongly add U here.
    QCOMPARE(g->getDrivesStr(","), QString("X"));
    QCOMPARE(g->getDrive("X")->maxPosition(), 300.0);
    QCOMPARE(code->state().positionG28, ZqGPoint(1, 2, 3, 0, 0, 0, 0, 0, 0));
    QCOMPARE(code->getOffsetSC(1), ZqGPoint(10, 20, 30, 0, 0, 0, 0, 0, 0));
    QCOMPARE(code->getRotPointSC(1, 0), ZqGPoint(1, 2, 0, 0, 0, 0, 0, 0, 0));
    QCOMPARE(code->getRotPointSC(1, 1), ZqGPoint(3, 4, 0, 0, 0, 0, 0, 0, 0));
    // System 2 gives its offset as Frame where system 1 uses GPoint, and both must be read. The
    // angle A 90 of the frame is not part of the expected offset, and the rotation point keeps X
    // 11 and Y 12 but not its Z 1.
    QCOMPARE(code->getOffsetSC(2), ZqGPoint(5, 6, 7, 0, 0, 0, 0, 0, 0));
    QCOMPARE(code->getRotPointSC(2, 1), ZqGPoint(11, 12, 0, 0, 0, 0, 0, 0, 0));
    // There are two older spellings of a tool. Data="6,3,50" holds Diam, D and H in this order,
    // while tool 4 names its values in attributes and its number as index instead of i.
    QCOMPARE(code->getDataToolNum(3, "Diam", 0), 6.0);
    QCOMPARE(code->getDataToolNum(3, "D", 0), 3.0);
    QCOMPARE(code->getDataToolNum(3, "H", 0), 50.0);
    QCOMPARE(code->getDataToolNum(4, "Diam", 0), 8.0);
    QCOMPARE(code->getDataToolNum(4, "H", 0), 40.0);
    QCOMPARE(g->correctSOut(), QString("1000,1500,9000,8000"));
    // The old correction over 0..10000 becomes the spindle's table.
    const QList<ZqSpindleData> rows = spindleOf(m.device())->getDataList();
    // Each pair of correctSOut becomes one row. The first number is kept as the speed, and the
    // second becomes its share of the MinMaxS range: 1500 of 10000 is 0.15, and 8000 of 10000 is
    // 0.8.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].inValue, 1000.0f);
    QCOMPARE(rows[0].outValue, 0.15f);
    QCOMPARE(rows[1].inValue, 9000.0f);
    QCOMPARE(rows[1].outValue, 0.8f);
}

// The old spindle correction becomes the spindle's table once, and only
// from correction data; the acceleration is rescaled with it, never alone.
void tst_ZqGMachineConfig::legacySpindle_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("emptyTable");
    QTest::addColumn<float>("acc");
    QTest::addColumn<int>("rows");
    QTest::addColumn<float>("accAfter");
    // Over 1000..24000 and 0..100 %: rate × 23000 / 0.001.
    QTest::newRow("correction data") << "correctSOut=\"1000,1000,24000,24000\"" << true << 0.002f << 2 << 46000.0f;
    // Without correction data nothing is converted: the table stays empty and the acceleration
    // keeps 0.002, although an empty table alone might look like a reason to convert.
    QTest::newRow("no correction data") << "" << true << 0.002f << 0 << 0.002f;
    // The two rows expected here are the ones the controller already had. They stay, and the
    // acceleration is not rescaled either, since it belongs to them.
    QTest::newRow("table already set") << "correctSOut=\"1000,1000,24000,24000\"" << false << 0.002f << 2
                                       << 0.002f;
    // The table is still made from the correction data, but an acceleration of 0 stays 0 under the
    // rescaling.
    QTest::newRow("no rate to rescale") << "correctSOut=\"1000,1000,24000,24000\"" << true << 0.0f << 2 << 0.0f;
}

void tst_ZqGMachineConfig::legacySpindle()
{
    QFETCH(QString, attributes);
    QFETCH(bool, emptyTable);
    QFETCH(float, acc);
    QFETCH(int, rows);
    QFETCH(float, accAfter);
    MachineFixture m;
    m.config = rootOnly(attributes, "<Device Taviro=\"TQR71B\"/>");
    // The controller is changed before the start, because the conversion under test happens while
    // the machine starts.
    m.editDevice = [=](Taviro &d) {
        ZqSpindle *s = spindleOf(&d);
        if (emptyTable)
            s->setDataList({});
        s->setAcc(acc);
    };
    QVERIFY(m.start());
    ZqSpindle *s = spindleOf(m.device());
    QCOMPARE(s->getDataList().size(), rows);
    QCOMPARE(s->getAcc(), accAfter);
    // The next start finds the table in the controller file: nothing again.
    m.machine->saveConfig();
    QVERIFY(m.restart());
    s = spindleOf(m.device());
    QCOMPARE(s->getDataList().size(), rows);
    // A second conversion would turn 46000 into 46000 × 23000 / 0.001, about 1.06e12, so the
    // unchanged value shows that it ran once.
    QCOMPARE(s->getAcc(), accAfter);
}

// cs.csv, the older coordinate-system table, moves to sc.csv and goes only
// once sc.csv holds it; a machine that never gets ready keeps the offsets.
void tst_ZqGMachineConfig::coordinateTableMigration_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("writable");
    QTest::newRow("ready") << "2.3.15" << true;
    // This firmware version keeps the controller from opening; nothingSavedBeforeReady() uses it
    // for the same purpose. The offsets must still have moved to sc.csv and cs.csv must be gone.
    QTest::newRow("never ready") << "2.3.20" << true;
    QTest::newRow("sc.csv cannot be written") << "2.3.15" << false;
}

void tst_ZqGMachineConfig::coordinateTableMigration()
{
    QFETCH(QString, firmware);
    QFETCH(bool, writable);
    MachineFixture m;
    m.simOptions << "--firmware" << firmware;
    QVERIFY(m.dir.isValid());
    // The program directory is set by hand, before any path is asked for, because cs.csv has to be
    // in place before the machine first looks at its files. Paths taken from configFile() earlier
    // would point elsewhere.
    ZqPaths::setProgramDir(m.dir.path());
    QVERIFY(QDir(m.dir.path()).mkpath("veskarconfig"));
    const QString cs = ZqPaths::configFile("cs.csv"), sc = ZqPaths::configFile("sc.csv");
    {
        // A separate interpreter writes the older table, so cs.csv has the program's own table
        // format. The block ends its life before the machine starts.
        ZqGCode old;
        old.setOffsetSC(1, ZqGPoint(10, 20, 30, 0, 0, 0, 0, 0, 0));
        QVERIFY(old.writeSCFile(cs));
    }
    // A directory with the name of the file cannot be opened for writing whatever rights the user
    // of the test has, while a read-only flag would not stop an administrator.
    if (!writable)
        QVERIFY(QDir().mkdir(sc));
    QVERIFY(m.launch());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy pause(m.machine.get(), &ZqGMachine::changedPause);
    const ZqGPoint offset(10, 20, 30, 0, 0, 0, 0, 0, 0);
    QTRY_COMPARE(m.machine->getGCode()->getOffsetSC(1), offset);
    if (writable) {
        // The removal of cs.csv is the last step of the move, so once it is gone sc.csv must be
        // complete and can be read without racing the machine.
        QTRY_VERIFY(!QFile::exists(cs));
        ZqGCode next;
        QVERIFY(next.readSCFile(sc));
        QCOMPARE(next.getOffsetSC(1), offset);
    } else {
        // The move failed, so the operator is told about sc.csv by name, cs.csv stays as the only
        // stored copy of the offsets, and the machine does not pause.
        QTRY_VERIFY(messagesText(messages).contains("sc.csv"));
        QVERIFY(QFile::exists(cs));
        QVERIFY(pause.isEmpty() && !m.machine->isPause());
    }
}

// An older cs.csv beside an sc.csv: the systems are sc.csv's, the operator
// hears why cs.csv is not read, and both files stay as they were.
void tst_ZqGMachineConfig::olderTableBesideTheNewIsKept()
{
    MachineFixture m;
    QVERIFY(m.dir.isValid());
    ZqPaths::setProgramDir(m.dir.path());
    QVERIFY(QDir(m.dir.path()).mkpath("veskarconfig"));
    const QString cs = ZqPaths::configFile("cs.csv"), sc = ZqPaths::configFile("sc.csv");
    // The two tables differ only in X of G54, 10 against 20, so the value found below tells which
    // of the files was read.
    const QByteArray older = "index;GCode;X\r\n1;G54;10\r\n", newer = "index;GCode;X\r\n1;G54;20\r\n";
    QVERIFY(writeRaw(cs, older));
    QVERIFY(writeRaw(sc, newer));
    QVERIFY(m.launch());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QTRY_VERIFY(messagesText(messages).contains("the older " + QDir::toNativeSeparators(cs)
                                                + " beside it is neither read nor removed"));
    QCOMPARE(m.machine->getGCode()->getOffsetSC(1).x, 20.0);
    // Stopping the machine saves once more, so both files have gone through two saves before their
    // bytes are compared.
    m.machine->saveConfig();
    m.stop();
    QCOMPARE(readRaw(cs), older);
    QCOMPARE(readRaw(sc), newer);
}

// A file that cannot be written is a warning to the operator; the machine
// does not pause and the other files are still written.
void tst_ZqGMachineConfig::saveFailureWarns_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("mmconfig.xml") << "mmconfig.xml";
    QTest::newRow("controller file") << "TQR71B.xml";
    QTest::newRow("tools.csv") << "tools.csv";
    QTest::newRow("sc.csv") << "sc.csv";
}

void tst_ZqGMachineConfig::saveFailureWarns()
{
    QFETCH(QString, file);
    MachineFixture m;
    QVERIFY(m.start());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy pause(m.machine.get(), &ZqGMachine::changedPause);
    const QString blocked = ZqPaths::configFile(file);
    // mkdir() fails while a file of that name exists, so the file has to go first. The result is
    // not checked here because the check of mkdir() covers it too.
    QFile::remove(blocked);
    QVERIFY(QDir().mkdir(blocked));
    m.machine->saveConfig();
    // Exactly one message is expected: the failure of one file must neither be repeated nor bring
    // warnings about the others.
    QTRY_COMPARE(messages.count(), 1);
    QVERIFY(messages.at(0).at(1).toString().contains(file));
    QCOMPARE(messages.at(0).at(2).toInt(), 0);
    QVERIFY(pause.isEmpty() && !m.machine->isPause());
    // isFile() is false for a directory, so this asks for real files under the three other names.
    for (const char *other : {"mmconfig.xml", "TQR71B.xml", "tools.csv", "sc.csv"})
        if (file != other)
            QVERIFY2(QFileInfo(ZqPaths::configFile(other)).isFile(), other);
}

// A file cut in half, junk, empty or read-only at start: a damaged one is told
// once with a copy kept beside it, and neither it nor a file that depends on
// it is written over; a damaged machine or controller file opens no
// controller. A read-only one reads as it is and refuses the save, aloud.
void tst_ZqGMachineConfig::damagedFileAtStart_data()
{
    // The column "damage" picks a branch in the test. Only "edit" uses "from" and "to", a piece of
    // the saved file and what replaces it.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    // A row twice only in a table; a comment only in an XML file.
    for (const QString &file : machineFiles)
        for (const QByteArray damage : {"half", "junk", "empty", "read-only", "last row twice", "10 MB comment"})
            if (file.endsWith(".csv") ? damage != "10 MB comment" : damage != "last row twice")
                QTest::newRow(qPrintable(file + ", " + damage)) << file << QString(damage) << QByteArray() << QByteArray();
    // A value not of its kind or range, or an element given twice, is damage
    // like any other: neither a heartbeat of 0 nor lost limits are taken.
    const struct { const char *file, *damage, *from, *to; } edits[] = {
        {"TQR71B.xml", "heartbeat abc", R"(timeHeart_ms="0")", R"(timeHeart_ms="abc")"},
        {"TQR71B.xml", "second connection module", "<ZqModuleIOPut",
         R"(<ZqModuleConnect timeoutConnect_ms="10000" timeHeart_ms="0"/><ZqModuleIOPut)"},
        {"TQR71B.xml", "PWM frequency inf", R"(Freq="8000")", R"(Freq="inf")"},
        {"TQR71B.xml", "S-curve x", R"(kSTCurve="0")", R"(kSTCurve="x")"},
        {"mmconfig.xml", "dimension two", R"(Dim="2,60,1600")", R"(Dim="two")"},
        {"mmconfig.xml", "upper limit abc", R"(MaxPosition="1000.000")", R"(MaxPosition="abc")"},
        {"mmconfig.xml", "lower limit 1e400", R"(MinPosition="-1000.000")", R"(MinPosition="1e400")"},
        {"mmconfig.xml", "drive X twice", R"(name="Y")", R"(name="X")"},
    };
    // Eight edits join the twenty rows above, which are five kinds of damage for each of the four
    // files. Each "from" is text exactly as the program saves it, such as 1000.000 with its three
    // decimals, so a new number format means changing these rows. The limit 1e400 is beyond the
    // largest double, about 1.8e308, and so is no usable limit.
    for (const auto &e : edits)
        QTest::newRow(qPrintable(QString(e.file) + ", " + e.damage)) << e.file << "edit" << QByteArray(e.from)
                                                                   << QByteArray(e.to);
}

void tst_ZqGMachineConfig::damagedFileAtStart()
{
    QFETCH(QString, file);
    QFETCH(QString, damage);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    MachineFixture m;
    QVERIFY(m.start());
    writeMachineFiles(m);
    m.stop();   // which saves once more
    // Read after the stop, which saves again, so these are the last bytes the program wrote itself
    // and a fair base for the comparisons at the end.
    const QMap<QString, QByteArray> intact = readMachineFiles();
    const QString path = ZqPaths::configFile(file);
    QByteArray bytes = intact.value(file);
    // Each branch builds the damage from the intact bytes in memory, and the disk is touched only
    // once, below. The large comment goes in after the first line, because an XML declaration must
    // stand at the very start; 10 << 20 makes it 10485760 characters long.
    if (damage == "edit") {
        // Stops a row whose text no longer occurs in the saved file. Otherwise indexOf() would
        // give -1 and the test would go on without the damage it names.
        QVERIFY2(bytes.contains(from), bytes.constData());
        // Only the first match is replaced, so a value that several drives share is damaged in one
        // drive alone.
        bytes.replace(bytes.indexOf(from), from.size(), to);
    } else if (damage == "10 MB comment") {
        // Read without a bound, its text would take the memory the machine needs.
        bytes.insert(bytes.indexOf('\n') + 1, "<!-- " + QByteArray(10 << 20, 'x') + " -->\n");
    } else if (damage == "last row twice") {
        // The search starts at size - 2 to step over the final newline, finds the one before the
        // last row and copies from behind it. For "a\nb\n" it starts at 2, finds 1 and appends
        // "b\n".
        bytes += bytes.mid(bytes.lastIndexOf('\n', bytes.size() - 2) + 1);
    } else if (damage == "half")
        bytes.truncate(bytes.size() / 2);
    else if (damage == "junk")
        bytes = QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0;;<<\xff\xfe\n>>", 19);
    else if (damage == "empty")
        bytes.clear();
    // The junk holds zero bytes, so it was built with its length of 19; a QByteArray made from the
    // bare literal would end at the first of them.
    QVERIFY(writeRaw(path, bytes));
    // The permissions change after the writing, as writeRaw() could not open a read-only file.
    if (damage == "read-only")
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

    m.startMachine();
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
    const bool damaged = damage != "read-only";
    const bool machineFile = file == "mmconfig.xml" || file == "TQR71B.xml";
    // The copy beside the file must hold the damaged bytes as they were found, since it is what
    // the operator has left if the file is later saved over.
    if (damaged) {
        QVERIFY(waitFor([&messages] { return !messages.isEmpty(); }));
        QCOMPARE(damagedCopies(file).size(), 1);
        QCOMPARE(readRaw(ZqPaths::configFile(damagedCopies(file).at(0))), bytes);
    }
    // Every message of the start was posted before the machine was ready.
    QCoreApplication::processEvents();
    // Damage is told once and not again by each part that reads the file. A read-only file is no
    // damage, so the start says nothing about it.
    QCOMPARE(messages.size(), damaged ? 1 : 0);
    if (damaged) {
        const QString text = messages.at(0).at(1).toString();
        QVERIFY2(text.contains(path + " is damaged") && text.contains(damagedCopies(file).at(0)), qPrintable(text));
    }
    // A damaged table leaves the controller link open. Only a damaged machine or controller file
    // keeps it closed, as the settings for driving the machine would then be incomplete.
    QCOMPARE(m.device()->isOpen(), !(damaged && machineFile));

    // Not written: the file itself, and with the machine or the controller
    // file the other of the two; the rest is written from what read whole.
    m.machine->saveConfig();
    // The slice relies on the order in machineFiles, where the machine file and the controller
    // file come first. A table or a read-only file holds back only itself.
    const QStringList held = damaged && machineFile ? machineFiles.mid(0, 2) : QStringList{file};
    // What the window offers to save over when it closes: the damaged file,
    // and with a machine file the controller file it names, when it names one.
    const QStringList offered = m.machine->heldConfigNotes().keys();
    // A read-only file is refused at the save but not offered for saving over, because it was read
    // whole and nothing would be gained.
    QCOMPARE(offered.contains(path), damaged);
    // This is a check of containment and not of equality: a machine file too damaged to name its
    // controller cannot offer the controller file, though that file is still left alone.
    for (const QString &f : offered)
        QVERIFY2(held.contains(QFileInfo(f).fileName()), qPrintable(f));
    // There are three outcomes. The file under test keeps its altered bytes, a file held with it
    // keeps the intact bytes, and the others may be written but must still hold the same content.
    for (const QString &other : machineFiles) {
        const QByteArray now = readRaw(ZqPaths::configFile(other));
        if (other == file)
            QCOMPARE(now, bytes);
        else if (held.contains(other))
            QCOMPARE(now, intact.value(other));
        else
            QCOMPARE(content(other, now), content(other, intact.value(other)));
    }
    if (!damaged) {
        // The refused save is told with the path and the reason, and this may arrive after
        // saveConfig() has returned, hence the wait.
        QVERIFY(waitFor([&messages] { return !messages.isEmpty(); }));
        const QString text = messages.last().at(1).toString();
        QVERIFY2(text.contains(path) && text.contains("read-only"), qPrintable(text));
    }
}

// Without the heartbeat the controller runs on when the program dies: the
// machine has the notice for the start, and only then.
void tst_ZqGMachineConfig::heartbeatOffIsTold()
{
    {
        MachineFixture off;   // the fixture's controller file has the heartbeat off
        QVERIFY(off.start());
        QCOMPARE(off.machine->heartbeatOffText(),
                 "The heartbeat of the controller is off (timeHeart_ms=\"0\" in "
                     + QDir::toNativeSeparators(ZqPaths::configFile("TQR71B.xml"))
                     + "): if this program stops answering, the controller does not stop the machine.");
    }
    // The first fixture has ended with its block, because the program directory behind ZqPaths is
    // set for the whole program and both fixtures use it.
    MachineFixture on;
    // The second number is the heartbeat time in milliseconds. With 1000 instead of 0 the notice
    // must be gone.
    on.editDevice = [](Taviro &d) { d.getModuleConnect()->setTimersConnect(10000, 1000); };
    QVERIFY(on.start());
    QCOMPARE(on.machine->heartbeatOffText(), QString());
}

// The operator's choice: what is in use now replaces the damaged file, and
// the copy of it stays.
void tst_ZqGMachineConfig::saveAnewReplacesDamagedFile()
{
    MachineFixture m;
    QVERIFY(m.start());
    writeMachineFiles(m);
    m.stop();
    const QMap<QString, QByteArray> intact = readMachineFiles();
    const QString tools = ZqPaths::configFile("tools.csv");
    // Dropping the last three bytes cuts into the end of the table's only row, so the file has a
    // sound header and no complete row.
    const QByteArray half = intact.value("tools.csv").left(intact.value("tools.csv").size() - 3);
    QVERIFY(writeRaw(tools, half));
    m.startMachine();
    QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
    // A change in memory makes the table in use differ from both the cut file and the intact one,
    // so the last checks can tell which was written.
    m.machine->getGCode()->setTool(2, {{"D", 8}});
    m.machine->saveConfig();
    QCOMPARE(readRaw(tools), half);
    // The same saveConfig() that left the file alone a moment ago writes it after this call. The
    // release must come first, as saving never lifts the hold by itself.
    m.machine->releaseHeldFiles();
    m.machine->saveConfig();
    ZqGCode back;
    ZqFileProblem problem;
    QVERIFY(back.readToolFile(tools, &problem));
    QVERIFY(!problem.isDamaged());
    // Tool 1 was only in the damaged file and was not taken, so the new table has tool 2 alone.
    QCOMPARE(back.getDataTools().count(), 1);   // the cut row was not taken
    QCOMPARE(back.getDataToolNum(2, "D", 0), 8.0);
    QCOMPARE(damagedCopies("tools.csv").size(), 1);
}

// What saving over a file that read only in part would drop, as the close's
// question tells it: drives of the machine file, rows of a table.
void tst_ZqGMachineConfig::heldFilesTellWhatSavingDrops()
{
    MachineFixture m;
    QVERIFY(m.start());
    m.stop();
    const QString config = ZqPaths::configFile("mmconfig.xml");
    const QByteArray whole = readRaw(config);
    // The second of three drives is broken in its tag: reading ends there.
    const int second = whole.indexOf("<ZqGDrive", whole.indexOf("<ZqGDrive") + 1) + 1;
    // The search for the second drive gives -1 when there is none, and the + 1 makes that 0.
    // Otherwise the index points just behind the "<" of the tag, so the extra "<" put in there
    // gives "<<ZqGDrive", which no XML reader accepts.
    QVERIFY(second > 0);
    QVERIFY(writeRaw(config, whole.left(second) + "<" + whole.mid(second)));
    QVERIFY(writeRaw(ZqPaths::configFile("tools.csv"), "index;D;H\r\n1;6;25.5\r\n2;8\r\n3;4;10\r\n"));
    QVERIFY(writeRaw(ZqPaths::configFile("sc.csv"), "index;X;Y\r\n1;10"));
    m.startMachine();
    QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
    QCOMPARE(m.machine->getDriveList().size(), 1);
    const QMap<QString, QString> notes = m.machine->heldConfigNotes();
    // The newlines before the damage plus one give its line number, so the expected text follows
    // when the program writes the file with other line breaks.
    const int configLine = whole.left(second).count('\n') + 1;
    // The note compares the drives in use with all drive tags in the file. This confirms the 3 in
    // the expected text, of which 1 was read and 2 would be dropped.
    QCOMPARE(whole.count("<ZqGDrive"), 3);
    QCOMPARE(notes.value(config),
             QStringLiteral("read only up to line %1; 1 of its 3 drives are in use, and saving drops the other 2 and "
                            "every setting after the damage")
                 .arg(configLine));
    QCOMPARE(notes.value(ZqPaths::configFile("tools.csv")),
             QStringLiteral("not used, damaged at line 3; none of its 3 rows are in use, and saving replaces them with "
                            "the table in use"));
    QCOMPARE(notes.value(ZqPaths::configFile("sc.csv")),
             QStringLiteral("not used, damaged at line 2; none of its 1 rows are in use, and saving replaces them with "
                            "the table in use"));
    // The controller file itself is sound. It is held because the machine file that names it is
    // damaged, and the two are kept from saving together.
    QVERIFY(notes.value(ZqPaths::configFile("TQR71B.xml")).startsWith("read whole, held with the damaged mmconfig.xml"));
}

// A table file the program did not write so, one row each: a column given
// twice or unknown, a cell the interpreter could not take, a row given
// twice, an output-task row that is no output. At start it is told with its
// file, line and value, and nothing of it is taken, not even the sound row
// before the damage; the close leaves it byte for byte.
void tst_ZqGMachineConfig::damagedTableTakesNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("told");
    const struct { const char *file, *damage, *bytes, *told; } rows[] = {
        {"tools.csv", "length column twice", "index;GCode;Diam;D;H;H\r\n1;T1;6;3;42.25;99\r\n",
         "line 1: the column \"H\" is given twice (fields 5 and 6)."},
        {"tools.csv", "length column in small letters", "index;GCode;D;h\r\n1;T1;6;25\r\n",
         "line 1: the column \"h\" is unknown (the table has \"H\") (field 4)."},
        {"tools.csv", "length xyz", "index;D;H\r\n2;6;30\r\n1;6;xyz\r\n",
         "line 3: the column \"H\": \"xyz\" is not a number."},
        {"tools.csv", "tool twice", "index;D;H\r\n1;6;30\r\n1;8;40\r\n",
         "line 3: the index 1 is given twice (first at line 2)."},
        {"sc.csv", "X twice", "index;GCode;X;X;Z\r\n1;G54;10;20;5\r\n",
         "line 1: the column \"X\" is given twice (fields 3 and 4)."},
        {"sc.csv", "column without a name", "index;GCode;X;;Y\r\n1;G54;10;;20\r\n",
         "line 1: a column without a name (field 4)."},
        {"sc.csv", "X abc", "index;X;Y\r\n1;10;20\r\n2;abc;5\r\n", "line 3: the column \"X\": \"abc\" is not a number."},
        {"sc.csv", "G53 row", "index;X;Y\r\n1;10;20\r\n0;5;5\r\n", "line 3: the index 0 is no row of the table (from 1)."},
        {"m6xdata.csv", "output abc", "type;gcode;device\r\ndout;2;4\r\ndout;abc;6\r\n",
         "line 3: the column \"gcode\": \"abc\" is not a whole number."},
        {"m6xdata.csv", "device abc", "type;gcode;device\r\ndout;2;4\r\naout;1;abc\r\n",
         "line 3: the column \"device\": \"abc\" is not a whole number."},
        {"m6xdata.csv", "device beyond a byte", "type;gcode;device\r\ndout;2;4\r\ndout;3;300\r\n",
         "line 3: the column \"device\": \"300\" is out of range (0 to 255)."},
        {"m6xdata.csv", "no device", "type;gcode;device\r\ndout;2;4\r\ndout;3;\r\n",
         "line 3: the column \"device\": \"\" is not a whole number."},
        {"m6xdata.csv", "output twice", "type;gcode;device\r\ndout;2;4\r\ndout;2;6\r\n",
         "line 3: the output dout 2 is given twice (first at line 2)."},
        {"m6xdata.csv", "no output type", "type;gcode;device\r\ndout;2;4\r\nout;3;6\r\n",
         "line 3: the column \"type\": \"out\" is neither dout nor aout."},
        {"m6xdata.csv", "device column twice", "type;gcode;device;device\r\ndout;2;4;5\r\n",
         "line 1: the column \"device\" is given twice (fields 3 and 4)."},
        {"m6xdata.csv", "index twice", "index;type;gcode;device\r\n1;dout;1;6\r\n1;dout;2;5\r\n",
         "line 3: the index 1 is given twice (first at line 2)."},
        {"m6xdata.csv", "byte order mark", "\xEF\xBB\xBFtype;gcode;device\r\ndout;2;4\r\n",
         "line 1: a UTF-8 byte order mark before the column names (the tables are in the code page Windows-1251)."},
        {"tools.csv", "byte order mark", "\xEF\xBB\xBFindex;GCode;D\r\n1;T1;6\r\n",
         "line 1: a UTF-8 byte order mark before the column names (the tables are in the code page Windows-1251)."},
        {"sc.csv", "byte order mark", "\xEF\xBB\xBFindex;GCode;X\r\n1;G54;10\r\n",
         "line 1: a UTF-8 byte order mark before the column names (the tables are in the code page Windows-1251)."},
    };
    // A hex escape in a literal takes every hex digit that follows. The byte order marks end
    // correctly because "type" and "index" begin with letters beyond f; a column such as "device"
    // directly behind one would be swallowed in part.
    for (const auto &r : rows)
        QTest::newRow(qPrintable(QString(r.file) + ", " + r.damage)) << r.file << QByteArray(r.bytes) << r.told;
}

void tst_ZqGMachineConfig::damagedTableTakesNothing()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, told);
    MachineFixture m;
    QVERIFY(m.start());
    m.stop();
    // The first run has saved its tables when it stopped. All three are removed so that the second
    // start finds the written one alone, and the single message expected below can only be about
    // it.
    for (const char *table : {"tools.csv", "sc.csv", "m6xdata.csv"})
        QFile::remove(ZqPaths::configFile(table));
    const QString path = ZqPaths::configFile(file);
    QVERIFY(writeRaw(path, bytes));
    m.startMachine();
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
    QCoreApplication::processEvents();
    QCOMPARE(messages.size(), 1);
    const QString text = messages.at(0).at(1).toString();
    QVERIFY2(text.contains(path + " is damaged at " + told), qPrintable(text));
    QCOMPARE(damagedCopies(file).size(), 1);
    ZqGCode *g = m.machine->getGCode();
    QCOMPARE(g->getDataTools().count(), 0);
    // G54 is there as the system in force, with no offset of the file.
    QCOMPARE(g->getDataSC().keys(), QList<int>{1});
    // A default point means zero in every axis, so a sound G54 row standing before the damage,
    // such as X 10 and Y 20, has not slipped in.
    QCOMPARE(g->getOffsetSC(1), ZqGPoint());
    QCOMPARE(m.machine->getM6XDataList().rows.size(), 0);
    // The answer -1 means that no such output is known. Many of the task tables have a sound row
    // for dout 2 with device 4 before the damage, and that row must not be in force.
    QCOMPARE(m.machine->indexM6XData("dout", 2), -1);
    m.machine->saveConfig();
    // Checked after the explicit save and once more after the stop, which saves too.
    QCOMPARE(readRaw(path), bytes);
    m.stop();
    QCOMPARE(readRaw(path), bytes);
}

// The tables the machine writes read back at the next start without a
// word, every value as it was set, whatever the operator's decimal mark:
// the edges of what the setters and the script functions take too (the
// bound of a number, the smallest one, text in the code page with commas
// and single spaces, the last system G154 P99, bytes 0 and 255).
void tst_ZqGMachineConfig::tablesReadBackAsWritten_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << "C";
    QTest::newRow("de_DE") << "de_DE.UTF-8";
}

void tst_ZqGMachineConfig::tablesReadBackAsWritten()
{
    QFETCH(QString, locale);
    // The first five characters drop the character set, so "de_DE.UTF-8" becomes "de_DE" for
    // QLocale, while "C" is shorter and stays whole. The second argument passes the full name.
    const ScopedLocale scoped(QLocale(locale.left(5)), qPrintable(locale));
    // Without a comma as the decimal mark in the second row, the test would pass without having
    // tried what it is for.
    QCOMPARE(QLocale().decimalPoint(), locale == "C" ? QLatin1Char('.') : QLatin1Char(','));
    MachineFixture m;
    QVERIFY(m.start());
    ZqGCode *g = m.machine->getGCode();
    // These numbers have 13 and 14 significant digits. Writing with the usual six would turn
    // 6.123456789012 into 6.12346, which the exact comparison below would catch.
    const QVariantMap tool{{"D", 6.123456789012}, {"H", -42.000000000001}, {"Hw", 1e-12}, {"Name", "drill 6, long"}};
    g->setTool(7, tool);
    QVERIFY(g->setTool(0, {{"Xo", 1e9}, {"Yo", -1e9}, {"Zo", 4.9e-324}, {"Dw", -0.0}}));
    QVERIFY(g->setDataTool(0, "Name", QString::fromUtf8("Сверло 6, длинное - «Ф»")));
    // Key 1 is G54, so G54 to G59 take 1 to 6 and G154 P1 is 7, which makes P99 the key 6 + 99 =
    // 105.
    QVERIFY(g->setDataSC(105, "X", -999999999.999));
    QVERIFY(g->setDataSC(105, "Part", QString::fromUtf8("Корпус №2")));
    g->setOffsetSC(2, ZqGPoint(100.123456789012, -0.1, 1e6, 0, 0, 359.999999, 0, 0, 0));
    g->setRotSC(2, 12.5);
    g->setRotPointSC(2, 1, ZqGPoint(-3.25, 7.000001, 0, 0, 0, 0, 0, 0, 0));
    // The devices 255 and 0 are the ends of the range a table accepts. The same column holds a
    // number in one row and text in the other, and both must survive.
    ZqDataList tasks;
    tasks.rows << QVariantMap{{"type", "aout"}, {"gcode", 3}, {"device", 255}, {"scale", 0.5}}
               << QVariantMap{{"type", "dout"}, {"gcode", 0}, {"device", 0}, {"scale", QString::fromUtf8("Клапан 1")}};
    QVERIFY(m.machine->setM6XDataList(tasks));
    // The tables are copied before the stop, as what was set must be compared with what the next
    // machine reads.
    const ZqData tools = g->getDataTools();
    const ZqData systems = g->getDataSC();
    m.stop();

    m.startMachine();
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
    QCoreApplication::processEvents();
    QVERIFY2(messages.isEmpty(), qPrintable(messagesText(messages)));
    // The earlier pointer belongs to the interpreter of the stopped machine, so it is fetched
    // again from the new one.
    g = m.machine->getGCode();
    // Values are compared as text, so a number that was set and the same number read back from a
    // file match whatever type holds them. Keys must agree fully; in a row, each column that was
    // set must come back.
    const auto sameTable = [](const ZqData &back, const ZqData &set) {
        QCOMPARE(back.keys(), set.keys());
        for (int key : set.keys()) {
            const QVariantMap row = set.getData(key);
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                QCOMPARE(back.getValue(key, it.key()).toString(), it.value().toString());
        }
    };
    sameTable(g->getDataTools(), tools);
    sameTable(g->getDataSC(), systems);
    QCOMPARE(g->getDataToolNum(7, "D", 0), 6.123456789012);
    QCOMPARE(g->getOffsetSC(2).x, 100.123456789012);
    // The lookup returns the device number, so 0 is a real answer here and differs from the -1 for
    // an output that is not in the table.
    QCOMPARE(m.machine->indexM6XData("aout", 3), 255);
    QCOMPARE(m.machine->indexM6XData("dout", 0), 0);
    QCOMPARE(m.machine->getM6XDataList().getValueAt(0, "scale").toString(), QString("0.5"));
    QCOMPARE(m.machine->getM6XDataList().getValueAt(1, "scale").toString(), QString::fromUtf8("Клапан 1"));
    QCOMPARE(g->getDataToolNum(0, "Zo", 1), 4.9e-324);
    QCOMPARE(g->getDataToolNum(0, "Xo", 0), 1e9);
    QCOMPARE(g->getOffsetSC(105).x, -999999999.999);
}

// A table file beyond any machine's bound is told, kept and not used: it is
// not read at all, so it costs neither the time nor the memory its rows
// would. The big fixture is made here.
void tst_ZqGMachineConfig::tableBeyondTheBound_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("tools.csv") << "tools.csv";
    QTest::newRow("sc.csv") << "sc.csv";
}

void tst_ZqGMachineConfig::tableBeyondTheBound()
{
    QFETCH(QString, file);
    MachineFixture m;
    QVERIFY(m.start());
    // The lambda reaches the machine through the fixture at each call, so it can be used before
    // and after the restart.
    const auto rows = [&m, &file] {
        return file == "tools.csv" ? m.machine->getGCode()->getDataTools().count()
                                   : m.machine->getGCode()->getDataSC().count();
    };
    // The count is taken as a base because it need not be 0: a coordinate table has G54 even
    // without a file.
    const int withoutFile = rows();
    m.stop();
    const QString path = ZqPaths::configFile(file);
    // This is 104857600 bytes, and the same number must appear in the message.
    constexpr qint64 size = qint64(100) << 20;
    {
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Builds one block of a little over a megabyte with keys from 0 to 99 and writes it many
        // times, which is much quicker than writing single rows. The name hides the lambda rows
        // within these braces.
        QByteArray rows = "index;X;Y;Z;D;H\r\n";
        for (int key = 1; rows.size() < (1 << 20); ++key)
            rows += QByteArray::number(key % 100) + ";1.5;2.5;3.5;6;25.5\r\n";
        // Blocks are written as long as a whole one still fits, and spaces fill the rest, so the
        // file has exactly the size the message is compared with. The file closes with its block,
        // before the machine starts.
        while (big.size() + rows.size() <= size)
            QCOMPARE(big.write(rows), qint64(rows.size()));
        QCOMPARE(big.write(QByteArray(size - big.size(), ' ')), size - big.size());
    }
    m.startMachine();
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
    QCoreApplication::processEvents();
    QCOMPARE(messages.size(), 1);
    const QString told = messages.at(0).at(1).toString();
    QVERIFY2(told.contains(QStringLiteral("%1 is damaged: it is %2 bytes long, more than any such file holds").arg(path).arg(size)),
             qPrintable(told));
    // The copy is complete although the table was not read, so the operator loses nothing when the
    // file is later replaced.
    QCOMPARE(damagedCopies(file).size(), 1);
    QCOMPARE(QFileInfo(ZqPaths::configFile(damagedCopies(file).at(0))).size(), size);
    QCOMPARE(rows(), withoutFile);
    QVERIFY(m.machine->heldConfigNotes().value(path).startsWith("not read (it is"));
    // An equal size alone would not show that the file was left alone, so the time of its last
    // change is compared too.
    const QDateTime written = QFileInfo(path).lastModified();
    m.machine->saveConfig();
    QCOMPARE(QFileInfo(path).size(), size);
    QCOMPARE(QFileInfo(path).lastModified(), written);
    m.stop();
    // The file and its copy take 100 MB each and are removed at once.
    QFile::remove(path);
    QFile::remove(ZqPaths::configFile(damagedCopies(file).at(0)));
}

// The machine's files on a full disk: each keeps what it held, and the
// operator hears of each by name.
void tst_ZqGMachineConfig::fullDiskKeepsEveryFile()
{
    MachineFixture m;
    // Declared after the fixture and so destroyed before it, while the directory it works on still
    // exists.
    FullDisk disk(m.dir.path());
    if (!disk.available())
        QSKIP(qPrintable(disk.why()));
    QVERIFY(m.start());
    writeMachineFiles(m);
    // Everything to be kept must be on the disk before it is filled. The map gets four more files
    // below, so it ends with eight.
    QMap<QString, QByteArray> before = readMachineFiles();
    ZqDataList tasks;
    tasks.rows << QVariantMap{{"type", "dout"}, {"gcode", 2}, {"device", 3}};
    QVERIFY(m.machine->setM6XDataList(tasks));
    QVERIFY(m.machine->saveMScript("function M3() {}\n"));
    QVERIFY(m.machine->saveLScript("// logic\n"));
    ZqHeightMap *map = m.machine->getHeightMap();
    // Sets the number of points in each direction over a fixed field from 0 to 10. The first map
    // has 3 × 3 = 9 points; the one tried on the full disk has 40 × 40 = 1600, so it needs far
    // more room than the file already there.
    const auto grid = [map](int n) {
        map->create(n, n);
        map->setP0(0, 0);
        map->setP1(10, 10);
    };
    grid(3);
    const QString hmap = ZqPaths::configFile("hmap.xml");
    QVERIFY(map->saveToFileXML(hmap));
    const QStringList others = {"m6xdata.csv", "script/mscript.js", "script/lscript.js", "hmap.xml"};
    for (const QString &f : others)
        before.insert(f, readRaw(ZqPaths::configFile(f)));
    QVERIFY(disk.fill());

    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    // The tables are changed after the filling, so the refused save would have written something
    // new, and unchanged bytes really mean that the old file was kept.
    m.machine->getGCode()->setTool(2, {{"D", 8}});
    m.machine->getGCode()->setOffsetSC(2, ZqGPoint(1, 2, 3, 0, 0, 0, 0, 0, 0));
    m.machine->saveConfig();
    tasks.rows << QVariantMap{{"type", "dout"}, {"gcode", 3}, {"device", 4}};
    QVERIFY(!m.machine->setM6XDataList(tasks));
    QVERIFY(!m.machine->saveMScript(QString(5000, 'm')));
    QVERIFY(!m.machine->saveLScript(QString(5000, 'l')));
    grid(40);
    QVERIFY(!map->saveToFileXML(hmap));
    // There must be at least one message for each of the eight files. More are allowed, and the
    // loop below checks that each file is named.
    QVERIFY(waitFor([&] { return messages.size() >= before.size(); }));
    const QString texts = spyTexts(messages, 1).join('\n');
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QCOMPARE(readRaw(ZqPaths::configFile(it.key())), it.value());
        // Two wordings are accepted, since the path may be followed directly by the system's error
        // or by "was not saved" first. Both must give the reason.
        QVERIFY2(texts.contains(ZqPaths::configFile(it.key()) + ": " + "No space left on device")
                     || texts.contains(ZqPaths::configFile(it.key()) + " was not saved: " + "No space left on device"),
                 qPrintable(it.key() + " not named in:\n" + texts));
    }
    m.stop();
}

void tst_ZqGMachineConfig::nothingSavedBeforeReady()
{
    MachineFixture m;
    m.simOptions << "--firmware" << "2.3.20";
    QVERIFY(m.launch());
    // A device that has not connected yet is not open either. Waiting for its version first makes
    // sure that the controller has answered before its closing is taken as a refusal.
    QTRY_VERIFY(m.device() && m.device()->getVersion() != 0);
    QTRY_VERIFY(!m.device()->isOpen());
    const QString before = m.readConfigFile("mmconfig.xml");
    m.machine->saveConfig();
    QCOMPARE(m.readConfigFile("mmconfig.xml"), before);
    // The table does not exist yet, so a save that went through would have created it. The
    // unchanged machine file alone could also mean that it was written with the same text.
    QVERIFY(!QFile::exists(ZqPaths::configFile("tools.csv")));
}

// A controller name is a file name only when the controller link would
// accept it; otherwise the built-in controller file stands in, which names
// no controller.
// A controller name that is no name (it would become a path) damages the
// machine file: nothing of it is taken or written, nor any file it names.
void tst_ZqGMachineConfig::controllerNameNeverAPath()
{
    MachineFixture m;
    m.config = rootOnly(QString(), "<Device Taviro=\"../../evil\"/>");
    // Writes the files without starting the machine, so their bytes can be read before the machine
    // has touched them.
    QVERIFY(m.prepare());
    const QString config = ZqPaths::configFile("mmconfig.xml");
    const QByteArray written = readRaw(config);
    m.startMachine();
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
    QVERIFY(waitFor([&messages] { return !messages.isEmpty(); }));
    const QString told = messages.at(0).at(1).toString();
    QVERIFY2(told.contains(config + " is damaged at line 2: the value \"../../evil\" of Taviro is not a controller name"),
             qPrintable(told));
    QVERIFY(!m.device()->isOpen());
    QCOMPARE(m.device()->getName(), QString());
    m.machine->saveConfig();
    QCOMPARE(readRaw(config), written);
    QVERIFY(!QFile::exists(m.dir.path() + "/evil.xml"));
    // From the veskarconfig directory, "../../evil" leads to the parent of the program directory,
    // where this line looks. The line before looks one level lower, in case the name is resolved
    // from a deeper place.
    QVERIFY(!QFile::exists(QFileInfo(m.dir.path()).path() + "/evil.xml"));
}

// The configured link does not reach the controller the file names: the
// first discovered controller of that name and UID is tried, and only it.
void tst_ZqGMachineConfig::discovery_data()
{
    QTest::addColumn<int>("found");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("open");
    QTest::newRow("none found") << 0 << "Device not found." << false;
    QTest::newRow("found") << 1 << "" << true;
    QTest::newRow("first does not answer") << 2 << "Device not ready." << false;
}

void tst_ZqGMachineConfig::discovery()
{
    QFETCH(int, found);
    QFETCH(QString, message);
    QFETCH(bool, open);
    MachineFixture m;
    const QString simUid = QStringLiteral("00000000000000000000beef");
    m.simOptions << "--uid" << simUid;   // the file's UID is another controller's
    // The simulator runs with a UID other than the one in the file, so the configured link is
    // refused. The discovered entry carries the simulator's address under the file's UID, which
    // makes it a match by name and UID.
    m.discovery = [&m, found, simUid] {
        ZqDeviceInfo here = m.simInfo();
        here.uid = m.uid;
        // A second match with the same name and UID, differing only in its address, where the
        // simulator does not listen.
        ZqDeviceInfo silent = here;
        silent.address = QHostAddress(testAddress(1));
        QList<ZqDeviceInfo> list;
        if (found == 1)
            list << here;
        // The silent controller comes first and the working one second. Since only the first match
        // is tried, the device stays closed although the next entry would have answered.
        if (found == 2)
            list << silent << here;
        return list;
    };
    QVERIFY(m.launch());
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    // The machine becomes ready even when no controller is found; what differs between the rows is
    // the message and whether the device is open.
    QTRY_VERIFY(m.machine->isReady());
    QCoreApplication::processEvents();
    if (!message.isEmpty())
        QTRY_VERIFY(messagesText(messages).contains(message));
    QCOMPARE(m.device()->isOpen(), open);
}

// QTEST_MAIN supplies the application object whose event loop delivers the messages. The moc file
// is included below because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_MAIN(tst_ZqGMachineConfig)
#include "tst_zqgmachineconfig.moc"
