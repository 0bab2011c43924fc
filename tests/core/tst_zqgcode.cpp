#include <QtTest>

#include "zqgcode.h"

#include <QScriptEngine>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>

namespace {
const double qnan = std::numeric_limits<double>::quiet_NaN();
const double r10 = 8.660254037844386; // sqrt(10^2 - 5^2)

ZqGPoint pt(double x, double y, double z, double a = 0, double b = 0, double c = 0,
            double u = 0, double v = 0, double w = 0)
{
    return ZqGPoint(x, y, z, a, b, c, u, v, w);
}

const ZqGPoint allAxes = pt(1, 1, 1, 1, 1, 1);

QList<int> setFlags(const ZqGCode &g)
{
    QList<int> on;
    for (int i = 0; i < ZqGCodeState::flagCount; ++i) {
        if (g.state().GCode[i])
            on << i;
    }
    return on;
}

void applyCodes(ZqGCode &g, const QString &codes)
{
    for (const QString &code : codes.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        g.setGCode(code);
}

// Stands in for the line parser: address words such as "X10 Z-2".
void setWords(ZqGCode &g, const QString &words)
{
    g.resetValValid();
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        g.setValue(word.at(0).toLatin1(), word.mid(1).toDouble());
}

QList<int> spied(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &args : spy)
        values << args.at(0).toInt();
    return values;
}

bool near(const ZqGPoint &p, const ZqGPoint &q, double eps = 1e-9)
{
    const double a[] = {p.x, p.y, p.z, p.a, p.b, p.c, p.u, p.v, p.w};
    const double b[] = {q.x, q.y, q.z, q.a, q.b, q.c, q.u, q.v, q.w};
    for (int i = 0; i < 9; ++i) {
        if (!(std::fabs(a[i] - b[i]) <= eps))
            return false;
    }
    return true;
}

QByteArray text(const ZqGPoint &p)
{
    return QString::asprintf("%.12g %.12g %.12g %.12g %.12g %.12g %.12g %.12g %.12g",
                             p.x, p.y, p.z, p.a, p.b, p.c, p.u, p.v, p.w).toLatin1();
}

#define COMPARE_NEAR(actual, expected) \
    QVERIFY2(near(actual, expected), (text(actual) + " != " + text(expected)).constData())

// Coordinate system 1 (G54) active with offset, rotation and base point.
void setupSC1(ZqGCode &g, const ZqGPoint &ofs, double rot = 0, const ZqGPoint &base = ZqGPoint())
{
    g.setGCode(54);
    g.setOffsetSC(1, ofs);
    g.setRotSC(1, rot);
    g.setRotPointSC(1, 0, base);
}

void setToolOffset(ZqGCode &g, int tool, const ZqGPoint &v)
{
    g.setDataTool(tool, "Xo", v.x);
    g.setDataTool(tool, "Yo", v.y);
    g.setDataTool(tool, "Zo", v.z);
    g.setOffsetTool(tool);
}

// A line without motion, as the program runs it: the target stays the start.
QString run(ZqGCode &g, const QString &line)
{
    const QString result = g.loadStr(line);
    g.state().curGPoint = g.state().lastGPoint;
    return result;
}

// The valid address values as words, "X10 Y-2.5", in the letters' order.
QString validWords(const ZqGCode &g)
{
    QStringList words;
    for (const char *p = ZqGCodeState::valueLetters; *p; ++p) {
        if (g.isValidValue(*p))
            words << QLatin1Char(*p) + QString::number(g.getValue(*p), 'g', QLocale::FloatingPointShortest);
    }
    return words.join(' ');
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QString();
    return path;
}
} // namespace

class tst_ZqGCode : public QObject
{
    Q_OBJECT
private slots:
    // state, snapshots, stack
    void startupState();
    void snapshotAndRebuild();
    void setDataSignals();
    void pushPop();
    // modal codes
    void setGCode_data();
    void setGCode();
    void turningDialect();
    void coordinateSystemCode();
    void firstDrill();
    void resetGCode();
    // address values
    void setValue_data();
    void setValue();
    void validity();
    void valueStores();
    void convertPlane_data();
    void convertPlane();
    void polar();
    // tools
    void toolRowSignals();
    void negativeToolNumbersIgnored();
    void toolLength_data();
    void toolLength();
    void toolOffsetVector();
    void compSide_data();
    void compSide();
    void toolValues();
    void toolFile();
    void toolFileRoundTrip();
    void receiversReadTablesOnSignal();
    // coordinate systems
    void scGStr_data();
    void scGStr();
    void selectSC();
    void scRows();
    void calcRot();
    void scFileRoundTrip();
    void olderSCFileReadOnce();
    // transforms
    void programToMachine_data();
    void programToMachine();
    void invalidPointNotRotated();
    void transformsFollowTableChanges();
    void g53ActiveSystem();
    void pointGCode_data();
    void pointGCode();
    void pointG28();
    void pointG53_data();
    void pointG53();
    void changeOfSystem();
    void curPoint();
    // arcs
    void centerR_data();
    void centerR();
    void centerIJK();
    void fixedArc_data();
    void fixedArc();

    // line parser
    void words_data();
    void words();
    void errors_data();
    void errors();
    void failedLineKeepsWords();
    void extraSystems_data();
    void extraSystems();
    void dwell_data();
    void dwell();
    void drillWords();
    void tolerance_data();
    void tolerance();
    void toolWords_data();
    void toolWords();
    void storedValues();
    void rotation();
    void scaling();
    void offsets_data();
    void offsets();
    void polarWords_data();
    void polarWords();
    void detectMCode_data();
    void detectMCode();
    void splitCommand_data();
    void splitCommand();
    void initText();

    // texts
    void activeTextOfNewInterpreter();
    void stateTexts();
    void turningAndPolarContext();
    void valueList_data();
    void valueList();
    void contextCarriedOver();
    void helpTexts();

    // settings
    void writeSettings();
    void readSettings_data();
    void readSettings();
    void settingsRoundTrip();

    // script interface
    void scriptMethods();
    void scriptDrivesInterpreter();
    void currentToolAndSystem();
};

// ---------------------------------------------------------------- state

void tst_ZqGCode::startupState()
{
    ZqGCode g;
    QCOMPARE(setFlags(g), (QList<int>{1, 17, 61, 80, 90, 94, 98}));
    QCOMPARE(g.getValue('F'), 200.0);
    QVERIFY(g.isValidValue('F'));
    QCOMPARE(g.state().feed, 0.0);
    QCOMPARE(g.getActivSC(), 0);
    QVERIFY(g.GList.isEmpty());
    QVERIFY(g.MList.isEmpty());
}

void tst_ZqGCode::snapshotAndRebuild()
{
    ZqGCode g;
    g.setTool(2, {{"H", 10}});
    g.setGCode(91);
    g.state().curGPoint = pt(1, 2, 3);
    g.GList << "G91";

    const ZqGCodeData d = g.getData();
    g.state().curGPoint.x = 50; // the snapshot is its own copy
    QCOMPARE(d->curGPoint, pt(1, 2, 3));

    ZqGCode copy(d);
    QCOMPARE(copy.state().curGPoint, pt(1, 2, 3));
    QVERIFY(copy.state().GCode[91]);
    QCOMPARE(copy.getDataToolNum(2, "H", 0), 10.0);
    QVERIFY(copy.GList.isEmpty());
}

void tst_ZqGCode::setDataSignals()
{
    ZqGCode g;
    QStringList order;
    connect(&g, &ZqGCode::changedTool, this, [&](int i) { order << QString("T%1").arg(i); });
    connect(&g, &ZqGCode::changedSC, this, [&](int i) { order << QString("SC%1").arg(i); });
    ZqGCodeState s;
    s.typeCode = 1;
    g.setData(ZqGCodeData(s), false);
    QVERIFY(order.isEmpty());
    QCOMPARE(g.state().typeCode, 1);
    g.setData(ZqGCodeData(s), true);
    QCOMPARE(order, (QStringList{"T-1", "SC-1"}));
}

void tst_ZqGCode::pushPop()
{
    ZqGCode g;
    g.state().curGPoint = pt(1, 0, 0);
    g.push();
    g.setGCode(91);
    g.setTool(1, {{"H", 5}});
    g.state().curGPoint = pt(2, 0, 0);
    g.state().lastGPoint = pt(3, 0, 0);
    g.pop();
    QVERIFY(g.state().GCode[90]);
    QVERIFY(!g.state().GCode[91]);
    QCOMPARE(g.getDataToolNum(1, "H", 0), 5.0);  // tables survive
    QCOMPARE(g.state().curGPoint, pt(2, 0, 0)); // so does the position
    QCOMPARE(g.state().lastGPoint, pt(3, 0, 0));

    g.push();
    g.state().curGPoint = pt(9, 0, 0);
    g.pop(true);
    QCOMPARE(g.state().curGPoint, pt(2, 0, 0));

    QSignalSpy tools(&g, &ZqGCode::changedTool);
    QSignalSpy sc(&g, &ZqGCode::changedSC);
    g.setGCode(91);
    g.pop(); // empty stack
    QVERIFY(g.state().GCode[91]);
    QCOMPARE(tools.count() + sc.count(), 0);

    g.push();
    g.clearPush();
    g.setGCode(90);
    g.pop();
    QVERIFY(g.state().GCode[90]);
}

// ---------------------------------------------------------------- modal codes

void tst_ZqGCode::setGCode_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<int>>("on");
    QTest::addColumn<QList<int>>("off");
    QTest::addColumn<bool>("unchanged");

    using L = QList<int>;
    QTest::newRow("empty is G0") << "81" << "" << 80 << L{0, 80} << L{1, 2, 3, 81} << false;
    QTest::newRow("non-numeric is G0") << "" << "abc" << 80 << L{0, 80} << L{1} << false;
    QTest::newRow("G0 ends cycle") << "83" << "0" << 80 << L{0, 80} << L{1, 83} << false;
    QTest::newRow("G3") << "2" << "3" << 80 << L{3, 80} << L{0, 1, 2} << false;
    QTest::newRow("G20 after G18") << "18" << "20" << 20 << L{17, 20} << L{18, 19} << false;
    QTest::newRow("G19") << "20" << "19" << 19 << L{19} << L{17, 18, 20} << false;
    QTest::newRow("G17.1 acts as G17") << "18" << "17.1" << 17 << L{17} << L{18} << false;
    QTest::newRow("G61.1") << "64" << "61.1" << 61 << L{61, 1001} << L{64} << false;
    QTest::newRow("G61 after G61.1") << "61.1" << "61" << 61 << L{61} << L{1001} << false;
    QTest::newRow("G64 after G61.1") << "61.1" << "64" << 64 << L{64} << L{61, 1001} << false;
    QTest::newRow("G90.1") << "" << "90.1" << 90 << L{90, 1000} << L{91} << false;
    QTest::newRow("G90.1 keeps G91") << "91" << "90.1" << 90 << L{91, 1000} << L{90} << false;
    QTest::newRow("G90.2") << "91" << "90.2" << 90 << L{91} << L{90, 1000} << true;
    QTest::newRow("G91.1") << "90.1" << "91.1" << 91 << L{90} << L{91, 1000} << false;
    QTest::newRow("G91") << "" << "91" << 91 << L{91} << L{90} << false;
    QTest::newRow("G7 milling") << "" << "7" << 7 << L{} << L{7, 8} << true;
    QTest::newRow("G16") << "15" << "16" << 16 << L{16} << L{15} << false;
    QTest::newRow("G15") << "16" << "15" << 15 << L{} << L{15, 16} << false;
    QTest::newRow("G22") << "21" << "22" << 22 << L{22} << L{21} << false;
    QTest::newRow("G28") << "" << "28" << 28 << L{28} << L{} << false;
    QTest::newRow("G41") << "42" << "41" << 41 << L{41} << L{42} << false;
    QTest::newRow("G40") << "41" << "40" << 40 << L{} << L{40, 41, 42} << false;
    QTest::newRow("G44") << "43" << "44" << 44 << L{44} << L{43} << false;
    QTest::newRow("G49") << "44" << "49" << 49 << L{} << L{43, 44, 49} << false;
    QTest::newRow("G51") << "" << "51" << 51 << L{51} << L{} << false;
    QTest::newRow("G53") << "" << "53" << 53 << L{53} << L{} << false;
    QTest::newRow("G69") << "68" << "69" << 69 << L{} << L{68, 69} << false;
    QTest::newRow("G80") << "83" << "80" << 80 << L{80} << L{81, 83} << false;
    QTest::newRow("G83") << "81" << "83" << 83 << L{83} << L{80, 81} << false;
    QTest::newRow("G93") << "" << "93" << 93 << L{93} << L{94, 95} << false;
    QTest::newRow("G95") << "93" << "95" << 95 << L{95} << L{93, 94} << false;
    QTest::newRow("G99") << "" << "99" << 99 << L{99} << L{98} << false;
    QTest::newRow("G102 ends arc") << "2" << "102" << 102 << L{80} << L{2, 3, 102} << false;
    QTest::newRow("G111") << "" << "111" << 111 << L{111} << L{110} << false;
    QTest::newRow("G110") << "111" << "110" << 110 << L{} << L{110, 111} << false;
    QTest::newRow("G50 refused") << "51" << "50" << -1 << L{51} << L{50} << true;
    QTest::newRow("G112 refused") << "" << "112" << -1 << L{} << L{112} << true;
    QTest::newRow("G4 refused") << "" << "4" << -1 << L{} << L{4} << true;
    QTest::newRow("negative refused") << "" << "-1" << -1 << L{} << L{} << true;
}

