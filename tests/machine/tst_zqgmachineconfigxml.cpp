/*
 * Starts a machine through MachineFixture, lets it write its configuration files and compares
 * those files with what the machine holds after another start or save. The two damaged-file tests
 * share one row shape and one body, damagedFile(), which edits a piece of a saved file on disk and
 * restarts. The round trip sets values through the live objects, saves, restarts and reads them
 * from newly fetched objects. The last test puts values into a running drive that the save must
 * refuse. Messages to the operator are caught by a ThreadSpy, which has to be attached before the
 * step that may send them.
 */
#include "machinefixture.h"
#include "rawfile.h"
#include "scopedlocale.h"
#include "threadspy.h"
#include "zqgdrive.h"
#include "zqmoduleconnect.h"
#include "zqmoduleioput.h"
#include "zqmoduleplanner.h"
#include "zqmodulespindle.h"
#include "zqspindle.h"

#include <QtTest>

// The machine file and the controller file as the program reads and writes
// them: a value not of its kind or range is told with the file, its line and
// the value, nothing of it is taken and the file is never saved over; what
// the program writes reads back as it was set, in any locale, and what would
// not read back is not written.
class tst_ZqGMachineConfigXml : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by name: damagedMachineFile_data() fills the rows and
    // damagedMachineFile() runs once for each. Two slots can therefore share a body while each
    // keeps its own table.
    void damagedMachineFile_data();
    void damagedMachineFile() { damagedFile(); }
    void damagedControllerFile_data();
    void damagedControllerFile() { damagedFile(); }
    void writtenFilesReadBack_data();
    void writtenFilesReadBack();
    void notSavedWhenItWouldNotReadBack_data();
    void notSavedWhenItWouldNotReadBack();

private:
    // Kept out of the slots, or Qt Test would run it as a test of its own, without a table. It
    // fetches from the row of whichever slot called it.
    void damagedFile();
};

namespace {

// The names and types here must match the QFETCH lines of damagedFile(), and their order the
// values streamed in damage(). Qt Test stops on a mismatch while the test runs, not at compile
// time.
void damageColumns()
{
    QTest::addColumn<QString>("file");
    // Must stand in the file as the fixture saves it; its first place is the one replaced.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    // Where the reading stops: the last place of this text.
    QTest::addColumn<QByteArray>("at");
    // "%first": the line of its first place.
    QTest::addColumn<QString>("reason");
    // A key of the map in settingOf().
    QTest::addColumn<QString>("setting");
    // What the setting holds at the start: nothing of the damage taken.
    QTest::addColumn<QString>("untaken");
}

// An empty "at" stands for "to": in most rows the reading stops at the replaced text itself. A row
// needs its own "at" when the replacement spans several lines.
void damage(const char *name, const char *file, const QByteArray &from, const QByteArray &to, const QByteArray &at,
            const QString &reason, const char *setting, const QString &untaken)
{
    QTest::newRow(name) << QString(file) << from << to << (at.isEmpty() ? to : at) << reason << QString(setting)
                        << untaken;
}

int lineOf(const QByteArray &bytes, int at)
{
    return bytes.left(at).count('\n') + 1;
}

// A null module stays null through the cast, so one check after it is enough. The cast is
// unchecked and relies on typeMSpindle naming a ZqModuleSpindle.
ZqSpindle *firstSpindle(const Taviro *device)
{
    auto *spindles = static_cast<ZqModuleSpindle *>(device->getModule(ZqModule::typeMSpindle));
    return spindles ? spindles->getSpindle(0) : nullptr;
}

// A setting of the started machine, as text.
QString settingOf(const MachineFixture &m, const QString &setting)
{
    ZqGMachine *g = m.machine.get();
    const ZqModuleConnect *link = m.device()->getModuleConnect();
    const ZqSpindle *spindle = firstSpindle(m.device());
    // The whole map is built at each call, whichever setting is asked for, so a missing link or
    // spindle must be caught in every entry that uses it.
    const QMap<QString, QString> settings{
        {"G28", g->getGCode()->state().positionG28.toString()},
        {"drives", g->getDrivesStr(",")},
        {"typeCode", QString::number(g->getGCode()->state().typeCode)},
        {"timeHeart_ms", link ? QString::number(link->getTimeHeart()) : QString("no link")},
        {"timeoutConnect_ms", link ? QString::number(link->getTimeoutConnect()) : QString("no link")},
        {"spindle rows", spindle ? QString::number(spindle->getDataList().size()) : QString("no spindle")},
    };
    // A misspelt key in a table fails the comparison with its own name in the output, instead of
    // passing as an empty text, which several rows expect.
    return settings.value(setting, "unknown setting " + setting);
}

} // namespace

void tst_ZqGMachineConfigXml::damagedMachineFile_data()
{
    damageColumns();
    const char *file = "mmconfig.xml";
    // The 12.5 and the 150 come from damagedFile(), which sets them before the file is saved. The
    // replaced text ends after the first comma, so the rest of the value stays and is quoted in
    // the message. The expected zeros show that not even the sound Z 150 was taken.
    damage("G28 position not a number", file, R"(G28="X 12.5,)", R"(G28="X abc,)", {},
           R"(the value "X abc,Y 0,Z 150,A 0,B 0,C 0" of G28 is "X abc" is not a finite number)", "G28",
           "X 0,Y 0,Z 0,A 0,B 0,C 0");
    // An empty list of drives is expected here and below: one wrong attribute keeps the drives
    // from being set up at all, not just the one that holds it.
    damage("motion profile speed not a number", file, R"(Pad="main,0,2000,100,-2000")",
           R"(Pad="main,0,abc,100,-2000")", {},
           R"(the value "main,0,abc,100,-2000" of Pad is wrong in the profile "main": "abc" is not a number)", "drives",
           "");
    damage("search feed below 0", file, R"(feedVFind1="10")", R"(feedVFind1="-25")", {},
           R"(the value "-25" of feedVFind1 is not above 0)", "drives", "");
    // Unlike the search feed above, 0 is allowed here. The upper bound is the largest double shown
    // with ten digits.
    damage("backlash below 0", file, R"(Backlash="0")", R"(Backlash="-1")", {},
           R"(the value "-1" of Backlash is out of range (0 to 1.797693135e+308))", "drives", "");
    damage("flag neither 0 nor 1", file, R"(autoStartGCode="1")", R"(autoStartGCode="yes")", {},
           R"(the value "yes" of autoStartGCode is neither 0 nor 1)", "drives", "");
    // The saved file has no MinMaxS at this place, so the row adds the attribute beside G1StartAt.
    // A maximum of 1000 is not above a minimum of 24000.
    damage("older spindle range reversed", file, R"(G1StartAt="10,0")", R"(G1StartAt="10,0" MinMaxS="24000,1000")", {},
           R"(the value "24000,1000" of MinMaxS is not a range: its maximum is not above its minimum)", "drives", "");
    // The replacement holds the element twice, on two lines, so "at" is the shorter "<Device": its
    // last place is the second element, where the reading stops, and its first place gives the
    // line for "%first".
    damage("controller named twice", file, R"(<Device Taviro="TQR71B"/>)",
           "<Device Taviro=\"TQR71B\"/>\n    <Device Taviro=\"TQR71B\"/>", "<Device",
           "the element Device is given twice (first at line %first)", "drives", "");
    damage("dialect out of range", file, R"(typeCode="0")", R"(typeCode="7")", {},
           R"(the value "7" of typeCode is out of range (0 to 2))", "typeCode", "0");
}