void tst_ZqGCode::setGCode()
{
    QFETCH(QString, before);
    QFETCH(QString, code);
    QFETCH(int, result);
    QFETCH(QList<int>, on);
    QFETCH(QList<int>, off);
    QFETCH(bool, unchanged);

    ZqGCode g;
    applyCodes(g, before);
    const QList<int> flagsBefore = setFlags(g);
    QCOMPARE(g.setGCode(code), result);
    for (int i : on)
        QVERIFY2(g.state().GCode[i], qPrintable(QString("flag %1 clear").arg(i)));
    for (int i : off)
        QVERIFY2(!g.state().GCode[i], qPrintable(QString("flag %1 set").arg(i)));
    if (unchanged)
        QCOMPARE(setFlags(g), flagsBefore);
}

void tst_ZqGCode::turningDialect()
{
    ZqGCode g;
    g.state().typeCode = 1;
    QCOMPARE(g.setGCode(7), 7);
    QVERIFY(g.state().GCode[7]);
    QCOMPARE(g.setGCode(8), 8);
    QVERIFY(g.state().GCode[8]);
    QVERIFY(!g.state().GCode[7]);
}

void tst_ZqGCode::coordinateSystemCode()
{
    ZqGCode g;
    applyCodes(g, "28 53");
    QSignalSpy spy(&g, &ZqGCode::changedSC);
    QCOMPARE(g.setGCode(56), 56);
    QCOMPARE(spied(spy), (QList<int>{3, -1, 3}));
    QCOMPARE(g.state().activSC, 3);
    for (int i : {28, 53, 54, 55, 56, 57, 58, 59})
        QVERIFY(!g.state().GCode[i]);
    QCOMPARE(g.getDataSC(3, "GCode", QVariant()).toString(), QStringLiteral("G56"));
    QCOMPARE(g.getDataSC(3, "index", QVariant()).toInt(), 3);

    spy.clear();
    g.setGCode(56); // already active
    QCOMPARE(spy.count(), 0);
}

void tst_ZqGCode::firstDrill()
{
    ZqGCode g;
    g.setGCode(81);
    QVERIFY(g.state().firstDrill);
    g.setGCode(81);
    QVERIFY(g.state().firstDrill);
    g.resetGValid();
    g.setGCode(83);
    QVERIFY(!g.state().firstDrill);
    QVERIFY(g.isDrill());
    g.setGCode(80);
    QVERIFY(!g.isDrill());
}

void tst_ZqGCode::resetGCode()
{
    ZqGCode g;
    applyCodes(g, "90.1 61.1 41 43 4");
    g.resetGCode(2000);
    g.resetGCode(-2);
    QCOMPARE(setFlags(g), (QList<int>{1, 17, 41, 43, 61, 80, 90, 94, 98, 1000, 1001}));
    g.resetGCode(41);
    QVERIFY(!g.state().GCode[41]);
    g.resetGCode(1001);
    QVERIFY(!g.state().GCode[1001]);
    g.resetGCode(-1);
    QCOMPARE(setFlags(g), (QList<int>{80, 1000}));

    applyCodes(g, "28 53");
    g.resetNModalGCode();
    QCOMPARE(setFlags(g), (QList<int>{80, 1000}));
}

// ---------------------------------------------------------------- address values

void tst_ZqGCode::setValue_data()
{
    QTest::addColumn<char>("letter");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QList<int>>("toolSignals");

    QTest::newRow("T rounds up") << 'T' << 2.5 << 3.0 << QList<int>{7, 3};
    QTest::newRow("D magnitude") << 'D' << -2.0 << 2.0 << QList<int>{7, 2};
    QTest::newRow("H whole") << 'H' << 3.0 << 3.0 << QList<int>{7, 3};
    QTest::newRow("O rounds, no signal") << 'O' << 2.1 << 3.0 << QList<int>{};
    QTest::newRow("X as given") << 'X' << -2.5 << -2.5 << QList<int>{};
    QTest::newRow("F as given") << 'F' << 123.4 << 123.4 << QList<int>{};
}

void tst_ZqGCode::setValue()
{
    QFETCH(char, letter);
    QFETCH(double, input);
    QFETCH(double, stored);
    QFETCH(QList<int>, toolSignals);

    ZqGCode g;
    g.state().values[QByteArray(ZqGCodeState::valueLetters).indexOf(letter)].value = 7.9;
    QSignalSpy spy(&g, &ZqGCode::changedTool);
    QVERIFY(g.setValue(letter, input));
    QCOMPARE(g.getValue(letter), stored);
    QVERIFY(g.isValidValue(letter));
    QCOMPARE(spied(spy), toolSignals);
}

void tst_ZqGCode::validity()
{
    ZqGCode g;
    QVERIFY(!g.setValue('x', 1));
    QVERIFY(!g.setValue('E', 1));
    QCOMPARE(g.getValue(QString("x")), 0.0);
    QCOMPARE(g.getValue(QString()), 0.0);
    QVERIFY(!g.isValidValue('N'));

    setWords(g, "X1 Z4 D2 L3 H4 V5 T6 O7 S8");
    QCOMPARE(g.getValue(QString("Z")), 4.0);
    g.resetValValid();
    for (char c : {'X', 'Z', 'T', 'O', 'S', 'F'})
        QVERIFY2(!g.isValidValue(c), QByteArray(1, c).constData());
    for (char c : {'D', 'L', 'H', 'V'})
        QVERIFY2(g.isValidValue(c), QByteArray(1, c).constData());
    QCOMPARE(g.getValue('S'), 8.0); // the value stays after the line

    g.setValue('Z', -1.5);
    QCOMPARE(g.takeValue('Z'), -1.5);
    QVERIFY(!g.isValidValue('Z'));
    QCOMPARE(g.takeValue('Z'), -1.5);
    QCOMPARE(g.takeValue('L'), 3.0);
    QVERIFY(!g.isValidValue('L'));
    QCOMPARE(g.takeValue('?'), 0.0);
}

void tst_ZqGCode::valueStores()
{
    ZqGCode g;
    QCOMPARE(g.getG59Value(5, -1), -1.0);
    QVERIFY(!g.isValidG59Value(5));
    g.state().G59Values.insert(5, 12.5);
    QCOMPARE(g.getG59Value(5, -1), 12.5);
    QVERIFY(g.isValidG59Value(5));
    g.clearG59Values();
    QVERIFY(!g.isValidG59Value(5));

    g.setPositionG28("y", 5);
    g.setPositionG28("Q", 9);
    QCOMPARE(g.state().positionG28, pt(0, 5, 0));
    QCOMPARE(g.getPositionG28("Y"), 5.0);
    QCOMPARE(g.getPositionG28("Q"), 0.0);

    g.state().feed = 120;
    QCOMPARE(g.getFeed(), 120.0);
    g.setOverrideFeed(0); // an override of 0 is in force
    QCOMPARE(g.getFeed(), 0.0);
    QCOMPARE(g.getOverrideFeed(), 0.0);
    g.setOverrideFeed(-1);
    QCOMPARE(g.getFeed(), 120.0);
}

void tst_ZqGCode::convertPlane_data()
{
    QTest::addColumn<int>("plane");
    QTest::addColumn<ZqGPoint>("forward");
    QTest::addColumn<ZqGPoint>("backward");
    QTest::newRow("XZ") << 18 << pt(3, 1, 2, 4, 5, 6, 7, 8, 9) << pt(2, 3, 1, 4, 5, 6, 7, 8, 9);
    QTest::newRow("YZ") << 19 << pt(2, 3, 1, 4, 5, 6, 7, 8, 9) << pt(3, 1, 2, 4, 5, 6, 7, 8, 9);
    QTest::newRow("XY") << 17 << pt(1, 2, 3, 4, 5, 6, 7, 8, 9) << pt(1, 2, 3, 4, 5, 6, 7, 8, 9);
    QTest::newRow("other") << 0 << pt(1, 2, 3, 4, 5, 6, 7, 8, 9) << pt(1, 2, 3, 4, 5, 6, 7, 8, 9);
}

void tst_ZqGCode::convertPlane()
{
    QFETCH(int, plane);
    QFETCH(ZqGPoint, forward);
    QFETCH(ZqGPoint, backward);
    const ZqGPoint p = pt(1, 2, 3, 4, 5, 6, 7, 8, 9);
    QCOMPARE(ZqGCode::convertPlane(p, plane, true), forward);
    QCOMPARE(ZqGCode::convertPlane(p, plane, false), backward);
    QCOMPARE(ZqGCode::convertPlane(ZqGCode::convertPlane(p, plane, true), plane, false), p);
}

void tst_ZqGCode::polar()
{
    ZqGCode g;
    g.state().centerG16 = pt(1, 1, 0);
    QCOMPARE(g.calcG16Radius(pt(4, 5, 9)), 5.0);
    QCOMPARE(g.calcG16Angle(pt(4, 5, 9)), std::atan2(4.0, 3.0));
}

// ---------------------------------------------------------------- tools

void tst_ZqGCode::toolRowSignals()
{
    ZqGCode g;
    QSignalSpy spy(&g, &ZqGCode::changedTool);
    g.setDataTool(4, "D", 6);
    QCOMPARE(spied(spy), (QList<int>{4, -1}));
    g.setDataTool(4, "H", 25.5);
    QCOMPARE(spied(spy), (QList<int>{4, -1, 4}));
    const QVariantMap row = g.getTool(4);
    QCOMPARE(row.value("index").toInt(), 4);
    QCOMPARE(row.value("GCode").toString(), QStringLiteral("T4"));
    QCOMPARE(row.value("D").toInt(), 6);
    QVERIFY(g.isContainsDataTool(4, "H"));
    QVERIFY(!g.isContainsDataTool(4, "Hw"));
    QVERIFY(!g.isContainsDataTool(5, "H"));

    spy.clear();
    g.setOffsetTool(4);
    QCOMPARE(g.getOffsetTool(), 4);
    QCOMPARE(g.state().offsetTurnTool, 4);
    g.removeTool(4);
    g.removeTool(4); // absent: still reported
    QCOMPARE(spied(spy), (QList<int>{4, -1, -1}));
    QCOMPARE(g.getDataTools().count(), 0);
}