void tst_ZqGMachineConfigXml::damagedControllerFile_data()
{
    damageColumns();
    const char *file = "TQR71B.xml";
    damage("heartbeat beyond 1 s", file, R"(timeHeart_ms="0")", R"(timeHeart_ms="5000")", {},
           R"(the value "5000" of timeHeart_ms is out of range (0 to 1000))", "timeHeart_ms", "0");
    // The file held 10000 and the damage puts 100, so the expected 5000 can come from neither: it
    // is what the link had before the file was read.
    damage("time-out below 500 ms", file, R"(timeoutConnect_ms="10000")", R"(timeoutConnect_ms="100")", {},
           R"(the value "100" of timeoutConnect_ms is out of range (500 to 10000))", "timeoutConnect_ms", "5000");
    // The closing quote in "at" keeps rows such as 10 or 11 from matching. No row is kept,
    // although the first of the two is sound.
    damage("speed table row given twice", file, R"(<data i="1" inValue="20000.00000" outValue="1.00000"/>)",
           "<data i=\"1\" inValue=\"20000.00000\" outValue=\"1.00000\"/>\n"
           "<data i=\"1\" inValue=\"24000.00000\" outValue=\"1.00000\"/>",
           R"(<data i="1")", "the row data 1 of the speed table is given twice (first at line %first)", "spindle rows",
           "0");
    // The drives stand in the machine file, which this row leaves whole. Their absence shows that
    // damage in the controller file holds back the machine file's settings too.
    damage("time-out action unknown", file, R"(<ZqModuleIOPut actTOHeart="1")", R"(<ZqModuleIOPut actTOHeart="9")", {},
           R"(the value "9" of actTOHeart is out of range (0 to 3))", "drives", "");
}

// Told once, with the file, the line and the value; the file kept byte for
// byte through the start and the close; no controller opened; the damaged
// setting keeps what it had before anything was read.
void tst_ZqGMachineConfigXml::damagedFile()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QByteArray, at);
    QFETCH(QString, reason);
    QFETCH(QString, setting);
    QFETCH(QString, untaken);
    MachineFixture m;
    QVERIFY(m.start());
    // Differs from the starting zeros, so that the G28 row has its text to replace and can tell a
    // value taken from the file from one left alone.
    m.machine->getGCode()->state().positionG28 = ZqGPoint(12.5, 0, 150, 0, 0, 0, 0, 0, 0);
    m.stop();   // which saves
    const QString path = ZqPaths::configFile(file);
    // Read after the stop, whose save would otherwise write over the damage.
    QByteArray bytes = readRaw(path);
    // Without this check a change in the saved format would leave nothing to replace, and the row
    // would no longer test its damage.
    QVERIFY2(bytes.contains(from), bytes.constData());
    bytes.replace(bytes.indexOf(from), from.size(), to);
    writeRawAt(path, bytes);

    // Returns before the machine is ready, which leaves time to attach the spy before the events
    // of the start are handled.
    m.startMachine();
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
    QVERIFY(waitFor([&messages] { return !messages.isEmpty(); }));
    // Every message of the start was posted before the machine was ready.
    QCoreApplication::processEvents();
    QCOMPARE(messages.size(), 1);
    const QString told = messages.at(0).at(1).toString();
    const QString first = QString::number(lineOf(bytes, bytes.indexOf(at)));
    const QString expected = QString("%1 is damaged at line %2: %3.")
                                 .arg(QDir::toNativeSeparators(path))
                                 .arg(lineOf(bytes, bytes.lastIndexOf(at)))
                                 .arg(QString(reason).replace("%first", first));
    QVERIFY2(told.contains(expected), qPrintable(told + "\nexpected: " + expected));
    QVERIFY(!m.device()->isOpen());
    QCOMPARE(settingOf(m, setting), untaken);

    // Both ways of saving are tried: the one asked for here and the one made by the stop below.
    m.machine->saveConfig();
    QCOMPARE(readRaw(path), bytes);
    m.stop();
    QCOMPARE(readRaw(path), bytes);
}

// Values with more digits than the file's formats show, a drive whose
// limits lie closer together than the three decimals of its format: both
// files read back without a word, every value as it was set, under the C
// locale and a decimal comma alike, and a second save writes the same bytes.
void tst_ZqGMachineConfigXml::writtenFilesReadBack_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << "C";
    QTest::newRow("de_DE") << "de_DE.UTF-8";
}