void tst_ZqGCode::negativeToolNumbersIgnored()
{
    ZqGCode g;
    g.setOffsetTool(2);
    QSignalSpy spy(&g, &ZqGCode::changedTool);
    g.setTool(-1, {{"H", 1}});
    g.setDataTool(-2, "H", 1);
    g.setOffsetTool(-1);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(g.getDataTools().count(), 0);
    QCOMPARE(g.getOffsetTool(), 2);
}

void tst_ZqGCode::toolLength_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<double>("offset");
    QTest::newRow("G43") << "43" << false << 10.5;
    QTest::newRow("G44") << "44" << false << -10.5;
    QTest::newRow("G49") << "49" << false << 0.0;
    QTest::newRow("G43 disabled") << "43" << true << 0.0;
    QTest::newRow("G44 disabled") << "44" << true << 0.0;
}

void tst_ZqGCode::toolLength()
{
    QFETCH(QString, code);
    QFETCH(bool, disabled);
    QFETCH(double, offset);
    ZqGCode g;
    g.setTool(2, {{"H", 10}, {"Hw", "0.5"}});
    g.setValue('H', 2);
    g.setGCode(code);
    g.state().disableToolH = disabled;
    QCOMPARE(g.getHToolOfst(), offset);
    QCOMPARE(g.getHTool(2), disabled ? 0.0 : 10.0);
}

void tst_ZqGCode::toolOffsetVector()
{
    ZqGCode g;
    g.setTool(3, {{"Xo", 1}, {"Xw", 0.1}});
    g.setTool(4, {{"Xo", 2}, {"Zw", -1}});
    g.setOffsetTool(3);
    QCOMPARE(g.getGToolOfst(-1), pt(1.1, 0, 0));
    QCOMPARE(g.getGToolOfst(4), pt(2, 0, -1));

    ZqGPoint p = pt(10, 0, 0);
    QCOMPARE(g.movPointToActivToolOfst(4, p), pt(10.9, 0, -1));
    QCOMPARE(p, pt(10.9, 0, -1));
    QCOMPARE(g.movPointToActivToolOfst(3, p), pt(10.9, 0, -1));

    g.state().disableToolOffset = true;
    QCOMPARE(g.getGToolOfst(-1), ZqGPoint());
    g.state().disableToolOffset = false;
    g.state().offsetTool = -1;
    QCOMPARE(g.getGToolOfst(3), ZqGPoint());
    QCOMPARE(g.getGToolOfst(-1), ZqGPoint());
}

void tst_ZqGCode::compSide_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("diameter");
    QTest::addColumn<int>("side");
    QTest::newRow("G41") << "41" << 6.0 << 1;
    QTest::newRow("G42") << "42" << 6.0 << -1;
    QTest::newRow("G41 negative") << "41" << -6.0 << -1;
    QTest::newRow("G42 negative") << "42" << -6.0 << 1;
    QTest::newRow("G40") << "40" << -6.0 << 0;
}

void tst_ZqGCode::compSide()
{
    QFETCH(QString, code);
    QFETCH(double, diameter);
    QFETCH(int, side);
    ZqGCode g;
    g.setTool(5, {{"D", diameter}, {"Dw", 0.5}});
    g.setValue('D', 5);
    g.setGCode(code);
    QCOMPARE(g.getDToolOfst(), diameter + 0.5);
    QCOMPARE(g.getCompSide(), side);
}

void tst_ZqGCode::toolValues()
{
    ZqGCode g;
    g.state().curTool = 2;
    g.setTool(2, {{"H", "25"}, {"Name", "mill"}});
    g.addValueCurTool("H", -0.1);
    const QVariant h = g.getDataTool(2, "H", QVariant());
    QCOMPARE(h.userType(), int(QMetaType::Double));
    QCOMPARE(h.toDouble(), 24.9);
    g.addValueCurTool("Zw", -0.1); // absent column is created
    QCOMPARE(g.getDataCurToolNum("Zw", 7), -0.1);
    g.addValueCurTool("Name", 1); // text that is not a number stays
    QCOMPARE(g.getDataTool(2, "Name", QVariant()).toString(), QStringLiteral("mill"));
    g.addValueCurTool("H", 0);
    QCOMPARE(g.getDataToolNum(2, "H", 0), 24.9);

    QCOMPARE(g.getDataToolNum(2, "Name", 7), 0.0); // text, not the default
    QCOMPARE(g.getDataToolNum(2, "Q", 7), 7.0);
    QCOMPARE(g.getDataToolNum(9, "H", 7), 7.0);

    // A negative current tool means the programmed T.
    g.state().curTool = -1;
    g.setValue('T', 7);
    g.addValueCurTool("H", 1);
    QCOMPARE(g.getDataToolNum(7, "H", 0), 1.0);
    QCOMPARE(g.getTGStr(3), QStringLiteral("T3"));
    g.state().curTool = 5;
    QCOMPARE(g.getTGStr(), QStringLiteral("T5"));

    g.setHTool(8, 12.5f);
    g.setDTool(8, 3.0f);
    QCOMPARE(g.getHTool(8), 12.5);
    QCOMPARE(g.getDTool(8), 3.0);
}

void tst_ZqGCode::toolFile()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "tools.csv",
                                   "index;GCode;H;D\r\n2;T9;10;4\r\n\r\n1;;5;\r\n0;x;7;1\r\n");
    QVERIFY(!path.isEmpty());

    ZqGCode g;
    g.setTool(6, {{"H", 1}});
    QSignalSpy spy(&g, &ZqGCode::changedTool);
    QVERIFY(g.readToolFile(path));
    QCOMPARE(spied(spy), (QList<int>{-1}));
    const ZqData tools = g.getDataTools();
    QCOMPARE(tools.count(), 3);
    QCOMPARE(tools.getValue(1, "GCode", QVariant()).toString(), QStringLiteral("T1"));
    QCOMPARE(tools.getValue(2, "GCode", QVariant()).toString(), QStringLiteral("T2"));
    QCOMPARE(tools.getValue(0, "H", QVariant()).toDouble(), 7.0); // not lost to the blank line
    QCOMPARE(g.getDataToolNum(2, "D", 0), 4.0);
    QVERIFY(!g.isContainsDataTool(1, "D"));

    spy.clear();
    QVERIFY(!g.readToolFile(dir.filePath("missing.csv")));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(g.getDataTools().count(), 3);
}

void tst_ZqGCode::toolFileRoundTrip()
{
    QTemporaryDir dir;
    ZqGCode g;
    g.setTool(1, {{"D", 6}, {"H", 25.5}, {"Xo", -1.25}, {"Name", "drill 6"}});
    g.setTool(12, {{"Hw", 0.05}});
    const QString path = dir.filePath("tools.csv");
    QVERIFY(g.writeToolFile(path));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readLine(), QByteArray("index;D;GCode;H;Name;Xo;Hw\r\n"));
    QCOMPARE(f.readLine(), QByteArray("1;6;T1;25.5;drill 6;-1.25;\r\n"));
    f.close();

    ZqGCode back;
    QVERIFY(back.readToolFile(path));
    QCOMPARE(back.getDataTools().count(), 2);
    for (const char *column : {"D", "H", "Xo"})
        QCOMPARE(back.getDataToolNum(1, column, 0), g.getDataToolNum(1, column, 0));
    QCOMPARE(back.getDataTool(1, "Name", QVariant()).toString(), QStringLiteral("drill 6"));
    QCOMPARE(back.getDataToolNum(12, "Hw", 0), 0.05);

    QVERIFY(!g.writeToolFile(dir.filePath("no/such/folder/tools.csv")));
}

void tst_ZqGCode::receiversReadTablesOnSignal()
{
    // Table views re-read the table from a direct connection: no signal may
    // be emitted while a table lock is held.
    QTemporaryDir dir;
    ZqGCode g;
    int reads = 0;
    connect(&g, &ZqGCode::changedTool, this, [&] { reads += g.getDataTools().count() >= 0; g.getData(); });
    connect(&g, &ZqGCode::changedSC, this, [&] { reads += g.getDataSC().count() >= 0; g.push(); g.pop(); });
    g.setDataTool(1, "H", 5);
    g.setValue('T', 2);
    g.setOffsetTool(1);
    g.setGCode(55);
    g.setRotPointSC(2, 1, pt(1, 2, 0));
    QVERIFY(g.writeToolFile(dir.filePath("tools.csv")));
    QVERIFY(g.readToolFile(dir.filePath("tools.csv")));
    QVERIFY(g.writeSCFile(dir.filePath("sc.csv")));
    QVERIFY(g.readSCFile(dir.filePath("sc.csv")));
    g.removeTool(1);
    g.removeSC(2);
    g.setData(g.getData(), true);
    QCOMPARE(reads, 15);
}

// ---------------------------------------------------------------- coordinate systems

void tst_ZqGCode::scGStr_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("word");
    QTest::newRow("G53") << 0 << "G53";
    QTest::newRow("G54") << 1 << "G54";
    QTest::newRow("G59") << 6 << "G59";
    QTest::newRow("G154 P1") << 7 << "G154 P1";
    QTest::newRow("G154 P99") << 105 << "G154 P99";
}

void tst_ZqGCode::scGStr()
{
    QFETCH(int, index);
    QFETCH(QString, word);
    ZqGCode g;
    QCOMPARE(g.getSCGStr(index), word);
    if (index > 0) {
        g.setSC(index);
        QCOMPARE(g.getSCGStr(), word);
        QCOMPARE(g.getActivSC(), index);
    }
}

void tst_ZqGCode::selectSC()
{
    ZqGCode g;
    QSignalSpy spy(&g, &ZqGCode::changedSC);
    g.setSC(0);
    g.setSC(106);
    g.setSC(-1);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(g.getActivSC(), 0);

    g.setOffsetSC(2, pt(5, 6, 7, 8, 9, 10, 11, 12, 13));
    spy.clear();
    g.setSC(2); // existing row: only the selection is reported
    QCOMPARE(spied(spy), (QList<int>{2}));

    ZqGPoint offset(1, 1, 1, 1, 1, 1, 1, 1, 1);
    QCOMPARE(g.getActivSC(&offset), 2);
    QCOMPARE(offset, pt(5, 6, 7, 8, 9, 10));
    g.setGCode(53); // machine coordinates for one line
    QCOMPARE(g.getActivSC(&offset), 0);
    QCOMPARE(offset, ZqGPoint());
    QCOMPARE(g.state().activSC, 2);
}

void tst_ZqGCode::scRows()
{
    ZqGCode g;
    QSignalSpy spy(&g, &ZqGCode::changedSC);
    g.setDataSC(0, "Rot", 5);
    g.setOffsetSC(0, pt(1, 0, 0));
    QVERIFY(!g.setRotPointSC(0, 0, pt(1, 1, 0)));
    QCOMPARE(spy.count(), 0);

    g.setOffsetSC(3, pt(1, 2, 3, 4, 5, 6));
    QCOMPARE(spied(spy), (QList<int>{3, -1}));
    g.setRotSC(3, 12.5);
    QVERIFY(g.setRotPointSC(3, 1, pt(7, 8, 9)));
    QCOMPARE(spied(spy), (QList<int>{3, -1, 3, 3}));
    QCOMPARE(g.getRotSC(3), 12.5);
    QCOMPARE(g.getRotPointSC(3, 1), pt(7, 8, 0));
    QCOMPARE(g.getDataSC(3, "GCode", QVariant()).toString(), QStringLiteral("G56"));
    QVERIFY(g.isContainsDataSC(3, "Xrot1"));
    QVERIFY(!g.isContainsDataSC(3, "Xrot0"));

    bool ok = false;
    QCOMPARE(g.getOffsetSC(3, &ok), pt(1, 2, 3, 4, 5, 6));
    QVERIFY(ok);
    QCOMPARE(g.getOffsetSC(4, &ok), ZqGPoint());
    QVERIFY(ok);
    QCOMPARE(g.getOffsetSC(-1, &ok), ZqGPoint());
    QVERIFY(!ok);
    g.getRotPointSC(-1, 0, &ok);
    QVERIFY(!ok);

    spy.clear();
    g.removeSC(3);
    QCOMPARE(spied(spy), (QList<int>{-1}));
    QCOMPARE(g.getDataSC().count(), 0);
}