void tst_ZqGMachineConfigXml::writtenFilesReadBack()
{
    QFETCH(QString, locale);
    // The C library's numbers too, where the machine has the locale.
    const ScopedLocale scoped(locale == "C" ? QLocale::c() : QLocale(QLocale::German, QLocale::Germany),
                              qPrintable(locale));
    // If the default locale had not changed, the German row would pass without ever meeting a
    // decimal comma.
    QCOMPARE(QLocale().decimalPoint(), QLatin1Char(locale == "C" ? '.' : ','));
    MachineFixture m;
    QVERIFY(m.start());
    ZqGMachine *g = m.machine.get();
    auto *x = static_cast<ZqGDrive *>(g->getDrive("X"));
    auto *y = static_cast<ZqGDrive *>(g->getDrive("Y"));
    // With three decimals both limits would be written as 0.000 and the range would be gone.
    QVERIFY(x->setMinMaxPosition(0.0001, 0.0004));
    QVERIFY(y->setDimension(ZqDriveDim::unitsPerSteps, 60.123456789012345, 1600));
    QVERIFY(y->setMinMaxPosition(-123.4567891, 987.6543219));
    y->setOrgPosition(1.23456789);
    y->setHomePosition(-2.3456789);
    y->setOrgSize(0.12345678);
    // Sixtieths have no finite binary or decimal form, so a format with few digits would bring
    // back another number.
    y->setFindFeeds(1000.0 / 60, 20.0 / 60, 7.0 / 60);
    y->setFindDistances(1.23456789, 2.3456789);
    y->setOffsetAxis(1, 0.123456789);
    y->setBacklash(0.0123456789);
    // The order here is Vst, Vma, Aac, Ade and then the name, while the file's text has name, Vst,
    // Aac, Vma, Ade. Four different values show up any swap.
    QVERIFY(y->getPad()->SaveAD(0.1234567, 99.87654321, 1234.56789, -2345.6789, "main"));
    // The speed of "manual" must stay at or below that of "main", here 99.87654321, or the save
    // would be refused. The same limit holds for the first search feed set above.
    QVERIFY(y->getPad()->SaveAD(0, 16.666666666666668, 500, -500, "manual"));
    g->getGCode()->state().positionG28 = ZqGPoint(12.3456789, -0.000123456789, 150.5, 0, 0, 0, 0, 0, 0);
    g->getGCode()->state().maxErrorIJK = 0.0123456789;
    g->getGCode()->state().ofstBackLongDrill = 1.23456789;
    g->setDistG1StartAt(10.123456789);
    g->setFeedG1StartAt(600.987654321);
    QVERIFY(g->setPercentManualStr("0.5,33.333333333,100"));
    g->setPauseHeightOn(true);
    // A float widened to double passes unchanged through either type, so the comparison after the
    // restart does not depend on which one holds the value.
    g->setPauseHeight(double(12.345678f));
    QVERIFY(g->setFeedVBacklash(double(123.456789f)));
    ZqSpindle *spindle = firstSpindle(m.device());
    QVERIFY(spindle);
    QVERIFY(spindle->setAcc(3960.123f));
    QVERIFY(spindle->setDec(-9900.567f));
    spindle->setDataList({{1234.56789f, 0.123456789f}, {20000, 1}});
    auto *planner = m.module<ZqModulePlanner>(ZqModule::typeMPlanner);
    QVERIFY(planner->setKFpause(0.123456789f));
    QVERIFY(planner->setSmoothAng(12.345678f));

    g->saveConfig();
    const QStringList files = {"mmconfig.xml", "TQR71B.xml"};
    QMap<QString, QByteArray> written;
    for (const QString &f : files)
        written.insert(f, readRaw(ZqPaths::configFile(f)));
    // Looks at the text itself: a decimal point in both locales, and no digits added or cut.
    QVERIFY(written.value("mmconfig.xml").contains(R"(MinPosition="0.0001" MaxPosition="0.0004")"));
    QVERIFY(written.value("mmconfig.xml").contains(R"(MinPosition="-123.4567891" MaxPosition="987.6543219")"));

    m.stop();
    m.startMachine();
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    QVERIFY(waitFor([&m] { return m.machine->isReady(); }));
    QCoreApplication::processEvents();
    QVERIFY2(messages.isEmpty(), qPrintable(spyTexts(messages, 1).join('\n')));
    QVERIFY(m.machine->heldConfigNotes().isEmpty());
    // Fetched again, as the pointers from before the restart came from the machine that was
    // stopped. The same goes for the spindle and the planner below.
    g = m.machine.get();
    x = static_cast<ZqGDrive *>(g->getDrive("X"));
    y = static_cast<ZqGDrive *>(g->getDrive("Y"));
    QVERIFY(x && y);
    // QCOMPARE allows a small relative difference, about 1 in 10^12 for doubles and 1 in 10^5 for
    // floats. Being relative, it is as strict for 0.0001 as for the large values.
    QCOMPARE(x->minPosition(), 0.0001);
    QCOMPARE(x->maxPosition(), 0.0004);
    QCOMPARE(y->getDim().A, 60.123456789012345);
    QCOMPARE(y->minPosition(), -123.4567891);
    QCOMPARE(y->maxPosition(), 987.6543219);
    QCOMPARE(y->getOrgPosition(), 1.23456789);
    QCOMPARE(y->getHomePosition(), -2.3456789);
    QCOMPARE(y->getOrgSize(), 0.12345678);
    QCOMPARE(y->getFeedVFind1(), 1000.0 / 60);
    QCOMPARE(y->getFeedVFind2(), 20.0 / 60);
    QCOMPARE(y->getFeedVBack(), 7.0 / 60);
    QCOMPARE(y->getBackDistFind(), 1.23456789);
    QCOMPARE(y->getFreeDistFind(), 2.3456789);
    QCOMPARE(y->getOfstSlaveAxis(1), 0.123456789);
    // Set as the whole backlash but given back as half of it, hence the doubling.
    QCOMPARE(2 * y->getHalfBacklash(), 0.0123456789);
    const dataPad main = y->getPad()->getData("main");
    QCOMPARE(main.Vst, 0.1234567);
    QCOMPARE(main.Vma, 99.87654321);
    QCOMPARE(main.Aac, 1234.56789);
    QCOMPARE(main.Ade, -2345.6789);
    QCOMPARE(y->getPad()->getData("manual").Vma, 16.666666666666668);
    QCOMPARE(g->getGCode()->state().positionG28, ZqGPoint(12.3456789, -0.000123456789, 150.5, 0, 0, 0, 0, 0, 0));
    QCOMPARE(g->getGCode()->state().maxErrorIJK, 0.0123456789);
    QCOMPARE(g->getGCode()->state().ofstBackLongDrill, 1.23456789);
    QCOMPARE(g->getDistG1StartAt(), 10.123456789);
    QCOMPARE(g->getFeedG1StartAt(), 600.987654321);
    QCOMPARE(g->getPercentManualStr(), QString("0.5,33.333333333,100"));
    QVERIFY(g->isPauseHeightOn());
    QCOMPARE(g->getPauseHeight(), double(12.345678f));
    QCOMPARE(g->getFeedVBacklash(), double(123.456789f));
    spindle = firstSpindle(m.device());
    QCOMPARE(spindle->getAcc(), 3960.123f);
    QCOMPARE(spindle->getDec(), -9900.567f);
    QCOMPARE(spindle->getDataList().first().inValue, 1234.56789f);
    QCOMPARE(spindle->getDataList().first().outValue, 0.123456789f);
    planner = m.module<ZqModulePlanner>(ZqModule::typeMPlanner);
    QCOMPARE(planner->getKFpause(), 0.123456789f);
    QCOMPARE(planner->getSmoothAng(), 12.345678f);

    // Saving what was just read must change nothing, or the files would drift a little with each
    // start and save.
    g->saveConfig();
    for (const QString &f : files)
        QCOMPARE(readRaw(ZqPaths::configFile(f)), written.value(f));
}

// The periodic save, like every other, writes only what reads back at the
// next start: a drive holding what its dialog refuses (jogging faster than
// its profile "main", a search above it, a profile the file cannot keep)
// leaves the machine file as it was, and the operator is told which.
void tst_ZqGMachineConfigXml::notSavedWhenItWouldNotReadBack_data()
{
    QTest::addColumn<QString>("profiles");
    // The values streamed into this column need their decimal point: a plain 10 would be an int,
    // which Qt Test does not accept for a double.
    QTest::addColumn<double>("find1");
    QTest::addColumn<QString>("told");
    // The third number is the maximum speed: 150 for "manual" against 100 for "main". The search
    // feed of 10 is below both, so the profile alone is at fault.
    QTest::newRow("jogging faster than main") << "main,0,2000,100,-2000;manual,0,1000,150,-1000" << 10.0
                                              << R"(the value "manual,0,1000,150,-1000" of Pad is a profile "manual" )"
                                                 R"(for jogging above 100, the maximum speed of the profile "main")";
    QTest::newRow("search faster than main") << "main,0,2000,100,-2000" << 150.0
                                             << R"(the value "150" of feedVFind1 is above 100, the maximum speed of )"
                                                R"(the profile "main")";
    // The comma is part of the name "fast, slow". Read back, the name would end at "fast" and "
    // slow" would stand where Vst belongs.
    QTest::newRow("a name the file cannot keep") << "main,0,2000,100,-2000;fast, slow,0,100,100,-100" << 10.0
                                                 << R"(of Pad is not of the form name,Vst,Aac,Vma,Ade at )"
                                                    R"("fast, slow,0,100,100,-100")";
}