void tst_ZqGCode::calcRot()
{
    ZqGCode g;
    g.setRotPointSC(1, 0, pt(0, 0, 0));
    g.setRotPointSC(1, 1, pt(10, 0, 0));
    QCOMPARE(g.calcRotSC(1, 0, 10), 90.0);
    QCOMPARE(g.calcRotSC(1, 0, -10), -90.0);
    g.setRotPointSC(1, 0, pt(5, 5, 0));
    g.setRotPointSC(1, 1, pt(5, 15, 0));
    QCOMPARE(g.calcRotSC(1, -5, 5), 90.0);
}

void tst_ZqGCode::scFileRoundTrip()
{
    QTemporaryDir dir;
    ZqGCode g;
    g.setOffsetSC(1, pt(100.5, -20, 3.25, 0, 0, 90));
    g.setRotSC(1, 30);
    g.setRotPointSC(1, 0, pt(10, 20, 0));
    g.setDataSC(9, "Note", "fixture B");
    const QString path = dir.filePath("sc.csv");
    QVERIFY(g.writeSCFile(path));

    ZqGCode back;
    back.setSC(4);
    QSignalSpy spy(&back, &ZqGCode::changedSC);
    QVERIFY(back.readSCFile(path));
    QCOMPARE(spied(spy), (QList<int>{-1}));
    QCOMPARE(back.getActivSC(), 4); // the selection is not part of the table
    QCOMPARE(back.getDataSC().count(), 2);
    QCOMPARE(back.getOffsetSC(1), pt(100.5, -20, 3.25, 0, 0, 90));
    QCOMPARE(back.getRotSC(1), 30.0);
    QCOMPARE(back.getRotPointSC(1, 0), pt(10, 20, 0));
    QCOMPARE(back.getDataSC(9, "GCode", QVariant()).toString(), QStringLiteral("G154 P3"));
    QCOMPARE(back.getDataSC(9, "Note", QVariant()).toString(), QStringLiteral("fixture B"));

    // Rows with index 0 or without index are not coordinate systems.
    const QString odd = writeFile(dir, "odd.csv", "index;X\r\n0;5\r\n2;6\r\n;7\r\n");
    QVERIFY(back.readSCFile(odd));
    QCOMPARE(back.getDataSC().count(), 1);
    QCOMPARE(back.getOffsetSC(2).x, 6.0);

    QVERIFY(!back.writeSCFile(dir.filePath("no/such/folder/sc.csv")));
}

void tst_ZqGCode::olderSCFileReadOnce()
{
    QTemporaryDir dir;
    const QString old = writeFile(dir, "cs.csv", "index;GCode;X\r\n1;G54;12\r\n");
    const QString current = dir.filePath("sc.csv");

    ZqGCode g;
    QVERIFY(g.loadSCFile(current, old));
    QCOMPARE(g.getOffsetSC(1).x, 12.0);
    QVERIFY(!QFile::exists(old));
    QVERIFY(QFile::exists(current));

    ZqGCode next;
    QVERIFY(next.loadSCFile(current, old));
    QCOMPARE(next.getOffsetSC(1).x, 12.0);

    QVERIFY(!ZqGCode().loadSCFile(dir.filePath("none.csv"), old));
}

// ---------------------------------------------------------------- transforms

void tst_ZqGCode::programToMachine_data()
{
    QTest::addColumn<ZqGPoint>("offset");
    QTest::addColumn<double>("rot");
    QTest::addColumn<ZqGPoint>("base");
    QTest::addColumn<ZqGPoint>("tool");
    QTest::addColumn<ZqGPoint>("g52");
    QTest::addColumn<ZqGPoint>("program");
    QTest::addColumn<ZqGPoint>("machine");

    const ZqGPoint zero;
    QTest::newRow("offset") << pt(100, 0, 0) << 0.0 << zero << zero << zero
                            << pt(5, 0, 0) << pt(105, 0, 0);
    QTest::newRow("offset, tool and G52")
        << pt(100, 50, -20, 0, 0, 10) << 0.0 << zero << pt(1, 2, 3) << pt(10, 0, 5, 1, 1, 1)
        << pt(5, 6, 7, 1, 2, 3, 4, 5, 6) << pt(116, 58, -5, 2, 3, 14, 4, 5, 6);
    QTest::newRow("rotation 90 about (10,0)") << zero << 90.0 << pt(10, 0, 0) << zero << zero
                                              << pt(20, 0, 0) << pt(10, 10, 0);
    QTest::newRow("rotation 45") << zero << 45.0 << zero << zero << zero
                                 << pt(1, 1, 0) << pt(0, M_SQRT2, 0);
    // G52 turns with the program point; offset and tool vector do not.
    QTest::newRow("rotation with offsets")
        << pt(100, 0, 0, 0, 0, 5) << 90.0 << zero << pt(1, 0, 0) << pt(5, 0, 0, 0, 0, 3)
        << pt(5, 0, 2, 0, 0, 1, 7, 0, 0) << pt(101, 10, 2, 0, 0, 6, 7, 0, 0);
    QTest::newRow("rotation -33.3, far out")
        << pt(1234.5678, -987.654, 12.5) << -33.3 << pt(250.125, -75.5, 0) << pt(0.3, -0.2, 1)
        << pt(-3.5, 7.25, 0) << pt(812.345678, 1765.4321, -150.5, 12, 0, 0, 1, 2, 3)
        << pt(qnan, qnan, qnan);
}

void tst_ZqGCode::programToMachine()
{
    QFETCH(ZqGPoint, offset);
    QFETCH(double, rot);
    QFETCH(ZqGPoint, base);
    QFETCH(ZqGPoint, tool);
    QFETCH(ZqGPoint, g52);
    QFETCH(ZqGPoint, program);
    QFETCH(ZqGPoint, machine);

    ZqGCode g;
    setupSC1(g, offset, rot, base);
    setToolOffset(g, 3, tool);
    g.state().offsetG52 = g52;

    const ZqGPoint m = g.getPointActivSC(program, false);
    if (!std::isnan(machine.x))
        COMPARE_NEAR(m, machine);
    COMPARE_NEAR(g.getPointSC(1, program, false), m);
    COMPARE_NEAR(g.getPointActivSC(m, true), program);
}

// Every way the tables change reaches the next transform at once.
void tst_ZqGCode::transformsFollowTableChanges()
{
    QTemporaryDir dir;
    ZqGCode g;
    setupSC1(g, pt(100, 0, 0));
    setToolOffset(g, 3, pt(0, 0, 1));
    const ZqGPoint p = pt(1, 2, 3);
    QCOMPARE(g.getPointActivSC(p, false), pt(101, 2, 4));
    g.setDataTool(3, "Zw", 0.5);
    QCOMPARE(g.getPointActivSC(p, false), pt(101, 2, 4.5));
    g.setOffsetSC(1, pt(200, 0, 0));
    QCOMPARE(g.getPointActivSC(p, false), pt(201, 2, 4.5));
    g.setRotSC(1, 90);
    COMPARE_NEAR(g.getPointActivSC(p, false), pt(198, 1, 4.5));
    g.setRotSC(1, 0);

    QVERIFY(g.writeSCFile(dir.filePath("sc.csv")));
    g.push();
    g.setOffsetSC(1, pt(300, 0, 0));
    g.setOffsetTool(4);
    QCOMPARE(g.getPointActivSC(p, false), pt(301, 2, 3));
    QVERIFY(g.readSCFile(dir.filePath("sc.csv")));
    QCOMPARE(g.getPointActivSC(p, false), pt(201, 2, 3));
    const ZqGCodeData older = g.getData();
    g.setOffsetSC(1, pt(400, 0, 0));
    g.setData(older, true);
    QCOMPARE(g.getPointActivSC(p, false), pt(201, 2, 3));
    ZqData tools = g.getDataTools();
    tools.setValue(4, "Xo", 7);
    g.setDataTools(tools);
    QCOMPARE(g.getPointActivSC(p, false), pt(208, 2, 3));
    g.removeTool(4);
    QCOMPARE(g.getPointActivSC(p, false), pt(201, 2, 3));
}

void tst_ZqGCode::invalidPointNotRotated()
{
    ZqGCode g;
    setupSC1(g, pt(100, 50, 0), 90);
    const ZqGPoint m = g.getPointActivSC(pt(qnan, 3, 0), false);
    QVERIFY(std::isnan(m.x));
    QCOMPARE(m.y, 53.0);
    QCOMPARE(g.getPointActivSC(pt(5, qnan, 0), true).x, -95.0);
}

void tst_ZqGCode::g53ActiveSystem()
{
    ZqGCode g;
    setupSC1(g, pt(100, 0, 0), 45);
    setToolOffset(g, 3, pt(1, 2, 3));
    g.state().offsetG52 = pt(10, 0, 0);
    g.setGCode(53);
    QCOMPARE(g.getActivSC(), 0);
    COMPARE_NEAR(g.getPointActivSC(pt(5, 0, 0), false), pt(16, 2, 3));
    COMPARE_NEAR(g.getPointActivSC(pt(16, 2, 3), true), pt(5, 0, 0));
}

void tst_ZqGCode::pointGCode_data()
{
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("scale");
    QTest::addColumn<ZqGPoint>("mask");
    QTest::addColumn<ZqGPoint>("target");

    QTest::newRow("G90 X only") << "90 43" << "X5 H1" << false << allAxes << pt(5, 2, 3, 4, 5, 6);
    QTest::newRow("G90 Z with length") << "90 43" << "Z1 H1" << false << allAxes << pt(1, 2, 11, 4, 5, 6);
    QTest::newRow("G90 Z with G44") << "90 44" << "Z1 H1" << false << allAxes << pt(1, 2, -9, 4, 5, 6);
    QTest::newRow("G91 adds") << "91" << "X1 Y-1 A2" << false << allAxes << pt(2, 1, 3, 6, 5, 6);
    QTest::newRow("G91 Z without length") << "91 43" << "Z1 H1" << false << allAxes << pt(1, 2, 4, 4, 5, 6);
    QTest::newRow("scaled, A not") << "90" << "X5 Y1 A2" << true << allAxes << pt(10, 3, 3, 2, 5, 6);
    QTest::newRow("scale off") << "90" << "X5 Y1 A2" << false << allAxes << pt(5, 1, 3, 2, 5, 6);
    QTest::newRow("G91 scaled") << "91" << "Z1" << true << allAxes << pt(1, 2, 7, 4, 5, 6);
    QTest::newRow("diameter X") << "90 7" << "X20" << false << allAxes << pt(10, 2, 3, 4, 5, 6);
    QTest::newRow("masked axes") << "90" << "X5 Z9 B1" << false << pt(1, 1, 0, 1, 0, 1)
                                 << pt(5, 2, 0, 4, 0, 6);
}