void tst_ZqGMachineConfigXml::notSavedWhenItWouldNotReadBack()
{
    QFETCH(QString, profiles);
    QFETCH(double, find1);
    QFETCH(QString, told);
    MachineFixture m;
    QVERIFY(m.start());
    const QString config = ZqPaths::configFile("mmconfig.xml");
    // Gives the file to compare with: a sound save of the same running machine, made before the
    // drive is changed.
    m.machine->saveConfig();
    const QByteArray before = readRaw(config);
    ZqDrive *x = m.machine->getDrive("X");
    QList<dataPad> list;
    for (const QString &text : profiles.split(';')) {
        // Counted from the end, since a name may hold commas. "main,0,2000,100,-2000" has 5 parts
        // and the name is the first; "fast, slow,0,100,100,-100" has 6 and the first two are
        // joined again.
        const QStringList v = text.split(',');
        dataPad pad;
        pad.Vst = v.at(v.size() - 4).toDouble();
        pad.Aac = v.at(v.size() - 3).toDouble();
        pad.Vma = v.at(v.size() - 2).toDouble();
        pad.Ade = v.at(v.size() - 1).toDouble();
        pad.name = v.mid(0, v.size() - 4).join(',');
        list << pad;
    }
    // Takes the profiles as they are, past the checks of the dialog, so that the save is what has
    // to refuse them.
    x->getPad()->setDataList(list);
    x->setFindFeeds(find1, -1, -1);
    // Attached after the sound save, so what it catches comes from the refused one.
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    m.machine->saveConfig();
    QVERIFY(waitFor([&messages] { return !messages.isEmpty(); }));
    const QString text = messages.at(0).at(1).toString();
    QVERIFY2(text.contains(config + ": the drive X: the value ") && text.contains(told), qPrintable(text));
    QCOMPARE(readRaw(config), before);
}

// The class is declared in a .cpp file, so the code moc generates for its Q_OBJECT has to be
// included here, after the class.
QTEST_MAIN(tst_ZqGMachineConfigXml)
#include "tst_zqgmachineconfigxml.moc"