void tst_ZqGCode::pointGCode()
{
    QFETCH(QString, codes);
    QFETCH(QString, words);
    QFETCH(bool, scale);
    QFETCH(ZqGPoint, mask);
    QFETCH(ZqGPoint, target);

    ZqGCode g;
    g.state().typeCode = 1;
    g.state().maskGPoint = mask;
    g.state().scaleG51 = pt(2, 3, 4);
    g.setTool(1, {{"H", 10}});
    applyCodes(g, codes);
    setWords(g, words);
    QCOMPARE(g.getPointGCode(pt(1, 2, 3, 4, 5, 6), scale), target);
}

void tst_ZqGCode::pointG28()
{
    ZqGCode g;
    setupSC1(g, pt(100, 0, 0));
    g.state().positionG28 = pt(0, 0, 150, 45);
    setWords(g, "Z0");
    QCOMPARE(g.getPointG28(pt(5, 6, 7, 1)), pt(5, 6, 150, 1));
    setWords(g, "X0 A0");
    QCOMPARE(g.getPointG28(pt(5, 6, 7, 1)), pt(-100, 6, 7, 45));

    // In a rotated system the axes not named keep their program position.
    g.setRotSC(1, 30);
    g.setRotPointSC(1, 0, pt(10, -5, 0));
    setWords(g, "Z0");
    COMPARE_NEAR(g.getPointG28(pt(5, 6, 7, 1)), pt(5, 6, 150, 1));
}

void tst_ZqGCode::pointG53_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("gList");
    QTest::addColumn<ZqGPoint>("target");
    QTest::newRow("X") << "X10 H1" << QStringList{"G53"} << pt(-90, 6, 7);
    QTest::newRow("Z without length") << "Z0 H1" << QStringList{"G53"} << pt(5, 6, 0);
    QTest::newRow("Z with G43 on the line") << "Z0 H1" << QStringList{"G53", "G43"} << pt(5, 6, 10);
}

void tst_ZqGCode::pointG53()
{
    QFETCH(QString, words);
    QFETCH(QStringList, gList);
    QFETCH(ZqGPoint, target);
    ZqGCode g;
    g.state().maskGPoint = allAxes;
    setupSC1(g, pt(100, 0, 0));
    g.setTool(1, {{"H", 10}});
    applyCodes(g, "90 43");
    setWords(g, words);
    g.GList = gList;
    QCOMPARE(g.getPointG53(pt(5, 6, 7)), target);
}

void tst_ZqGCode::changeOfSystem()
{
    ZqGCode g;
    g.setOffsetSC(1, pt(100, 0, 0));
    g.setOffsetSC(2, pt(200, 0, 5));
    g.setSC(2);
    ZqGPoint p = pt(5, 0, 0);
    QCOMPARE(g.movPointToActivSC(1, p), pt(-95, 0, -5));
    QCOMPARE(p, pt(-95, 0, -5));
    QCOMPARE(g.movPointToActivSC(2, p), pt(-95, 0, -5));

    // Through rotated systems and back again.
    g.setRotSC(1, 30);
    g.setRotSC(2, -45);
    g.setRotPointSC(2, 0, pt(3, 4, 0));
    const ZqGPoint start = pt(12.5, -7.25, 3, 1, 0, 0, 2, 0, 0);
    p = start;
    g.movPointToActivSC(1, p);
    g.setSC(1);
    g.movPointToActivSC(2, p);
    COMPARE_NEAR(p, start);

    g.setSC(2);
    g.state().typeCode = 1;
    g.setGCode(7);
    g.setRotSC(1, 0);
    g.setRotSC(2, 0);
    p = pt(5, 0, 0);
    QCOMPARE(g.movPointToActivSC(1, p), pt(-47.5, 0, -5));
}

void tst_ZqGCode::curPoint()
{
    ZqGCode g;
    setupSC1(g, pt(100, 0, 0));
    g.state().curGPoint = pt(5, 6, 1);
    g.state().compGPoint = pt(7, 8, 2);
    g.state().compFinished = false;
    QCOMPARE(g.getCurPoint(), pt(105, 6, 1));
    g.setGCode(41);
    QCOMPARE(g.getCurPoint(), pt(107, 8, 1));
    g.state().compFinished = true;
    QCOMPARE(g.getCurPoint(), pt(105, 6, 1));
}

// ---------------------------------------------------------------- arcs

void tst_ZqGCode::centerR_data()
{
    QTest::addColumn<QString>("codes");
    QTest::addColumn<ZqGPoint>("start");
    QTest::addColumn<ZqGPoint>("end");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("error");
    QTest::addColumn<ZqGPoint>("ijk");

    const ZqGPoint o;
    const ZqGPoint e = pt(10, 0, 0);
    QTest::newRow("R is half the chord") << "2" << o << e << "R5" << "" << pt(5, 0, 0);
    QTest::newRow("R within 1 %") << "2" << o << e << "R4.99" << "" << pt(5, 0, 0);
    QTest::newRow("R-4.99 within 1 %") << "2" << o << e << "R-4.99" << "" << pt(5, 0, 0);
    QTest::newRow("R too short") << "2" << o << e << "R4.9" << "Rnq<0" << o;
    QTest::newRow("G2 R10") << "2" << o << e << "R10" << "" << pt(5, -r10, 0);
    QTest::newRow("G2 R-10") << "2" << o << e << "R-10" << "" << pt(5, r10, 0);
    QTest::newRow("G3 R10") << "3" << o << e << "R10" << "" << pt(5, r10, 0);
    QTest::newRow("G3 R-10") << "3" << o << e << "R-10" << "" << pt(5, -r10, 0);
    QTest::newRow("G90.1 absolute centre") << "2 90.1" << pt(1, 1, 0) << pt(11, 1, 0) << "R10" << ""
                                           << pt(6, 1 - r10, 0);
    QTest::newRow("helix") << "2" << o << pt(10, 0, 4) << "R5" << "" << pt(5, 0, 2);
    QTest::newRow("XZ plane") << "18 2" << o << pt(0, 0, 10) << "R5" << "" << pt(0, 0, 5);
    QTest::newRow("YZ plane") << "19 3" << o << pt(0, 10, 0) << "R5" << "" << pt(0, 5, 0);
    QTest::newRow("start is end") << "2" << o << pt(0, 0, 3) << "R5" << "start point = end pont" << o;
    QTest::newRow("no R") << "2" << o << e << "" << "no valid R" << o;
    QTest::newRow("R0") << "2" << o << e << "R0" << "R=0" << o;
}

void tst_ZqGCode::centerR()
{
    QFETCH(QString, codes);
    QFETCH(ZqGPoint, start);
    QFETCH(ZqGPoint, end);
    QFETCH(QString, words);
    QFETCH(QString, error);
    QFETCH(ZqGPoint, ijk);

    ZqGCode g;
    applyCodes(g, codes);
    setWords(g, words);
    QCOMPARE(g.calcCenterPointR(start, end), error);
    const ZqGPoint got(g.getValue('I'), g.getValue('J'), g.getValue('K'), 0, 0, 0, 0, 0, 0);
    COMPARE_NEAR(got, ijk);
    QCOMPARE(g.isValidValue('I'), error.isEmpty());
    QVERIFY(!g.isValidValue('R') || error == "start point = end pont");
}

void tst_ZqGCode::centerIJK()
{
    ZqGCode g;
    g.state().scaleG51 = pt(2, 2, 2);
    setWords(g, "I1 J2");
    QCOMPARE(g.getPointIJK(pt(10, 20, 3)), pt(12, 24, 3));
    g.setGCode("90.1");
    QCOMPARE(g.getPointIJK(pt(10, 20, 3)), pt(2, 4, 3));
    setWords(g, "K-1");
    QCOMPARE(g.getPointIJK(pt(10, 20, 3)), pt(10, 20, -2));
}

void tst_ZqGCode::fixedArc_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("maxError");
    QTest::addColumn<ZqGPoint>("end");
    QTest::addColumn<QString>("error");
    QTest::addColumn<double>("radius");

    // Just over a half circle counter-clockwise: the mean radius, negated.
    QTest::newRow("within tolerance") << "3" << 0.01 << pt(10, 0.005, 0) << "" << -5.00000125;
    QTest::newRow("beyond tolerance") << "3" << 0.01 << pt(10, 0.5, 0)
                                      << "error start/end radius error=0.0249378  (max 0.01)" << qnan;
    QTest::newRow("no tolerance") << "3" << 0.0 << pt(10, 0.5, 0) << "" << qnan;
    QTest::newRow("G3 full circle") << "3" << 0.01 << pt(0, 0, 0) << "" << -5.0;
    QTest::newRow("G2 quarter") << "2" << 0.01 << pt(5, 5, 0) << "" << 5.0;
    QTest::newRow("G3 three quarters") << "3" << 0.01 << pt(5, 5, 0) << "" << -5.0;
}

void tst_ZqGCode::fixedArc()
{
    QFETCH(QString, code);
    QFETCH(double, maxError);
    QFETCH(ZqGPoint, end);
    QFETCH(QString, error);
    QFETCH(double, radius);

    ZqGCode g;
    g.setGCode(code);
    g.state().maxErrorIJK = maxError;
    const ZqGPoint start;
    g.state().lastGPoint = start;
    setWords(g, "I5 J0");
    QCOMPARE(g.fixedArcIJK(start, end), error);
    if (std::isnan(radius)) { // nothing rewritten
        QVERIFY(!g.isValidValue('R'));
        QCOMPARE(g.getPointIJK(start), pt(5, 0, 0));
        return;
    }
    QVERIFY(std::fabs(g.getValue('R') - radius) < 1e-6);
    const ZqGPoint c = g.getPointIJK(start);
    if (start == end) { // centre kept, R left set
        QCOMPARE(c, pt(5, 0, 0));
        QVERIFY(g.isValidValue('R'));
        return;
    }
    // The corrected centre is equally far from both ends.
    QVERIFY(std::fabs(std::hypot(c.x - start.x, c.y - start.y) - std::hypot(c.x - end.x, c.y - end.y)) < 1e-9);
    QVERIFY(std::fabs(c.x - 5) < 0.01 && std::fabs(c.y) < 0.01);
}

// ---------------------------------------------------------------- line parser

void tst_ZqGCode::words_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QStringList>("gList");
    QTest::addColumn<QStringList>("mList");

    using S = QStringList;
    QTest::newRow("move") << "G1 X10" << "X10" << S{"G1"} << S{};
    QTest::newRow("comments in the middle and at the end") << "G1 (a) X10 (b)" << "X10" << S{"G1"} << S{};
    QTest::newRow("comment word is no move") << "G0 (Z50) X10" << "X10" << S{"G"} << S{};
    QTest::newRow("unclosed comment runs to the end") << "G1 X10 (Z5" << "X10" << S{"G1"} << S{};
    QTest::newRow("double slash") << "G1 X10 // Y5" << "X10" << S{"G1"} << S{};
    QTest::newRow("semicolon") << "G1 X10 ; Y5" << "X10" << S{"G1"} << S{};
    QTest::newRow("semicolon inside a comment") << "G1 X10 (a;b) Y5" << "X10 Y5" << S{"G1"} << S{};
    QTest::newRow("single slash stays") << "G1 X10/2" << "X10" << S{"G1"} << S{};
    QTest::newRow("expression") << "G1 X[1+2]" << "X3" << S{"G1"} << S{};
    QTest::newRow("blank before bracket") << "G1 X [10/4]" << "X2.5" << S{"G1"} << S{};
    QTest::newRow("small result exact") << "X[0.00001]" << "X1e-05" << S{} << S{};
    QTest::newRow("result not rounded") << "X[1234.5678]" << "X1234.5678" << S{} << S{};
    QTest::newRow("large result exact") << "X[1e7+0.5]" << "X10000000.5" << S{} << S{};
    QTest::newRow("parentheses in an expression") << "X[(1+2)*3]" << "X9" << S{} << S{};
    QTest::newRow("Math and a comment") << "X[Math.sqrt(16)] (done)" << "X4" << S{} << S{};
    QTest::newRow("two expressions") << "X[2*3] Y[-1.5]" << "X6 Y-1.5" << S{} << S{};
    QTest::newRow("expressions do not share names") << "X[a=5] Y[typeof a == 'undefined' ? 1 : 2]"
                                                    << "X5 Y1" << S{} << S{};
    QTest::newRow("bracket without letter") << "[1+2] X4" << "X4" << S{} << S{};
    QTest::newRow("leading zeros") << "G01 G00 G0 G90.1 G017" << ""
                                   << S{"G1", "G", "G", "G90.1", "G17"} << S{};
    QTest::newRow("M words") << "M03 M8 M0" << "" << S{} << S{"3", "8", ""};
    QTest::newRow("blank inside a word") << "G 01 X 5" << "X5" << S{"G1"} << S{};
    QTest::newRow("lower case is no word") << "g1 x10" << "" << S{} << S{};
    QTest::newRow("line numbers skipped") << "N10 G1 X1" << "X1" << S{"G1"} << S{};
    QTest::newRow("point forms") << "X.5 Y5. Z-.25" << "X0.5 Y5 Z-0.25" << S{} << S{};
    QTest::newRow("exponent") << "X1E3 Y2.5E-1" << "X1000 Y0.25" << S{} << S{};
    QTest::newRow("minus needs a number") << "X- 5 Y -2" << "Y-2" << S{} << S{};
    QTest::newRow("last word wins") << "X1 X2" << "X2" << S{} << S{};
    QTest::newRow("words without blanks") << "G1X1Y2F300" << "X1 Y2 F300" << S{"G1"} << S{};
    QTest::newRow("percent sign") << "%" << "" << S{} << S{};
}

void tst_ZqGCode::words()
{
    QFETCH(QString, line);
    QFETCH(QString, values);
    QFETCH(QStringList, gList);
    QFETCH(QStringList, mList);

    ZqGCode g;
    QCOMPARE(g.loadStr(line), QString());
    QCOMPARE(validWords(g), values);
    QCOMPARE(g.GList, gList);
    QCOMPARE(g.MList, mList);
}

void tst_ZqGCode::errors_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");

    const QString e = "Error load G string:";
    QTest::newRow("syntax") << "G1 X[1+]" << e + "G1 X[1+]";
    QTest::newRow("not a number") << "G1 X[true]" << e + "G1 X[true]";
    QTest::newRow("infinite") << "X[1/0]" << e + "X[1/0]";
    QTest::newRow("not a number value") << "X[0/0]" << e + "X[0/0]";
    QTest::newRow("unknown name") << "X1 Y[2] Z[foo] (c)" << e + "X1 Y2 Z[foo]";
    QTest::newRow("runs too long") << "X[while(true){}]" << e + "X[while(true){}]";
    QTest::newRow("G154 P0") << "G154 P0" << "Error G154 P0";
    QTest::newRow("G154 P100") << "G154 P100" << "Error G154 P100";
    QTest::newRow("G154 P101") << "G154 P101" << "Error G154 P101";
    QTest::newRow("G154 without P") << "G154 X1" << "Error G154 P";
    QTest::newRow("G54.1 P-2") << "G54.1 P-2" << "Error G154 P-2";
    QTest::newRow("G54.1 without P") << "G54.1" << "Error G154 P";
}

// A refused line selects nothing; a failed expression changes nothing after
// the start point.
void tst_ZqGCode::errors()
{
    QFETCH(QString, line);
    QFETCH(QString, error);

    ZqGCode g;
    g.setGCode(55);
    QCOMPARE(run(g, "G1 X5"), QString());
    QSignalSpy sc(&g, &ZqGCode::changedSC);
    QCOMPARE(g.loadStr(line), error);
    QCOMPARE(g.getSC(), 2);
    QVERIFY(sc.isEmpty());
}

void tst_ZqGCode::failedLineKeepsWords()
{
    ZqGCode g;
    g.state().curGPoint = pt(7, 0, 0);
    QCOMPARE(g.loadStr("G1 X5 M3"), QString());
    g.state().curGPoint = pt(8, 0, 0);
    QVERIFY(!g.loadStr("G0 Y[1+] M5").isEmpty());
    QCOMPARE(g.state().lastGPoint, pt(8, 0, 0));
    QCOMPARE(g.GList, QStringList{"G1"});
    QCOMPARE(g.MList, QStringList{"3"});
    QCOMPARE(validWords(g), QString("X5"));
    QVERIFY(g.state().GCode[1]);

    // The engine goes on working after a runaway expression.
    QVERIFY(!g.loadStr("X[for(;;);]").isEmpty());
    QCOMPARE(g.loadStr("X[Math.max(2, 3)]"), QString());
    QCOMPARE(g.getValue('X'), 3.0);
}

void tst_ZqGCode::extraSystems_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("sc");
    QTest::addColumn<QString>("gWord");

    QTest::newRow("G154 P1") << "G154 P1" << 7 << "G154 P1";
    QTest::newRow("G154 P99") << "G154 P99" << 105 << "G154 P99";
    QTest::newRow("G54.1 P2") << "G54.1 P2" << 8 << "G154 P2";
    QTest::newRow("fraction truncated") << "G154 P3.7" << 9 << "G154 P3";
    QTest::newRow("G59 alone") << "G59" << 6 << "G59";
}

void tst_ZqGCode::extraSystems()
{
    QFETCH(QString, line);
    QFETCH(int, sc);
    QFETCH(QString, gWord);

    ZqGCode g;
    QCOMPARE(g.loadStr(line), QString());
    QCOMPARE(g.getSC(), sc);
    QCOMPARE(g.getSCGStr(), gWord);
}

void tst_ZqGCode::dwell_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("ms");

    QTest::newRow("P seconds") << "G4 P1.5" << 1500;
    QTest::newRow("P milliseconds") << "G4 P1500" << 1500;
    QTest::newRow("X seconds") << "G4 X2" << 2000;
    QTest::newRow("X wins over P") << "G4 P1 X0.25" << 250;
    QTest::newRow("nothing") << "G4" << 0;
}

void tst_ZqGCode::dwell()
{
    QFETCH(QString, line);
    QFETCH(int, ms);

    ZqGCode g;
    g.state().delayG4ms = 99;
    QCOMPARE(g.loadStr(line), QString());
    QCOMPARE(g.state().delayG4ms, ms);
    QVERIFY(!g.isValidValue('X')); // X of G4 is time, not a target
    QVERIFY(!g.state().GCode[4]);
}

void tst_ZqGCode::drillWords()
{
    ZqGCode g;
    QCOMPARE(g.loadStr("G81 X5 Z-5 R2 P0.5"), QString());
    QCOMPARE(g.state().drillZ, -5.0);
    QCOMPARE(g.state().drillR, 2.0);
    QCOMPARE(g.state().drillPms, 500);
    QVERIFY(g.state().firstDrill);
    QCOMPARE(validWords(g), QString("X5 P0.5")); // Z and R consumed

    QCOMPARE(g.loadStr("G83 Q2"), QString());
    QCOMPARE(g.state().drillQ, 2.0);
    QCOMPARE(g.state().drillZ, -5.0); // kept without a Z word
    QCOMPARE(g.state().drillPms, 0);
    QVERIFY(!g.state().firstDrill);

    QCOMPARE(g.loadStr("X7 Z-9"), QString()); // no cycle word: Z is a target
    QCOMPARE(g.state().drillZ, -5.0);
    QVERIFY(g.isValidValue('Z'));
}

void tst_ZqGCode::tolerance_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("p");
    QTest::addColumn<double>("q");
    QTest::addColumn<int>("sc");

    QTest::newRow("P and Q") << "G64 P0.02 Q0.1" << double(0.02f) << double(0.1f) << 0;
    QTest::newRow("negative P refused") << "G64 P-1 Q0.1" << 0.5 << 0.5 << 0;
    QTest::newRow("Q alone") << "G64 Q0.1" << 0.0 << double(0.1f) << 0;
    QTest::newRow("no words") << "G64" << 0.5 << 0.5 << 0;
    QTest::newRow("G64 wins over G154") << "G64 P0.1 G154 P2" << 2.0 << 0.0 << 0;
}

void tst_ZqGCode::tolerance()
{
    QFETCH(QString, line);
    QFETCH(double, p);
    QFETCH(double, q);
    QFETCH(int, sc);

    ZqGCode g;
    g.state().smoothG64P = 0.5;
    g.state().smoothG64Q = 0.5;
    QCOMPARE(g.loadStr(line), QString());
    QCOMPARE(g.state().smoothG64P, p);
    QCOMPARE(g.state().smoothG64Q, q);
    QCOMPARE(g.getSC(), sc);
    QVERIFY(g.state().GCode[64]);
}

void tst_ZqGCode::toolWords_data()
{
    QTest::addColumn<int>("typeCode");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("offset");

    QTest::newRow("milling") << 0 << "T5" << 5 << 9;
    QTest::newRow("milling point reads 0") << 0 << "T1.5" << 0 << 9;
    QTest::newRow("milling negative") << 0 << "T-3" << 3 << 9;
    QTest::newRow("milling four digits") << 0 << "T0102" << 102 << 9;
    QTest::newRow("turning four digits") << 1 << "T0102" << 1 << 2;
    QTest::newRow("turning three digits") << 1 << "T102" << 1 << 2;
    QTest::newRow("turning two digits") << 1 << "T12" << 12 << 9;
    QTest::newRow("turning five digits") << 1 << "T12345" << 4 << 9;
    QTest::newRow("turning point") << 1 << "T0305.5" << 3 << 5;
}

void tst_ZqGCode::toolWords()
{
    QFETCH(int, typeCode);
    QFETCH(QString, line);
    QFETCH(int, tool);
    QFETCH(int, offset);

    ZqGCode g;
    g.state().typeCode = typeCode;
    g.setValue('T', 4);
    g.state().offsetTurnTool = 9;
    QVERIFY(!g.isContainsDataTool(tool, "index"));
    QCOMPARE(g.loadStr(line), QString());
    QCOMPARE(g.getT(), tool);
    QCOMPARE(g.state().offsetTurnTool, offset);
    QCOMPARE(g.getDataToolNum(tool, "index", -1), double(tool)); // row made for the tool
    QCOMPARE(g.getDataToolStr(tool, "GCode", ""), QString("T%1").arg(tool));
}

void tst_ZqGCode::storedValues()
{
    ZqGCode g;
    QCOMPARE(g.loadStr("G1 F500"), QString());
    QCOMPARE(g.state().feed, 500.0);
    QCOMPARE(g.loadStr("G59 V3 F12.5"), QString());
    QCOMPARE(g.getG59Value(3, -1), 12.5);
    QCOMPARE(g.state().feed, 500.0);
    QCOMPARE(g.getSC(), 0);
    QVERIFY(g.GList.isEmpty());
    QCOMPARE(g.loadStr("G59 F9"), QString()); // V stays valid
    QCOMPARE(g.getG59Value(3, -1), 9.0);
    QCOMPARE(g.getSC(), 0);
    QCOMPARE(g.loadStr("F700"), QString());
    QCOMPARE(g.state().feed, 700.0);
}

void tst_ZqGCode::rotation()
{
    ZqGCode g;
    setupSC1(g, pt(100, 0, 0));
    g.state().curGPoint = pt(10, 0, 0);
    const ZqGPoint machine = g.getPointActivSC(pt(10, 0, 0), false);
    QCOMPARE(run(g, "G68 X0 Y0 R90"), QString());
    QCOMPARE(g.getRotSC(1), 90.0);
    QCOMPARE(g.getRotPointSC(1, 0), pt(0, 0, 0));
    COMPARE_NEAR(g.getPointActivSC(g.state().lastGPoint, false), machine);
    COMPARE_NEAR(g.state().lastGPoint, pt(0, -10, 0));
    QCOMPARE(validWords(g), QString()); // X, Y and R consumed

    QCOMPARE(run(g, "G69"), QString());
    QCOMPARE(g.getRotSC(1), 0.0);

    // The G52 offset moves the centre; G51 after an acting G68 has no factors.
    g.state().offsetG52 = pt(1, 2, 0);
    QCOMPARE(run(g, "G68 X3 Y4 R30 G51 Z2"), QString());
    QCOMPARE(g.getRotSC(1), 30.0);
    QCOMPARE(g.getRotPointSC(1, 0), pt(4, 6, 0));
    QCOMPARE(g.state().scaleG51, pt(1, 1, 1));

    QCOMPARE(run(g, "G68 X3 R45"), QString()); // no Y: nothing turns
    QCOMPARE(g.getRotSC(1), 30.0);
}

void tst_ZqGCode::scaling()
{
    ZqGCode g;
    QCOMPARE(g.loadStr("G51 X2 Y3"), QString());
    QCOMPARE(g.state().scaleG51, pt(2, 3, 1));
    QVERIFY(g.isValidValue('X')); // the factors stay words of the line
    QVERIFY(g.state().GCode[51]);
    QCOMPARE(g.loadStr("G50"), QString());
    QCOMPARE(g.state().scaleG51, pt(1, 1, 1));
    QVERIFY(g.state().GCode[51]);
}

void tst_ZqGCode::offsets_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("line");
    QTest::addColumn<ZqGPoint>("start");
    QTest::addColumn<ZqGPoint>("offset");
    QTest::addColumn<ZqGPoint>("saved");
    QTest::addColumn<bool>("active");

    using S = QStringList;
    const ZqGPoint o;
    QTest::newRow("G52") << S{} << "G52 X10" << pt(40, 20, 0) << pt(10, 0, 0) << o << true;
    QTest::newRow("G52 back to 0") << S{"G52 X10"} << "G52 X0" << pt(50, 20, 0) << o << o << false;
    QTest::newRow("G92 origin") << S{} << "G92 X0 Y0" << pt(0, 0, 0) << pt(50, 20, 0) << pt(50, 20, 0) << true;
    QTest::newRow("G92 X10") << S{} << "G92 X10" << pt(10, 20, 0) << pt(40, 0, 0) << pt(40, 0, 0) << true;
    QTest::newRow("G92 X10 again") << S{"G92 X10"} << "G92 X10" << pt(10, 20, 0) << pt(40, 0, 0)
                                   << pt(40, 0, 0) << true;
    QTest::newRow("G92 over G52") << S{"G52 Z5"} << "G92 Z1" << pt(50, 20, 1) << pt(0, 0, -1)
                                  << pt(0, 0, -1) << true;
    QTest::newRow("G92.1") << S{"G92 X10"} << "G92.1" << pt(50, 20, 0) << o << o << false;
    QTest::newRow("G92.2") << S{"G92 X10"} << "G92.2" << pt(50, 20, 0) << o << pt(40, 0, 0) << false;
    QTest::newRow("G92.3 after G92.2") << S{"G92 X10", "G92.2"} << "G92.3" << pt(10, 20, 0)
                                       << pt(40, 0, 0) << pt(40, 0, 0) << true;
}

// Every offset line keeps the machine position of the start point.
void tst_ZqGCode::offsets()
{
    QFETCH(QStringList, before);
    QFETCH(QString, line);
    QFETCH(ZqGPoint, start);
    QFETCH(ZqGPoint, offset);
    QFETCH(ZqGPoint, saved);
    QFETCH(bool, active);

    ZqGCode g;
    g.state().curGPoint = pt(50, 20, 0);
    for (const QString &b : before)
        QCOMPARE(run(g, b), QString());
    QCOMPARE(run(g, line), QString());
    QCOMPARE(g.state().lastGPoint, start);
    QCOMPARE(g.state().offsetG52, offset);
    QCOMPARE(g.state().savedOffsetG92, saved);
    QCOMPARE(g.state().activOffsetG52, active);
    QCOMPARE(g.getPointActivSC(start, false), pt(50, 20, 0));
    QCOMPARE(validWords(g), QString());
    QVERIFY(g.GList.isEmpty());
}

void tst_ZqGCode::polarWords_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");

    // Centre (2, 3), current point (5, 5).
    QTest::newRow("absolute radius and angle") << "G90" << "X10 Y90" << 2.0 << 13.0;
    QTest::newRow("absolute radius only") << "G90" << "X4" << 6.0 << 3.0;
    QTest::newRow("incremental") << "G91" << "X10 Y90" << -3.0 << 8.0;
}

void tst_ZqGCode::polarWords()
{
    QFETCH(QString, mode);
    QFETCH(QString, line);
    QFETCH(double, x);
    QFETCH(double, y);

    ZqGCode g;
    g.state().curGPoint = pt(5, 5, 0);
    QCOMPARE(g.loadStr("G90 G16 X2 Y3"), QString());
    QCOMPARE(g.state().centerG16, pt(2, 3, 0));
    QVERIFY(!g.isValidValue('X'));
    QCOMPARE(g.loadStr(mode), QString());
    QCOMPARE(g.loadStr(line), QString());
    QVERIFY(std::fabs(g.getValue('X') - x) < 1e-9);
    QVERIFY(std::fabs(g.getValue('Y') - y) < 1e-9);
    QVERIFY(g.isValidValue('X') && g.isValidValue('Y'));

    QCOMPARE(g.loadStr("G91 G16 X1 Y1"), QString()); // incremental centre
    QCOMPARE(g.state().centerG16, pt(6, 6, 0));
}

void tst_ZqGCode::detectMCode_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("m");

    QTest::newRow("M word") << "M3" << true;
    QTest::newRow("no M") << "G1 X10" << false;
    QTest::newRow("single slash ends") << "G1 X10/2 M3" << false;
    QTest::newRow("semicolon ends") << "G1 ; M3" << false;
    QTest::newRow("comment only") << "(M3) G1" << false;
    QTest::newRow("between comments") << "(a) M3 (b)" << true;
    QTest::newRow("lower case") << "m3" << false;
    QTest::newRow("letter alone") << "M" << false;
    QTest::newRow("blank before number") << "M 3" << true;
    QTest::newRow("expression") << "M[1+2]" << true;
}

void tst_ZqGCode::detectMCode()
{
    QFETCH(QString, line);
    QFETCH(bool, m);
    QCOMPARE(ZqGCode::detectMCode(line), m);
}

void tst_ZqGCode::splitCommand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("words") << "G1 X-2.5Y3" << QStringList{"G1", "X-2.5", "Y3"};
    QTest::newRow("exponent sign ends") << "X1E-5" << QStringList{"X1E", "5"};
    QTest::newRow("lower case") << "g1 x2" << QStringList{"g1", "x2"};
    QTest::newRow("other characters") << "%G0(c)" << QStringList{"G0", "c"};
    QTest::newRow("empty") << "" << QStringList{};
}

void tst_ZqGCode::splitCommand()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(ZqGCode::splitCommand(text), words);
}

void tst_ZqGCode::initText()
{
    ZqGCode g;
    g.init();
    QCOMPARE(g.state().smoothG64P, double(0.05f));
    QCOMPARE(g.state().smoothG64Q, double(0.05f));
    QVERIFY(g.state().GCode[64]);
}

// ---------------------------------------------------------------- texts

void tst_ZqGCode::activeTextOfNewInterpreter()
{
    ZqGCode g;
    QCOMPARE(g.getActivGCodeString(), QString("G53 G1 G17 G61 G80 G90 G94 G98 \nF0 S0 T0(0) D0 H0"));
}

void tst_ZqGCode::stateTexts()
{
    ZqGCode g;
    for (const char *line : {"G55 G41 G43 G64 P0.05 Q0.05", "G51 X2", "G52 X1 Y2", "G1 F250 S1200 T3 D4 H5"})
        QCOMPARE(run(g, line), QString());
    QCOMPARE(g.getActivGCodeString(),
             QString("G55 G1 G17 G41 G43 G51 G64(P0.05Q0.05) G80 G90 G94 G98 "
                     "\nG51(X2 Y1 Z1)\nG52(X1 Y2 Z0)\nF250 S1200 T3(0) D4 H5"));
    QCOMPARE(g.getContextGCodeList(),
             (QStringList{"G1 ", "G17 ", "G41 ", "G43 ", "G51 ", "G64 P0.05 Q0.05", "G80 ", "G90 ",
                          "G94 ", "G98 ", "G51 X2 Y1 Z1"}));

    g.state().curTool = -1;
    g.setOverrideFeed(500);
    QCOMPARE(run(g, "G53 G61.1"), QString());
    QVERIFY(g.getActivGCodeString().startsWith("G1 G17 G41 G43 G51 G53 G61.1 G80"));
    QVERIFY(g.getActivGCodeString().endsWith("\nFov500 S1200 T3(3) D4 H5"));
    QVERIFY(g.getContextGCodeList().contains("G61.1 "));
}

void tst_ZqGCode::turningAndPolarContext()
{
    ZqGCode g;
    g.state().typeCode = 1;
    QCOMPARE(run(g, "G8 G16"), QString());
    QVERIFY(g.getContextGCodeList().contains("G8 "));
    QVERIFY(!g.getContextGCodeList().contains("G16 "));
    QVERIFY(!g.getActivGCodeString().contains("G8 "));
    QVERIFY(g.getActivGCodeString().contains("G16 "));

    QCOMPARE(run(g, "G7"), QString());
    QVERIFY(g.getActivGCodeString().contains("G7 "));
    g.state().typeCode = 0;
    QVERIFY(!g.getActivGCodeString().contains("G7 "));
}

void tst_ZqGCode::valueList_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("list");

    QTest::newRow("all") << "" << QStringList{"F200", "S0", "T0", "D0", "H0"};
    QTest::newRow("F and S") << "FS" << QStringList{"F200", "S0"};
    QTest::newRow("lower case") << "fs" << QStringList{};
    QTest::newRow("order kept") << "HT" << QStringList{"T0", "H0"};
}

void tst_ZqGCode::valueList()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, list);
    ZqGCode g;
    QCOMPARE(g.getContextGValueList(filter), list);
}

void tst_ZqGCode::contextCarriedOver()
{
    ZqGCode a;
    for (const char *line : {"G51 X2 Y0.5", "G55 G16 G90.1 G61.1"})
        QCOMPARE(run(a, line), QString());
    ZqGCode b;
    b.setContextList(a.getContextGCodeList());
    QVERIFY(b.state().GCode[61] && b.state().GCode[ZqGCodeState::flagG61_1]);
    QCOMPARE(b.state().scaleG51, pt(2, 0.5, 1));
    QVERIFY(!b.state().GCode[16]);
    QVERIFY(!b.state().GCode[ZqGCodeState::flagG90_1]);
    QCOMPARE(b.getSC(), 0);

    QCOMPARE(run(a, "G64 P0.02 Q0.3"), QString());
    b.setContextList(QStringList{"X[1+]"} + a.getContextGCodeList()); // a failing entry does not stop the rest
    QVERIFY(b.state().GCode[64] && !b.state().GCode[61]);
    QCOMPARE(b.state().smoothG64P, double(0.02f));
    QCOMPARE(b.state().smoothG64Q, double(0.3f));
}

void tst_ZqGCode::helpTexts()
{
    QVERIFY(ZqGCode::getSupportGCode().startsWith("<b>GCode:</font></b><ol><li>P(offset tool)</li>"));
    QVERIFY(ZqGCode::getSupportGCode().endsWith("<li>G111(backlash),G112(pre backlash)</li></ol>"));
    QCOMPARE(ZqGCode::getSupportSCData(),
             QString("<b>SC Data:</font></b><ol><li> X,Y,Z,A,B,C (offset of G53)</li><li> Rot (rot SC in plane XY) "
                     "</li><li> Xrot0,Yrot0 (base point rot) </li><li> Xrot1,Yrot1 (check point rot) </li></ol>"));
    QCOMPARE(ZqGCode::getSupportToolData(),
             QString("<b>Tool Data:</font></b><ol><li> Xo,Yo,Zo (tool offset)</li><li> Xw,Yw,Zw (add tool offset) "
                     "</li><li> H,Hw (tool height) </li><li> D,Dw (tool diametr) </li></ol>"));
}

// ---------------------------------------------------------------- settings

namespace {

QString written(const ZqGCode &g)
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeStartElement("GCode");
    g.writeXMLData(xml);
    xml.writeEndElement();
    return text;
}

void readElement(ZqGCode &g, const QString &text)
{
    QXmlStreamReader xml(text);
    while (!xml.atEnd() && !xml.isStartElement())
        xml.readNext();
    g.readXMLData(xml);
}

} // namespace

void tst_ZqGCode::writeSettings()
{
    ZqGCode g;
    g.state().curTool = -1;
    g.setValue('T', 4);
    g.state().maxErrorIJK = 0.0125;
    g.state().strRunProgram = "G90 <G54>";
    QCOMPARE(written(g), QString("<GCode ofstBackLongDrill=\"1\" strRunProgram=\"G90 &lt;G54&gt;\" "
                                 "strInit=\"G64 P0.05 Q0.05\" curTool=\"4\" typeCode=\"0\" maxErrorIJK=\"0.0125\"/>"));
}

void tst_ZqGCode::readSettings_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<double>("back");
    QTest::addColumn<QString>("runText");
    QTest::addColumn<int>("typeCode");
    QTest::addColumn<int>("curTool");
    QTest::addColumn<double>("maxError");
    QTest::addColumn<QList<int>>("toolSignals");

    using L = QList<int>;
    // Before each row: ofstBackLongDrill 3, strRunProgram "old", typeCode 2,
    // curTool 6, maxErrorIJK 0.5.
    QTest::newRow("init text only") << "<GCode strInit=\"G64 P0.2 Q0.3\"/>" << 0.0 << "" << 0 << 6 << 0.5 << L{};
    QTest::newRow("all") << "<GCode ofstBackLongDrill=\"2.5\" strRunProgram=\"G91\" strInit=\"\" curTool=\"5\" "
                            "typeCode=\"1\" maxErrorIJK=\"0.01\"/>"
                         << 2.5 << "G91" << 1 << 5 << 0.01 << L{5};
    QTest::newRow("negative back-off kept") << "<GCode ofstBackLongDrill=\"-2\"/>" << 3.0 << "" << 0 << 6 << 0.5 << L{};
    QTest::newRow("unreadable numbers") << "<GCode ofstBackLongDrill=\"x\" typeCode=\"y\" maxErrorIJK=\"nan\"/>"
                                        << 0.0 << "" << 0 << 6 << 0.0 << L{};
}

void tst_ZqGCode::readSettings()
{
    QFETCH(QString, element);
    QFETCH(double, back);
    QFETCH(QString, runText);
    QFETCH(int, typeCode);
    QFETCH(int, curTool);
    QFETCH(double, maxError);
    QFETCH(QList<int>, toolSignals);

    ZqGCode g;
    ZqGCodeState &s = g.state();
    s.ofstBackLongDrill = 3;
    s.strRunProgram = "old";
    s.typeCode = 2;
    s.curTool = 6;
    s.maxErrorIJK = 0.5;
    QSignalSpy tools(&g, &ZqGCode::changedTool);
    readElement(g, element);
    QCOMPARE(s.ofstBackLongDrill, back);
    QCOMPARE(s.strRunProgram, runText);
    QCOMPARE(s.typeCode, typeCode);
    QCOMPARE(s.curTool, curTool);
    QCOMPARE(s.maxErrorIJK, maxError);
    QCOMPARE(spied(tools), toolSignals);
}

// The init text runs last, under the dialect read from the same element.
void tst_ZqGCode::settingsRoundTrip()
{
    ZqGCode a;
    a.state().typeCode = 1;
    a.state().strInit = "G7 G64 P0.2 Q0.3";
    a.state().ofstBackLongDrill = 0.75;
    a.setCurTool(8);
    ZqGCode b;
    readElement(b, written(a));
    QCOMPARE(written(b), written(a));
    QVERIFY(b.isXDiam());
    QCOMPARE(b.state().smoothG64P, double(0.2f));
}

// ---------------------------------------------------------------- script interface

// Every method scripts call on GCODE, in the order they are declared.
void tst_ZqGCode::scriptMethods()
{
    const QStringList methods = {
        "addValueCurTool(QString,double)", "setCurTool(int)", "getCurTool()", "setOffsetTool(int)",
        "setOffsetTool()", "getOffsetTool()", "setXDiam(bool)", "setXDiam()", "isXDiam()", "removeTool(int)",
        "setDataTool(int,QString,QVariant)", "setDataCurTool(QString,QVariant)", "removeSC(int)",
        "setDataSC(int,QString,QVariant)", "setDataCurSC(QString,QVariant)", "isContainsDataTool(int,QString)",
        "isContainsDataSC(int,QString)", "isContainsDataCurTool(QString)", "isContainsDataCurSC(QString)",
        "getDataToolNum(int,QString,double)", "getDataToolStr(int,QString,QString)",
        "getDataCurToolNum(QString,double)", "getDataCurToolStr(QString,QString)",
        "getDataSCNum(int,QString,double)", "getDataSCStr(int,QString,QString)", "getDataCurSCNum(QString,double)",
        "getDataCurSCStr(QString,QString)", "setRotSC(int,double)", "setRotCurSC(double)",
        "calcRotSC(int,double,double)", "calcRotCurSC(double,double)", "getRotSC(int)", "getRotCurSC()",
        "setHTool(int,float)", "setDTool(int,float)", "getT()", "setT(double)", "getSC()", "setSC(int)",
        "getSCGStr(int)", "getSCGStr()", "getTGStr(int)", "getTGStr()", "getValue(QString)", "getGSC()",
        "getHTool(int)", "getDTool(int)", "isGCode(int)", "push()", "pop(bool)", "pop()", "clearPush()",
        "readToolFile(QString)", "writeToolFile(QString)", "readSCFile(QString)", "writeSCFile(QString)",
        "clearG59Values()", "isValidG59Value(int)", "getG59Value(int,double)", "getFeed()", "getOverrideFeed()",
        "setOverrideFeed(double)", "isOverrideFeed()", "setPositionG28(QString,double)",
        "getPositionG28(QString)", "setOffsetBackLongDrill(double)", "setOffsetBackLongDrill()",
        "getOffsetBackLongDrill()"};
    const QMetaObject *meta = &ZqGCode::staticMetaObject;
    int previous = -1;
    for (const QString &m : methods) {
        const int i = meta->indexOfMethod(m.toLatin1().constData());
        QVERIFY2(i > previous, qPrintable(m));
        previous = i;
    }
    for (const char *s : {"changedF()", "changedTool(int)", "changedSC(int)"})
        QCOMPARE(meta->method(meta->indexOfSignal(s)).methodType(), QMetaMethod::Signal);
}

void tst_ZqGCode::scriptDrivesInterpreter()
{
    ZqGCode g;
    QScriptEngine engine;
    engine.globalObject().setProperty("GCODE", engine.newQObject(&g));
    QSignalSpy tools(&g, &ZqGCode::changedTool);
    auto eval = [&](const QString &code) {
        const QScriptValue v = engine.evaluate(code);
        if (engine.hasUncaughtException())
            qWarning() << engine.uncaughtException().toString();
        return v;
    };

    // The script sets state; a line read afterwards uses it.
    eval("GCODE.setSC(2); GCODE.setDataCurSC('X', 100); GCODE.setDataTool(3, 'H', 12.5);"
         "GCODE.setOffsetBackLongDrill(-1); GCODE.setOffsetBackLongDrill(0.25); GCODE.setT(2.2);"
         "GCODE.setOverrideFeed(750); GCODE.setPositionG28('z', 40)");
    QCOMPARE(g.getActivSC(), 2);
    QCOMPARE(g.getOffsetSC(2).x, 100.0);
    QCOMPARE(g.getHTool(3), 12.5);
    QCOMPARE(g.state().ofstBackLongDrill, 0.25);
    QCOMPARE(g.getT(), 3);
    QCOMPARE(g.getFeed(), 750.0);
    QCOMPARE(g.state().positionG28.z, 40.0);
    QVERIFY(tools.count() >= 3);

    QCOMPARE(g.loadStr("G43 H3 G1 X10 Z-1 G59 V4 F9.5"), QString());
    QCOMPARE(eval("GCODE.getHTool(GCODE.getValue('H')) + GCODE.getValue('X')").toNumber(), 22.5);
    QCOMPARE(eval("GCODE.isGCode(43) && !GCODE.isGCode(5000) && GCODE.isOverrideFeed()").toBool(), true);
    QCOMPARE(eval("GCODE.getG59Value(4, -1) + GCODE.isValidG59Value(4)").toNumber(), 10.5);
    QCOMPARE(eval("GCODE.getSCGStr() + GCODE.getGSC()").toString(), QString("G5555"));

    // Stack and modal codes from the script.
    eval("GCODE.push(); GCODE.setXDiam()");
    QVERIFY(!g.isXDiam()); // milling ignores G7
    g.state().typeCode = 1;
    eval("GCODE.setXDiam(); GCODE.setOffsetTool(); GCODE.clearG59Values()");
    QVERIFY(g.isXDiam());
    QVERIFY(!g.isValidG59Value(4));
    eval("GCODE.pop()");
    QVERIFY(!g.isXDiam());
    QCOMPARE(eval("GCODE.getOffsetTool()").toInt32(), 0);
}

void tst_ZqGCode::currentToolAndSystem()
{
    ZqGCode g;
    g.setGCode(54);
    g.setRotSC(1, 5);
    QCOMPARE(g.loadStr("T7"), QString());
    g.setCurTool(3);
    g.setDataCurTool("D", 6); // the programmed T, not the current tool
    QCOMPARE(g.getDataToolNum(7, "D", 0), 6.0);
    QVERIFY(!g.isContainsDataCurTool("D"));
    QCOMPARE(g.getCurTool(), 3);
    g.setCurTool(-1);
    QCOMPARE(g.getCurTool(), 7);
    QCOMPARE(g.getDataCurToolStr("D", "none"), QString("6"));

    const ZqData tools = g.getDataTools();
    g.setDataCurSC("Rot", 30);
    QCOMPARE(g.getRotCurSC(), 30.0);
    QCOMPARE(g.getDataCurSCNum("Rot", 0), 30.0);
    QCOMPARE(g.getDataCurSCStr("Missing", "dflt"), QString("dflt"));
    QVERIFY(g.isContainsDataCurSC("Rot"));
    QCOMPARE(g.getDataTools().count(), tools.count());
    g.setRotCurSC(0);
    g.setRotPointSC(1, 0, pt(0, 0, 0));
    g.setRotPointSC(1, 1, pt(1, 0, 0));
    QCOMPARE(g.calcRotCurSC(0, 1), 90.0);
}

QTEST_GUILESS_MAIN(tst_ZqGCode)
#include "tst_zqgcode.moc"
