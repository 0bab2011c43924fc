/*
 * Checks the translation of G-code lines into trajectory elements, the refusal of lines with a set
 * error text, and the interpreter state left behind. A test builds a fresh interpreter, feeds it
 * program lines through run() or ZqGProgram::translate(), and compares the element list as text
 * made by describe() or path(). The interpreter carries modes, offsets and the tool's place from
 * line to line, so the order of the lines in a row is part of the case. Tests of refusals also
 * print the interpreter state with lineState() before and after, to show that the refused line
 * left nothing in it. Row functions ending in _data supply the cases to the slot of the same name.
 */
#include <QtTest>
#include <limits>

#include "zqgcode.h"
#include "zqgprogram.h"

namespace {
// Builds a point from its three linear coordinates and puts zero in the remaining six components.
// Expected points made with it therefore describe a machine whose other axes stay at zero, as they
// do in the rows that compare against it.
ZqGPoint P(double x, double y, double z = 0)
{
    return ZqGPoint(x, y, z, 0, 0, 0, 0, 0, 0);
}

// An interpreter on a machine with every axis present.
struct Interpreter : ZqGCode
{
    // Sets the mask to 1 in all nine components when the object is built, so a test can name an
    // axis in its first line without preparing the machine itself. Tests that need tools, systems
    // or another typeCode add them afterwards.
    Interpreter() { state().maskGPoint = ZqGPoint(1, 1, 1, 1, 1, 1, 1, 1, 1); }
};

// The 6 mm tool in row 1 and the work systems the tests of a change of
// frame switch between.
struct FramesInterpreter : Interpreter
{
    // The rows are picked so that different system words lead to the same machine point. G55 uses
    // row 2, G154 P2 row 8 and G54.1 P3 row 9: X3 Y0 under G55 is 3+7, 0-50, and X-10 Y-55 under
    // G54.1 P3 is -10+20, -55+5, both machine X10 Y-50.
    FramesInterpreter()
    {
        setTool(1, {{"D", 6.0}});
        setOffsetSC(1, P(0, 0));
        setOffsetSC(2, P(7, -50));
        setOffsetSC(8, P(0, -50));
        setOffsetSC(9, P(20, 5));
    }
};

// Translates lines in order; the first error stops and is returned.
QString run(ZqGCode &code, const QStringList &lines, QVector<ZqElementTraj> &list)
{
    // The loop counter is handed over as the line's index and ends up in the elements, where
    // path() filters by it. Numbering starts at 0 in each call, so a test that calls run() twice
    // gets repeated indices and has to tell new elements by their position in the list instead.
    for (int i = 0; i < lines.size(); ++i) {
        // Elements of earlier lines stay in the list when a later line fails. Tests use this to
        // prove that a refused line added nothing: the size after the error must equal the size
        // before it.
        const QString error = ZqGProgram::translate(lines[i], list, &code, i, false);
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

// One word per element: L line (z of its end), D delay, S script text, E empty.
QString describe(const QVector<ZqElementTraj> &list)
{
    // Shows the kind and order of elements and leaves out X and Y, so it suits tests about
    // sequence and depth. Where an element starts or how it travels in the plane has to be checked
    // with path() or on the element itself.
    QStringList out;
    for (const ZqElementTraj &e : list) {
        switch (e.type) {
        case ZqElementTraj::typeLine:
            out << QString("L%1").arg(e.endPoint.z);
            break;
        case ZqElementTraj::typeDelay:
            out << QString("D%1").arg(e.delayMs);
            break;
        case ZqElementTraj::typeScript:
            out << e.script.text;
            break;
        case ZqElementTraj::typeEmpty:
            out << "E";
            break;
        default:
            // Kinds without a letter of their own are printed by their enum number. Expected
            // strings rely on those numbers: an output task reads K6 and an arc reads K2, so
            // reordering the enum changes the expected texts of these tests.
            out << QString("K%1").arg(int(e.type));
        }
    }
    return out.join(' ');
}

// Gives X, Y and Z to six significant digits, which is the precision of the expected strings:
// 26.32455 is written 26.3246. Axes beyond these three do not appear, so a difference in a rotary
// axis goes unseen here.
QString coords(const ZqGPoint &p)
{
    // Values closer to zero than 1e-9 are written as a plain 0. Rotations and tool radius offsets
    // leave such remains, and a negative one would otherwise print as something like -1e-16 and
    // break the text comparison.
    const auto n = [](double v) { return QString::number(std::fabs(v) < 1e-9 ? 0 : v, 'g', 6); };
    return n(p.x) + ',' + n(p.y) + ',' + n(p.z);
}

// The elements of the lines from `from` on as the tool follows them: L a
// line, A an arc (its centre after @), E an empty element, each with where
// it takes the tool. A move that does not start where the move before it
// ended names its start first ("L20,0,0>20,0,5").
QString path(const QVector<ZqElementTraj> &list, int from)
{
    // Walks the whole list even when output starts at a later line, because the end of the last
    // move before `from` is needed to tell whether the first printed move joins on. Scripts,
    // delays and output tasks leave no text, so an expected string shows motion and place holders
    // alone.
    QStringList out;
    ZqGPoint at;
    // Stays false until the first line or arc is met. The first move of a list has no predecessor
    // to join, so its start is not printed whatever it is; a row that wants to see a start needs a
    // move before it.
    bool moved = false;
    for (const ZqElementTraj &e : list) {
        const bool move = e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeArc;
        // The index is unsigned, so it is cast before it is compared with the signed `from`.
        if (int(e.index) >= from) {
            const QString jump = move && moved && !(e.startPoint == at) ? coords(e.startPoint) + '>' : QString();
            if (e.type == ZqElementTraj::typeArc)
                out << 'A' + jump + coords(e.endPoint) + '@' + coords(e.centerPoint);
            else if (e.type == ZqElementTraj::typeLine)
                out << 'L' + jump + coords(e.endPoint);
            else if (e.type == ZqElementTraj::typeEmpty)
                out << 'E' + coords(e.point);
        }
        // An empty element does not shift the remembered end, since the tool does not travel
        // there. A move after it is still compared with the end of the last real move.
        if (move) {
            at = e.endPoint;
            moved = true;
        }
    }
    return out.join(' ');
}

// What a line may change, as text, all but its start point.
QString lineState(const ZqGCodeData &d)
{
    // Turns the interpreter's data into one string, so that a refused line can be checked with a
    // single comparison and a mismatch shows up as readable text. A field added to the state is
    // guarded by the refusal tests once it is printed here as well.
    QStringList out;
    QStringList flags;
    for (int i = 0; i < ZqGCodeState::flagCount; ++i)
        if (d->GCode[i])
            flags << QString::number(i);
    out << "G " + flags.join(',');
    // A word whose bit in validValues is clear gets a trailing minus sign. A line that left the
    // number as it was and changed just its validity would otherwise give the same text and pass
    // unnoticed.
    for (int i = 0; i < ZqGCodeState::valueCount; ++i)
        out << QString("%1%2%3").arg(ZqGCodeState::valueLetters[i]).arg(d->values[i]).arg(d->validValues & (1u << i) ? "" : "-");
    // The points are the programmed position, the compensated one and the stored offsets, factors
    // and centre. The start point lastGPoint is left out of the text on purpose, so a test that
    // cares about it compares it separately.
    const auto point = [](const ZqGPoint &p) { return p.toString(true); };
    out << point(d->curGPoint) << point(d->compGPoint) << point(d->offsetG52) << point(d->savedOffsetG92)
        << point(d->scaleG51) << point(d->centerG16);
    // These are printed with the default six significant digits, so a change smaller than that
    // does not alter the text. The test rows use values such as F100 against F2000000000, which
    // differ far more.
    for (double v : {d->feed, d->drillZ, d->drillR, d->drillQ, d->drillStartZ, d->smoothG64P, d->smoothG64Q,
                     d->radiusG16, d->angleG16})
        out << QString::number(v);
    // A braced list in a range loop needs one element type, which is why the first two entries are
    // cast to int. A new entry of another type must be cast too, or the loop does not compile.
    for (int v : {int(d->activOffsetG52), int(d->compFinished), d->offsetTool, d->offsetTurnTool, d->activSC,
                  d->drillPms, d->delayG4ms})
        out << QString::number(v);
    // Writes a table cell by cell under a tag, for example T1.D=6 for field D of row 1. A row that
    // a refused line created, such as the one T5 makes, lengthens the text even when its cells are
    // empty strings.
    const auto rows = [&out](const QString &tag, const ZqData &table) {
        for (int key : table.keys()) {
            const QVariantMap row = table.getData(key);
            // Key and value go into the last arg() call together, which fills both places in one
            // pass. Given one after the other, a percent sign with a digit inside the key would be
            // taken for a place still to be filled.
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                out << QString("%1%2.%3=%4").arg(tag).arg(key).arg(it.key(), it.value().toString());
        }
    };
    rows("T", d->dataTools);
    rows("SC", d->dataSC);
    // The stored G59 values count as state too: the refused line G59 V3 F12 X2e9 must not leave 12
    // under V3.
    for (auto it = d->G59Values.cbegin(); it != d->G59Values.cend(); ++it)
        out << QString("V%1=%2").arg(it.key()).arg(it.value());
    return out.join(' ');
}

// The tool at X17 Z-25 (as a radius) on the lathe, in the XZ plane.
QStringList onTheDiameter()
{
    // X34 under G7 is a diameter, so the last two moves leave the tool at radius 17. That reading
    // needs typeCode 1, which the calling test sets before running the lines. F120 stays in force,
    // so the arc that follows needs no feed word.
    return {"G7 G18 G90", "G0 X30 Z1", "G1 Z0 F120", "G1 X34 Z-2", "G1 Z-25"};
}
QStringList onTheRadius()
{
    // Reaches the same place as onTheDiameter() with X written as a radius. The last line sets G1
    // and the feed without moving, so the arc lines added by the tests can go without F here too.
    return {"G8 G18 G90", "G0 X17 Z-25", "G1 F120"};
}

} // namespace

// QtTest runs the private slots in the order of their declaration and calls a slot ending in _data
// once, before the slot of the same name, to collect its rows. The row function and its test need
// not stand next to each other: errors_data() is declared far above errors(). Tests share no
// interpreter; each builds its own, so a row cannot affect the next one.
class tst_ZqGProgramTranslate : public QObject
{
    Q_OBJECT
private slots:
    void moves()
    {
        // The first line is in lower case: the words must be understood whatever their case while
        // sourceText keeps the line as typed. The second line names X alone, so Y5 has to come
        // from the position the first line left.
        Interpreter code;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, {"g0 x10 y5", "G1 X20 F300"}, list), QString());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].type, ZqElementTraj::typeLine);
        // A rapid move carries -1 here where the feed move below carries the 300 of its line.
        // returnToReference() expects the same -1 on the last leg of G28.
        QCOMPARE(list[0].F, -1.0);
        QCOMPARE(list[0].startPoint, P(0, 0));
        QCOMPARE(list[0].endPoint, P(10, 5));
        QCOMPARE(list[0].sourceText, QString("g0 x10 y5"));
        QCOMPARE(list[1].F, 300.0);
        QCOMPARE(list[1].index, 1u);
        QCOMPARE(list[1].startPoint, P(10, 5));
        QCOMPARE(list[1].endPoint, P(20, 5));
    }

    // A new interpreter stands at the origin, so I, J and K equal the centre's coordinates in
    // these rows. The arcs span from 0 to 10 about a centre at 5 and are half circles of radius 5.
    void arcs_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("plane");
        QTest::addColumn<bool>("ccw");
        QTest::addColumn<ZqGPoint>("center");
        QTest::addColumn<ZqGPoint>("end");
        QTest::newRow("XY clockwise") << "G17 G2 X10 Y0 I5 J0 F100" << 17 << false << P(5, 0) << P(10, 0);
        QTest::newRow("XZ counter-clockwise") << "G18 G3 X10 Z0 I5 K0 F100" << 18 << true << P(5, 0) << P(10, 0);
        // In the YZ plane the first axis is Y, so J5 puts the centre at Y5 and the end is Y10. The
        // expected points are written with X 0 for that reason.
        QTest::newRow("YZ clockwise") << "G19 G2 Y10 Z0 J5 K0 F100" << 19 << false << P(0, 5) << P(0, 10);
        // The distance of 10 is exactly twice R, so there is one possible centre, the midpoint X5
        // Y0, and the row does not depend on which side is chosen. It names no plane, which shows
        // that a fresh interpreter uses G17.
        QTest::newRow("R word") << "G2 X10 Y0 R5 F100" << 17 << false << P(5, 0) << P(10, 0);
    }
    void arcs()
    {
        QFETCH(QString, line);
        QFETCH(int, plane);
        QFETCH(bool, ccw);
        QFETCH(ZqGPoint, center);
        QFETCH(ZqGPoint, end);
        Interpreter code;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, {line}, list), QString());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].type, ZqElementTraj::typeArc);
        QCOMPARE(list[0].plane, plane);
        QCOMPARE(list[0].ccw, ccw);
        QCOMPARE(list[0].centerPoint, center);
        QCOMPARE(list[0].endPoint, end);
        // Checked in the R row as well as in the I, J, K rows, so the radius has to be worked out
        // from the centre words when the line does not give it.
        QCOMPARE(list[0].R, 5.0);
    }

    // Rows for lines whose point is the order of what they emit. The expected text is that of
    // describe(): delays, scripts, and an E place holder when a line has nothing else to show.
    void lineWithoutMotion_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("elements");
        // The dwell comes before the M script, and the feed on the line makes no element of its
        // own. P is milliseconds here: P500 gives D500.
        QTest::newRow("dwell") << QStringList{"G4 P500 F300 M8"} << "D500 M8()";
        QTest::newRow("empty line") << QStringList{""} << "E";
        QTest::newRow("comment only") << QStringList{"(hello)"} << "E";
        QTest::newRow("M8, speed unchanged") << QStringList{"M8"} << "M8()";
        // A changed spindle speed adds a delay of 0 ms after the spindle script. The M8 row above
        // leaves the speed alone and gets no such element, so the D0 marks the new speed and not
        // the M word.
        QTest::newRow("M3 with a new speed") << QStringList{"M3 S1000"} << "M3() D0";
        // The script receives the new tool and the one before it: 1 after 0 on the first line,
        // then 2 after 1. The second line therefore checks that the tool number was remembered.
        QTest::newRow("tool change") << QStringList{"T1 M6", "T2 M6"} << "changedGCodeT(1,0) M6() changedGCodeT(2,1) M6()";
        // The script alone does not stand in for the line, so an empty element follows it. In the
        // row above M6 takes that place and no E appears.
        QTest::newRow("tool word alone") << QStringList{"T2"} << "changedGCodeT(2,0) E";
        QTest::newRow("G in a comment") << QStringList{"T2 (CHANGE TOOL)"} << "E";
        // The scripts come out as M5, M9, M100 although the line has M9 first. The order of
        // execution is set by the translator and not by the order of the words.
        QTest::newRow("M words in order") << QStringList{"M9 M5 M100"} << "M5() M9() M100()";
        // The dot of a fractional code becomes an underscore, since a dot cannot be part of a
        // script function's name.
        QTest::newRow("fractional M") << QStringList{"M6.1"} << "M6_1()";
        // P3 and K2.5 belong to the output task, so X10 is the only axis word of the move. The
        // task has to come before the move it belongs to, and M9 after the move.
        QTest::newRow("output task, move, script")
            << QStringList{"G1 X10 F100 M62 P3 K2.5 M9"} << "K6 L0 M9()";
    }
    void lineWithoutMotion()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, elements);
        Interpreter code;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, lines, list), QString());
        QCOMPARE(describe(list), elements);
    }

    // Separates the three script kinds that one line can produce. The tool word comes first, then
    // the spindle, then M6, although M6 is written before M3.
    void scriptKinds()
    {
        Interpreter code;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, {"T2 M6 M3"}, list), QString());
        QCOMPARE(describe(list), QString("changedGCodeT(2,0) M3() M6()"));
        QCOMPARE(list[0].script.type, ZqElementScript::typeImmediate);
        QCOMPARE(list[1].script.type, ZqElementScript::typeSpindle);
        QCOMPARE(list[2].script.type, ZqElementScript::typeMCode);
    }

    // M62 and M64 give value 1, M63 and M65 give 0. The expected kind of task is stored as an int,
    // so the enum needs no registration with Qt's meta types to serve as a column.
    void outputTasks_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("index");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("exec");
        QTest::addColumn<double>("task");
        QTest::newRow("M62 with K") << "M62 P3 K2.5" << 3 << 1.f << int(ZqElementM6X::execTaskK) << 2.5;
        QTest::newRow("M63 with I before K") << "M63 P4 K1 I7" << 4 << 0.f << int(ZqElementM6X::execTaskI) << 7.0;
        QTest::newRow("M62 with J") << "M62 P0 J3" << 0 << 1.f << int(ZqElementM6X::execTaskJ) << 3.0;
        // 255 is the highest output number accepted; errors_data() has 256 as the first one
        // refused. Without I, J or K the task carries no kind and the value 0.
        QTest::newRow("M62 alone") << "M62 P255" << 255 << 1.f << int(ZqElementM6X::execTaskNone) << 0.0;
        QTest::newRow("M64 takes I") << "M64 P2 I1.5" << 2 << 1.f << int(ZqElementM6X::execTaskNone) << 1.5;
        QTest::newRow("M65") << "M65 P2" << 2 << 0.f << int(ZqElementM6X::execTaskNone) << 0.0;
    }
    // Runs the line alone and inspects the task element, which must be the first in the list.
    void outputTasks()
    {
        QFETCH(QString, line);
        QFETCH(int, index);
        QFETCH(float, value);
        QFETCH(int, exec);
        QFETCH(double, task);
        Interpreter code;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, {line}, list), QString());
        // The task, then the line's place holder: no motion and no M words left.
        QCOMPARE(describe(list), QString("K6 E"));
        QCOMPARE(int(list[0].m6x.index), index);
        QCOMPARE(list[0].m6x.value, value);
        QCOMPARE(int(list[0].m6x.execType), exec);
        QCOMPARE(list[0].m6x.taskValue, task);
        QCOMPARE(list[0].m6x.typeIO, ZqElementM6X::typeDigitalOut);
        // The P of an output task does not pick a tool-offset row.
        QCOMPARE(code.getOffsetTool(), 0);
    }

    // These rows belong to errors(), further down. The last line of a row must be the one that
    // fails, and every line before it has to make exactly one element, because that test expects
    // the list to hold one element fewer than the row has lines.
    void errors_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("error");
        QTest::newRow("M62 without P") << QStringList{"M62"} << "M62 P?";
        QTest::newRow("M65 without P") << QStringList{"M65 I2"} << "M65 P?";
        QTest::newRow("M67") << QStringList{"M67 P1"} << "M67 - not supported";
        QTest::newRow("output 256") << QStringList{"M62 P256"} << "M62 P256 - output number out of range 0 to 255";
        QTest::newRow("output -1") << QStringList{"M63 P-1"} << "M63 P-1 - output number out of range 0 to 255";
        // Feed per revolution has no speed to multiply with on a fresh interpreter, so the message
        // reports S0. A second row with F0.1 among the refused lines checks that a fractional feed
        // is printed as written.
        QTest::newRow("G95 without speed") << QStringList{"G95 G1 X10 F2"} << "G95 feed per revolution F2 without a spindle speed: S0";
        QTest::newRow("drill without feed") << QStringList{"G0 Z20", "G81 X10 Y10 Z-5 R2 F0"} << "F<=0";
        QTest::newRow("peck Q 0") << QStringList{"G0 Z20", "G83 X10 Y10 Z-5 R2 Q0 F100"} << "(G83)drill Q<=0";
        QTest::newRow("peck R below Z") << QStringList{"G0 Z20", "G83 X10 Y10 Z-5 R-6 Q1 F100"}
                                        << "Drill cycle G83: the R plane R-6 does not lie above the bottom Z-5";
        // Under G91 R counts from the start level and Z from R: 30-18 puts R at 12, and Z5 would
        // put the bottom at 17, above it. The G81 row further down uses the same numbers for the
        // plain cycle.
        QTest::newRow("incremental peck Z above R")
            << QStringList{"G0 Z30", "G91 G83 X1 Z5 R-18 Q4 F100"}
            << "Drill cycle G83: the bottom Z5 does not lie below the R plane (under G91 Z counts from R)";
        // From R2 to Z-10 the hole is 12 deep, and 12 / 0.001 makes 12000 pecks, above the limit
        // of 10000.
        QTest::newRow("more than 10000 pecks")
            << QStringList{"G0 Z20", "G83 X1 Z-10 R2 Q0.001 F100"} << "(G83) Q0.001 makes more than 10000 pecks";
        // Here 12 / 1e-300 is about 1e301, which no integer type can hold. The refusal has to read
        // the same as for 12000 pecks instead of depending on what a conversion to an integer
        // would give.
        QTest::newRow("pecks beyond any integer")
            << QStringList{"G0 Z20", "G83 X1 Z-10 R2 Q1e-300 F100"} << "(G83) Q1e-300 makes more than 10000 pecks";
        QTest::newRow("no feed since the start") << QStringList{"G1 X10"} << "No feed for the move: F0";
        // The zero feed is modal: F0 on a line of its own is accepted and makes a place holder,
        // and the arc after it is refused because it inherits that feed.
        QTest::newRow("F0 of an earlier line") << QStringList{"F0", "G2 X3 Y0 I1 J0"} << "No feed for the move: F0";
        QTest::newRow("incremental R below the bottom")
            << QStringList{"G0 Z30", "G91 G81 X1 Z5 R-18 F100"}
            << "Drill cycle G81: the bottom Z5 does not lie below the R plane (under G91 Z counts from R)";
        // The line names no X or Y. The repeat count has to be refused even so, not just on lines
        // that position the tool over a new hole.
        QTest::newRow("repeat on a cycle without a hole") << QStringList{"G81 Z-1 R2 L2 F100"}
                                                          << "Repeat count L2 is not supported on a drill cycle";
        // G43 stays in force from the first line, so a bare H9 already asks for a new length. H0
        // is accepted before it because it names no tool and needs no entry in the table.
        QTest::newRow("new H under G43") << QStringList{"G43 H0 G0 Z5", "H9"} << "No length for tool H9 in the tool table";
        QTest::newRow("new D under G41") << QStringList{"G41 D0 G1 X1 F100", "D9 X2"}
                                         << "D9 under cutter compensation G41: switch it off first (G40)";
    }

    // A line the program cannot read whole is refused before it makes any
    // element: the tool stays where the line before left it.
    void refusedLinesMoveNothing_data()
    {
        // These lines run on a tool that stands at X5 Y5 with feed 100, so the numbers in some
        // messages are counted from there. Each row mixes words that would change something with
        // the one that is refused, so that a change made too early shows up in the state.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        // Shared end of a message; the row that uses it puts the offending word in front.
        const QString whole = " is not a whole number from 0 to 2147483647";
        // The message shows X1E400 although the line has a small e, because the words are quoted
        // from the upper-cased line. 1e400 is beyond the largest double, about 1.8e308.
        QTest::newRow("X out of range") << "G1 X1e400" << "Number out of range in X1E400";
        QTest::newRow("malformed X") << "G1 X1.2.3 Y7" << "Unreadable number in X1.2.3";
        QTest::newRow("letter without number") << "G1 X Y1" << "No number after X";
        QTest::newRow("G10") << "G10 L2 P2 X5 Y6" << "Unknown G code G10";
        QTest::newRow("G30") << "G30" << "Unknown G code G30";
        QTest::newRow("G77") << "G77 X1 Z-2" << "Unknown G code G77";
        QTest::newRow("negative tool") << "T-1" << "T-1" + whole;
        QTest::newRow("negative dwell") << "G4 P-1" << "Dwell out of range in P-1";
        // The length 8 is given explicitly because the text holds a zero byte: without it the
        // conversion would stop after X1 and the row would test an ordinary line. The 8 counts G1,
        // the space, X1, the zero byte and Y5.
        QTest::newRow("NUL byte") << QString::fromLatin1("G1 X1\0Y5", 8) << "NUL byte in the line";
        QTest::newRow("unclosed bracket") << "G1 X[1+2" << "Unclosed [ in the line";
        QTest::newRow("negative sub-program") << "M98 P-1" << "Invalid sub-program number P-1";
        QTest::newRow("repeat 0") << "M98 P100 L0" << "Invalid repeat count L0";
        QTest::newRow("negative repeat") << "M98 P100 L-5" << "Invalid repeat count L-5";
        QTest::newRow("call on a move line") << "G1 X10 M98 P1.5" << "Invalid sub-program number P1.5";
        QTest::newRow("tool line offset row") << "T2 P-3" << "Invalid tool offset row P-3";
        QTest::newRow("output number with a fraction") << "M62 P3.5"
                                                       << "M62 P3.5 - output number out of range 0 to 255";
        // R1e300 is itself a valid double, but its square, needed to find the centre, overflows.
        // The message prints it in the form 1e+300.
        QTest::newRow("R centre overflows") << "G2 X10 Y0 R1e300" << "R1e+300: the arc centre cannot be computed";
        // X5 Y5 is where the tool already stands, so the end equals the start and the line asks
        // for a full circle. With I0 J0 the centre falls on the same point and no radius is left.
        QTest::newRow("full circle of radius 0") << "G2 X5 Y5 I0 J0"
                                                 << "Arc centre I0 J0 lies on the arc's start point: its radius is 0";
        QTest::newRow("negative feed") << "G1 X8 F-1" << "Negative feed in F-1";
        QTest::newRow("feed 0") << "G1 X8 F0" << "No feed for the move: F0";
        QTest::newRow("feed 0 on an arc") << "G3 X7 Y5 I1 J0 F0" << "No feed for the move: F0";
        QTest::newRow("inverse time 0") << "G93 G1 X8 F0" << "No feed for the move: F0";
        QTest::newRow("feed 0 with an output task") << "G1 X8 F0 M62 P1" << "No feed for the move: F0";
        QTest::newRow("R and I") << "G2 X10 Y5 R5 I5" << "Conflicting words R5 and I5";
        QTest::newRow("K in the XY plane") << "G17 G2 X10 Y5 I5 K1" << "Arc centre word K1 outside the G17 plane";
        QTest::newRow("J in the XZ plane") << "G18 G2 X10 Z0 I5 J1" << "Arc centre word J1 outside the G18 plane";
        QTest::newRow("I in the YZ plane") << "G19 G3 Y10 Z0 J5 I1" << "Arc centre word I1 outside the G19 plane";
        QTest::newRow("R plane below the bottom") << "G81 X1 Y1 Z-1 R-4"
                                                  << "Drill cycle G81: the R plane R-4 does not lie above the bottom Z-1";
        // Equal levels are refused as well: the R plane has to lie strictly above the bottom.
        QTest::newRow("R plane at the bottom") << "G81 X1 Y1 Z-1 R-1"
                                               << "Drill cycle G81: the R plane R-1 does not lie above the bottom Z-1";
        QTest::newRow("repeat on a cycle") << "G99 G81 X2 Z-1 R2 L3"
                                           << "Repeat count L3 is not supported on a drill cycle";
        QTest::newRow("missing length") << "G43 H9 Z1" << "No length for tool H9 in the tool table";
        QTest::newRow("missing length subtracted") << "G44 H9 Z1" << "No length for tool H9 in the tool table";
        // Naming T5 creates a row in the tool table, but the row holds no length, so H5 is refused
        // like an unknown tool. The state comparison also covers the tables, so the row made by T5
        // must be gone again.
        QTest::newRow("row made by T has no length") << "T5 G43 H5 Z1" << "No length for tool H5 in the tool table";
        QTest::newRow("tool beyond the offset numbers") << "G43 H70000 Z1"
                                                        << "No length for tool H70000 in the tool table";
        QTest::newRow("missing diameter") << "G41 D9 G1 X0" << "No diameter for tool D9 in the tool table";
        QTest::newRow("missing diameter right") << "G42 D9 X0" << "No diameter for tool D9 in the tool table";
        QTest::newRow("same axis twice") << "G1 X6 X9" << "Conflicting words X6 and X9";
        QTest::newRow("two motion codes") << "G0 G1 X2" << "Conflicting words G0 and G1";
        QTest::newRow("spindle both ways") << "M3 M4" << "Conflicting words M3 and M4";
        QTest::newRow("G53 under G91") << "G91 G53 Z0" << "G53 is not allowed under G91";
        QTest::newRow("unclosed comment") << "G1 X10 (Z5" << "Unclosed ( in the line";
        QTest::newRow("percent inside a line") << "G1 X1 % Z-9" << "Unexpected % in the line";
        // In a script language this expression has a value, yet it is refused as unreadable. The
        // conditional and logical rows further down are the same kind of case: [1?6:0] would give
        // 6 without any syntax error.
        QTest::newRow("shift") << "G1 X[1<<40]" << "Error load G string:G1 X[1<<40]";
        QTest::newRow("negative line number") << "N-5 G1 X2" << "Negative line number in N-5";
        QTest::newRow("program number with a move") << "O100 G1 X4" << "O100 shares its line with a move";
        QTest::newRow("negative speed") << "M3 S-1000" << "Negative spindle speed in S-1000";
        // Z-10 cannot take effect on a dwell line, and the message lists the words that would have
        // been dropped. The next row shows that arc words count as well, in the order of the line.
        QTest::newRow("dwell with an axis word") << "G1 Z-10 G4 P500" << "G4 dwell line with motion words Z-10";
        QTest::newRow("dwell on an arc") << "G2 Y10 I5 J5 G4 P100" << "G4 dwell line with motion words Y10 I5 J5";
        // X beside P on a dwell line gives a conflict between two words and not the list of motion
        // words that Z-10 gives above. A change in how the dwell line reads X would move this row
        // to the other message.
        QTest::newRow("move X on a dwell line") << "G1 X6 G4 P100" << "Conflicting words X6 and P100";
        QTest::newRow("cycle without Z") << "G81 X6 Y6 R2" << "G81 starts a drill cycle without Z";
        QTest::newRow("cycle without R") << "G81 X6 Y6 Z-3" << "G81 starts a drill cycle without R";
        QTest::newRow("cycle in the XZ plane") << "G18 G81 X10 Y-5 Z1 R2"
                                               << "Drill cycle G81 under G18: cycles drill along Z, in the G17 plane only";
        QTest::newRow("peck cycle in the YZ plane") << "G19 G83 X1 Z-1 R2 Q1"
                                                    << "Drill cycle G83 under G19: cycles drill along Z, in the G17 plane only";
        // The value is written in full, as 2000000000, and not as 2e+09. Values too long for that,
        // such as the 1e308 in the next row, keep the exponent form.
        QTest::newRow("position beyond the bound") << "G1 Y2e9" << "Position Y2000000000 out of range (largest 1000000000)";
        QTest::newRow("incremental position beyond")
            << "G91 G1 X1e308" << "Position X1e+308 out of range (largest 1000000000)";
        QTest::newRow("rotary axis beyond") << "G1 A-3e9" << "Position A-3000000000 out of range (largest 1000000000)";
        QTest::newRow("huge G52 offset") << "G52 X1e300" << "G52/G92 offset X1e+300 out of range (largest 1000000000)";
        // The message has the opposite sign of the word because G92 stores an offset, position
        // minus word: 5 - (-1e300) is 1e300. The size of the word itself is not what is checked.
        QTest::newRow("huge G92 offset") << "G92 Y-1e300" << "G52/G92 offset Y1e+300 out of range (largest 1000000000)";
        QTest::newRow("huge feed") << "G1 X6 F1e12" << "Feed F1000000000000 out of range (largest 1000000000)";
        QTest::newRow("huge feed alone") << "F2e9" << "Feed F2000000000 out of range (largest 1000000000)";
        QTest::newRow("conditional expression") << "G1 X[1?6:0]" << "Error load G string:G1 X[1?6:0]";
        QTest::newRow("logical expression") << "G1 X[0||6]" << "Error load G string:G1 X[0||6]";
        // G57 selects a system whose row does not exist yet, so reading the line may create it.
        // The F0 then refuses the move, and both the selection and the row have to be taken back.
        QTest::newRow("row of a new system") << "G57 G1 X8 F0" << "No feed for the move: F0";
        // The feed is what fails, after G54 and the turn have been read. The row exists for the
        // state comparison: neither the system nor the rotation may remain.
        QTest::newRow("turn of the system") << "G54 G68 X0 Y0 R30 F2e9" << "Feed F2000000000 out of range (largest 1000000000)";
        // F12 is the value to be stored under V3 and not a feed; the refusal comes from the X
        // word. The stored values must then be the same as before the line.
        QTest::newRow("stored value") << "G59 V3 F12 X2e9" << "Position X2000000000 out of range (largest 1000000000)";
        QTest::newRow("call without P") << "M98" << "M98 without P: no sub-program to call";
        QTest::newRow("call without P, L alone") << "M98 L2" << "M98 without P: no sub-program to call";
        QTest::newRow("drill cycle in inverse time")
            << "G93 G81 X1 Y1 Z-4 R2 F2" << "Drill cycle G81 under G93: a cycle feeds per minute, not in inverse time (G94)";
        QTest::newRow("peck cycle in inverse time")
            << "G93 G83 X1 Y1 Z-4 R2 Q1 F2" << "Drill cycle G83 under G93: a cycle feeds per minute, not in inverse time (G94)";
        // The tool stands at X5 Y5, so start and end are the same point. Infinitely many circles
        // of radius 5 pass through one point, and the R form cannot say which one is meant.
        QTest::newRow("R arc to its own start") << "G2 X5 Y5 R5"
                                               << "Arc with R5 ends at its start point: an R arc cannot be a full circle; "
                                                  "give its centre with I, J, K";
        QTest::newRow("remainder of 0") << "G1 X[5%0]" << "X[5%0] is not a number";
        QTest::newRow("bracket inside an expression") << "G1 X[2*[1+2]] Y1"
                                                      << "X[2*[1+2]: a [ inside an expression; group with ( )";
        // 130 repeats of two characters plus the final 1 make 261 characters, just above the limit
        // of 256.
        QTest::newRow("long expression") << "G1 X[" + QString("1+").repeated(130) + "1]"
                                         << "Expression of X is 261 characters long (largest 256)";
        QTest::newRow("G95 without speed") << "G95 G1 X10 F0.1" << "G95 feed per revolution F0.1 without a spindle speed: S0";
        QTest::newRow("G95 without feed") << "G95 G1 X10 S100 F0" << "G95 without a feed per revolution: F0";
        // The half has to show up in the message. Cut to six digits the position would read 1e+09,
        // the same as the limit it exceeds.
        QTest::newRow("position a half past the bound")
            << "G1 X1000000000.5" << "Position X1000000000.5 out of range (largest 1000000000)";
        // The arc starts at X5 Z0, and I5 puts the centre at X10 Z0, 5 away. The end X13 Z7 is 3
        // and 7 away from it, the root of 9+49, which is 7.61577. The G19 row works the same way:
        // 6 and 3 from the centre Y10 Z0 give 6.7082.
        QTest::newRow("G18 arc whose radii differ") << "G18 G2 X13 Z7 I5 K0"
                                                    << "Arc G2 in the G18 plane starts 5 from its centre against "
                                                       "7.61577 at its end: its start and end must lie on one circle";
        QTest::newRow("G19 arc whose radii differ") << "G19 G3 Y16 Z-3 J5 K0"
                                                    << "Arc G3 in the G19 plane starts 5 from its centre against "
                                                       "6.7082 at its end: its start and end must lie on one circle";
        // The first closing bracket ends the comment, so the text " c)" would be read as program
        // words. The line is refused instead of guessing where the comment was meant to end.
        QTest::newRow("nested comment") << "G1 X6 (a (b) c)"
                                        << "Nested or unclosed comment in the line: a comment ends at its first )";
        QTest::newRow("return to a line") << "M99 P5"
                                          << "M99 P5: a return to a line is not supported; M99 returns after its call";
    }
    // Nothing of the refused line stays: modal flags, words, feed, offsets,
    // systems, cycle values and tables are those of the line before, and
    // the next line starts where the tool is.
    void refusedLinesMoveNothing()
    {
        QFETCH(QString, line);
        QFETCH(QString, error);
        Interpreter code;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, {"G1 X5 Y5 F100"}, list), QString());
        // Taken before the refused line. The comparison at the end proves something only as long
        // as this keeps the old values while the interpreter works on.
        const ZqGCodeData before = code.getData();
        QCOMPARE(ZqGProgram::translate(line, list, &code, 1, false), error);
        QCOMPARE(list.size(), 1);
        QCOMPARE(code.state().curGPoint, P(5, 5));
        // Compared on its own because lineState() leaves the start point out. If it moved, the
        // next line would start its element from the wrong place although the state text still
        // matched.
        QCOMPARE(code.state().lastGPoint, P(5, 5));
        QCOMPARE(lineState(code.getData()), lineState(before));
    }

    // Lines refused for what the modes in force say against their words,
    // each after the lines that set those modes: the tool stays, and nothing
    // of the line is left behind.
    void refusedUnderTheModesInForce_data()
    {
        // The lines in `before` must be accepted; they set the mode that makes the last line
        // refusable. Rows differ from those of the plain refusals in that the same line on a fresh
        // interpreter would fail for another reason or not at all.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        // Leaves a G81 cycle active with R2, bottom -10 and feed 100, and the tool over X6 Y6 at
        // the R plane.
        const QStringList cycle{"G0 Z20", "G99 G81 X6 Y6 Z-10 R2 F100"};
        const QString noHole = " on a drill cycle line without a hole: give its X, Y or Z";
        QTest::newRow("R alone in a cycle") << cycle << "R5" << "R5" + noHole;
        QTest::newRow("R and Q alone in a peck cycle")
            << QStringList{"G0 Z20", "G99 G83 X1 Z-8 R2 Q4 F100"} << "Q2 R3" << "Q2 R3" + noHole;
        QTest::newRow("cycle named again with R alone") << cycle << "G81 R3" << "R3" + noHole;
        // R2 is not on the line but is held from the cycle, and the new bottom Z3 lies above it.
        // The check has to use the values in force together with those of the line.
        QTest::newRow("bottom above R on a hole line")
            << cycle << "X20 Z3" << "Drill cycle G81: the R plane R2 does not lie above the bottom Z3";
        // The factor -1 turns R2 into -2 and Z-10 into 10, which puts the bottom above the R
        // plane. The message quotes the programmed numbers and names the factor that turned them
        // round.
        QTest::newRow("bottom above R scaled on a hole line")
            << cycle + QStringList{"G51 Z-1"} << "X20"
            << "Drill cycle G81: the R plane R2 does not lie above the bottom Z-10 under G51 Z-1";
        // The place for the cycle number is filled by arg(), so that the G81 and G83 rows share
        // one text.
        const QString machine = "G53 on a line of the drill cycle G%1: a move in machine coordinates needs G0 or "
                                "G1; end the cycle first (G80)";
        QTest::newRow("machine coordinates in a cycle") << cycle << "G53 X20 Y10" << machine.arg(81);
        QTest::newRow("machine coordinates naming a cycle") << QStringList{"G0 Z20"} << "G53 G83 X1 Z-8 R2 Q4 F100"
                                                            << machine.arg(83);
        QTest::newRow("machine Z in a peck cycle")
            << QStringList{"G0 Z20", "G99 G83 X1 Z-8 R2 Q4 F100"} << "G53 Z7" << machine.arg(83);
        // Three lines that leave compensation active with a corner still open. That is the hardest
        // moment for a change of offset, plane or radius, since the end of the last move is not
        // settled until the next one is known.
        const QStringList left{"G0 X-10 Y0", "G41 D1 G1 X0 Y0 F100", "X20"};
        const QString off = " under cutter compensation G41: switch it off first (G40)";
        QTest::newRow("reference point") << left << "G28 Z5" << "G28" + off;
        QTest::newRow("machine coordinates") << left << "G53 G0 Z0" << "G53" + off;
        QTest::newRow("another tool radius") << left << "D2" << "D2" + off;
        QTest::newRow("radius 0 on a move") << left << "G41 D0 G1 X40" << "D0" + off;
        // Compensation is on but with tool 0 and hence without a radius. Naming D1 now would bring
        // a radius in halfway along the contour, so it is refused like any other change of D.
        const QStringList none{"G0 X-10 Y0", "G41 D0 G1 X0 Y0 F100", "X20"};
        QTest::newRow("a radius after none") << none << "D1" << "D1" + off;
        QTest::newRow("a radius after none on a move") << none << "G1 X30 D1" << "D1" + off;
        QTest::newRow("G52 offset") << left << "G52 X-10" << "G52" + off;
        QTest::newRow("G92 offset") << left << "G92 X20" << "G92" + off;
        QTest::newRow("G92 offset on a move") << left << "G1 Y5 G92 X0" << "G92" + off;
        QTest::newRow("G92.1 offset cleared") << left << "G92.1" << "G92.1" + off;
        QTest::newRow("G92.2 offset put aside") << left << "G92.2" << "G92.2" + off;
        QTest::newRow("G92.3 offset taken back") << left << "G92.3" << "G92.3" + off;
        QTest::newRow("another work system") << left << "G55" << "G55" + off;
        QTest::newRow("another work system on a move") << left << "G55 G1 X30" << "G55" + off;
        QTest::newRow("an extra work system") << left << "G154 P2" << "G154" + off;
        QTest::newRow("an extra work system by G54.1") << left << "G54.1 P3" << "G54.1" + off;
        QTest::newRow("offset on the right") << QStringList{"G0 X-10 Y0", "G42 D1 G1 X0 Y0 F100"} << "G52 X5"
                                             << "G52 under cutter compensation G42: switch it off first (G40)";
        QTest::newRow("another plane") << left << "G18" << "G18" + off;
        QTest::newRow("the XY plane of G20") << QStringList{"G18", "G0 X-10 Z0", "G41 D1 G1 X0 Z0 F100"} << "G20"
                                             << "G20" + off;
        QTest::newRow("reference point on the right")
            << QStringList{"G0 X-10 Y0", "G42 D1 G1 X0 Y0 F100"} << "G1 X5 G28 Z5"
            << "G28 under cutter compensation G42: switch it off first (G40)";
        QTest::newRow("drill cycle") << left << "G99 G81 X40 Y10 Z-5 R2" << "G81" + off;
        QTest::newRow("compensation on in a drill cycle")
            << QStringList{"G0 Z20", "G99 G81 X6 Y6 Z-10 R2 F100"} << "G41 D1 X20"
            << "G41 while a drill cycle runs: end it first (G80)";
        // The message says which of the two codes would act. Rows below cover three pairs, and in
        // each of them the code named first in the message is the one that would win.
        QTest::newRow("scale after a tolerance") << QStringList{"G1 X1 F100"} << "G64 P0.1 G51 X2 Y2"
                                                 << "G64 and G51 on one line: only G64 would act; give G51 a line of its own";
        QTest::newRow("turn after a system")
            << QStringList{"G1 X1 F100"} << "G54.1 P1 G68 X5 Y5 R90"
            << "G54.1 and G68 on one line: only G54.1 would act; give G68 a line of its own";
        QTest::newRow("scale after a turn") << QStringList{"G54 G1 X1 F100"} << "G68 X3 Y4 R30 G51 Z2"
                                            << "G68 and G51 on one line: only G68 would act; give G51 a line of its own";
        // A factor of 0 sends X5 and X100 to the same place. G51 X1 would leave X as it is, so 1
        // and not 0 is the neutral factor.
        QTest::newRow("scale factor 0") << QStringList{"G1 X1 F100"} << "G51 X0 Y0 P2"
                                        << "G51 factor X0 would put every X at 0";
        QTest::newRow("scale word of another dialect") << QStringList{"G1 X1 F100"} << "G51 P2"
                                                       << "G51 does not read P2: its factors are X, Y and Z";
        const QString ellipse = ": a circle cannot be scaled into an ellipse";
        // X grows by 2 and Y by 1, so a circle would come out twice as wide as it is high. The arc
        // element holds one centre and one radius and cannot describe that.
        QTest::newRow("arc under uneven factors") << QStringList{"G1 X0 Y0 F100", "G51 X2 Y1"} << "G2 X5 Y0 I2.5 J0"
                                                  << "Arc under the uneven G51 factors X2 Y1" + ellipse;
        QTest::newRow("R arc under uneven factors") << QStringList{"G1 X0 Y0 F100", "G51 X2 Y1"} << "G3 X5 Y0 R3"
                                                    << "Arc under the uneven G51 factors X2 Y1" + ellipse;
        const QString mirror = ": the mirrored arc would turn against its G2; mirror the arc in the program instead";
        QTest::newRow("arc mirrored in one axis") << QStringList{"G1 X0 Y0 F100", "G51 X-1 Y1"} << "G2 X5 Y0 R3"
                                                  << "Arc under the mirror G51 X-1 Y1" + mirror;
        // The factors 2 and -2 have the same size, so the circle stays a circle and the row must
        // not be reported as an ellipse. What remains is the reversed sense of rotation, the case
        // the mirror message describes.
        QTest::newRow("I, J arc mirrored in the other axis")
            << QStringList{"G1 X0 Y0 F100", "G51 X2 Y-2"} << "G2 X5 Y0 I2.5 J0" << "Arc under the mirror G51 X2 Y-2" + mirror;
        // The factors are named Z before X here, in the axis order of the G18 plane, while the G17
        // rows name X before Y. The text follows the plane and not the order on the G51 line.
        QTest::newRow("XZ arc mirrored") << QStringList{"G1 X0 Z0 F100", "G51 X1 Z-1", "G18"} << "G3 X5 Z0 I2.5 K0"
                                         << "Arc under the mirror G51 Z-1 X1: the mirrored arc would turn against its "
                                            "G3; mirror the arc in the program instead";
        QTest::newRow("XZ arc under uneven factors") << QStringList{"G1 X0 Z0 F100", "G51 X2 Z3", "G18"}
                                                     << "G2 X5 Z0 I2.5 K0"
                                                     << "Arc under the uneven G51 factors Z3 X2" + ellipse;
        QTest::newRow("turn with no work system") << QStringList{"G0 X10"} << "G68 X0 Y0 R90"
                                                  << "G68 turns a work coordinate system: select one first (G54 to "
                                                     "G59, G154)";
        QTest::newRow("inverse time F of a line before")
            << QStringList{"G1 X1 F100", "G93 G1 X10 F2"} << "G1 X20"
            << "Feed move under G93 without F: inverse time needs an F on every feed move";
        // The geometry is sound: from X10 the centre lies at X11 and the end at X12, 1 away on
        // both sides. The missing F is therefore the sole reason for the refusal.
        QTest::newRow("inverse time arc without F")
            << QStringList{"G1 X1 F100", "G93 G1 X10 F2"} << "G3 X12 Y0 I1 J0"
            << "Feed move under G93 without F: inverse time needs an F on every feed move";
        // F2 under G93 meant a time and not a speed. Kept after G94 it would become 2 units per
        // minute, so the first feed move has to bring its own F. The next two rows check the same
        // on the G94 line itself and inside a drill cycle.
        QTest::newRow("inverse time F after G94")
            << QStringList{"G1 X1 F100", "G93 G1 X10 F2", "G94"} << "G1 X30"
            << "Feed move without F after G93: F2 was an inverse time, not a feed";
        QTest::newRow("inverse time F on the G94 line")
            << QStringList{"G1 X1 F100", "G93 G1 X10 F2"} << "G94 G1 X30"
            << "Feed move without F after G93: F2 was an inverse time, not a feed";
        QTest::newRow("inverse time F in a cycle")
            << QStringList{"G0 Z20", "G93 G1 X1 F2", "G94"} << "G99 G81 X6 Z-1 R2"
            << "Feed move without F after G93: F2 was an inverse time, not a feed";
        QTest::newRow("absolute centre without J") << QStringList{"G1 X0 Y0 F100"} << "G90.1 G2 X10 Y0 I5"
                                                   << "Arc under G90.1 without J: the centre needs both I and J";
        QTest::newRow("absolute centre without I") << QStringList{"G1 X0 Z0 F100", "G18 G90.1"} << "G3 X10 Z0 K0"
                                                   << "Arc under G90.1 without I: the centre needs both I and K";
        // The table does hold a length for tool 2, but T2 M6 does not select it. Guessing the
        // length from the tool in the spindle is ruled out; H has to name it.
        QTest::newRow("length offset without H") << QStringList{"T2 M6"} << "G43 G0 Z5"
                                                 << "G43 without H: no tool length is selected";
        QTest::newRow("length subtracted without H") << QStringList{"T2 M6"} << "G44 Z5"
                                                     << "G44 without H: no tool length is selected";
        // Points 50 apart need a radius of at least 25 to lie on one circle, and R10 is too short.
        QTest::newRow("R shorter than half the distance")
            << QStringList{"G1 X0 Y0 F100"} << "G2 X50 Y0 R10"
            << "Arc radius R10 is shorter than half the distance from its start to its end, 25";
        // The message counts in programmed units: 20 / 2 is 10, set against the programmed 4. In
        // scaled units it would be 20 against 8, numbers the author of the program never wrote.
        QTest::newRow("R shorter, scaled") << QStringList{"G1 X0 Y0 F100", "G51 X2 Y2"} << "G3 X20 Y0 R-4"
                                           << "Arc radius R-4 is shorter than half the distance from its start to its "
                                              "end, 10";
        QTest::newRow("G93 on a later hole")
            << QStringList{"G0 Z20", "G99 G81 X6 Y6 Z-10 R2 F100"} << "G93 X8 F2"
            << "Drill cycle G81 under G93: a cycle feeds per minute, not in inverse time (G94)";
        // The start is 10 away from the centre and the end is 0 away. The full circle of radius 0
        // in the other table is the case where both are 0.
        QTest::newRow("centre on the arc's end") << QStringList{"G1 X0 Y0 F100"} << "G2 X10 Y0 I10 J0"
                                                 << "Arc centre I10 J0 lies on the arc's end point: its radius is 0";
    }
    void refusedUnderTheModesInForce()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, line);
        QFETCH(QString, error);
        Interpreter code;
        // Both tools have a diameter and a length, so that D2, G43 and the like are not refused
        // for a missing table entry before the rule under test is reached.
        code.setTool(1, {{"D", 6.0}, {"H", 25.5}});
        code.setTool(2, {{"D", 4.0}, {"H", 30.0}});
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, before, list), QString());
        const ZqGCodeData state = code.getData();
        const QVector<ZqElementTraj> made = list;
        QCOMPARE(ZqGProgram::translate(line, list, &code, before.size(), false), error);
        QCOMPARE(list.size(), made.size());
        // The size alone is not enough. With a corner open, a line may shorten the move before it,
        // so the ends of the elements made earlier have to be unchanged as well.
        for (int i = 0; i < made.size(); ++i)
            QCOMPARE(list[i].getEndPoint(), made[i].getEndPoint());
        QCOMPARE(lineState(code.getData()), lineState(state));
        QCOMPARE(code.state().curGPoint, state->curGPoint);
    }

    // A tool change waits for the moves before it, and the move that closes
    // an open compensated corner is worked out before the moves before it
    // go: the change is refused there, on a mill (M6) as on a lathe (T
    // with its offset). Before the first compensated move and after G40 it
    // is taken.
    void toolChangeAtAnOpenCorner_data()
    {
        // The type goes into typeCode, 0 for the mill rows and 1 for the lathe rows. An empty
        // error marks a row whose tool change must be accepted.
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        const QString open = " with the corner of the last move still open: the tool change would come before the "
                             "move that closes the corner; switch it off first (G40)";
        const QStringList mill{"G0 X-10 Y0", "G41 D1 G1 X0 Y0 F100", "X20"};
        QTest::newRow("M6 at the corner") << 0 << mill << "T2 M6" << "M6 under cutter compensation G41" + open;
        // The corner is opened by the move on the same line, before its M6 takes effect. Looking
        // at the state before the line would not be enough to refuse it.
        QTest::newRow("M6 after the move that opens it")
            << 0 << mill << "G1 Y10 M6" << "M6 under cutter compensation G41" + open;
        QTest::newRow("M6 on the right") << 0 << QStringList{"G0 X-10 Y0", "G42 D1 G1 X0 Y0 F100"} << "M06"
                                         << "M6 under cutter compensation G42" + open;
        // G40 on the same line ends the compensation before the tool change, so nothing is left
        // open.
        QTest::newRow("M6 with G40") << 0 << mill << "G40 M6" << QString();
        // Compensation is switched on but no compensated move has been made, so there is no corner
        // that a later move would have to close.
        QTest::newRow("M6 before the first compensated move") << 0 << QStringList{"G0 X-10 Y0", "G41 D1"} << "M6"
                                                              << QString();
        // On the lathe a four-digit T holds tool and offset: T0102 is tool 1 with offset 2. That
        // row changes just the offset and is refused too, because the offset alone already shifts
        // the tool.
        const QStringList lathe{"G18", "T0101", "G0 X-10 Z0", "G41 D1 G1 X0 Z0 F100", "G1 Z-20"};
        QTest::newRow("lathe tool at the corner") << 1 << lathe << "T0202" << "T2 (offset 2) under cutter compensation G41" + open;
        QTest::newRow("lathe offset at the corner") << 1 << lathe << "T0102" << "T1 (offset 2) under cutter compensation G41" + open;
        QTest::newRow("lathe tool after G40") << 1 << lathe + QStringList{"G40"} << "T0202" << QString();
    }
    void toolChangeAtAnOpenCorner()
    {
        QFETCH(int, type);
        QFETCH(QStringList, before);
        QFETCH(QString, line);
        QFETCH(QString, error);
        Interpreter code;
        code.state().typeCode = type;
        code.setTool(1, {{"D", 6.0}});
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, before, list), QString());
        const ZqGCodeData state = code.getData();
        const int made = list.size();
        QCOMPARE(ZqGProgram::translate(line, list, &code, before.size(), false), error);
        // A refused change must leave the list and state alone. An accepted one must add at least
        // one element, which rules out a line that passes without error and does nothing.
        if (!error.isEmpty()) {
            QCOMPARE(list.size(), made);
            QCOMPARE(lineState(code.getData()), lineState(state));
        } else {
            QVERIFY(list.size() > made);
        }
    }

    // What does not move stands where the tool stands: at an open
    // compensated corner, the end of the compensated move before it (X30
    // Y13 for the 6 mm tool), where the tool waits while the corner's arc
    // (a right turn under G41) is still to come; not the programmed X30 Y10,
    // one tool radius off. Each element of the two lines that is no move.
    void nonMovesStandAtAnOpenCorner_data()
    {
        // Each row has a line without a move in the plane and the line that closes the corner
        // after it. The lines become numbers 3 and 4 of the program, after three that lead to the
        // open corner.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("next");
        QTest::newRow("dwell") << "G4 P100" << "G1 Y0";
        QTest::newRow("M-code") << "M8" << "G1 Y0";
        QTest::newRow("new speed") << "S500" << "G1 Y0";
        QTest::newRow("output task") << "M62 P1" << "G1 Y0";
        QTest::newRow("spindle") << "M3" << "G1 Y0";
        QTest::newRow("tool word") << "T2" << "G1 Y0";
        // The script stands on the line that closes the corner and not on one between. It has to
        // wait at X30 Y13 as well, before the arc round the corner; Z5 on the line before does not
        // close the corner.
        QTest::newRow("spindle on the closing line") << "G0 Z5" << "G1 Y0 M3";
    }
    void nonMovesStandAtAnOpenCorner()
    {
        QFETCH(QString, line);
        QFETCH(QString, next);
        Interpreter code;
        code.setTool(1, {{"D", 6.0}});
        QVector<ZqElementTraj> list;
        // The contour runs along +X at Y10. G41 keeps the 3 mm radius to the left, which is +Y,
        // and so the tool stops at Y13 until the turn is known.
        const QStringList lines{"G0 X0 Y0", "G41 D1 G1 X20 Y10 F100", "G1 X30", line, next};
        QCOMPARE(run(code, lines, list), QString());
        int count = 0;
        for (const ZqElementTraj &e : qAsConst(list)) {
            // Skips the lines that lead to the corner and the moves themselves, leaving scripts,
            // delays, output tasks and place holders.
            if (e.index < 3 || e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeArc)
                continue;
            ++count;
            // The expected point borrows the element's own Z, so that the check covers X and Y
            // alone and holds for the row that rises to Z5.
            QVERIFY2((e.point - P(30, 13, e.point.z)).getR() < 1e-9, qPrintable(e.sourceText + ": " + coords(e.point)));
        }
        // Without this the test would pass if the lines made no such element and the loop had
        // checked nothing.
        QVERIFY(count > 0);
    }

    // Lines that move where their words say: a later hole's depth, R and Q;
    // a compensated corner behind moves along Z; a G28 after G40; the G51
    // line and an R arc under it; the move after G69. Each element of the
    // lines from `from` on (see path()).
    void linesMoveWhereTheySay_data()
    {
        // `from` is the number of a line in the row, counted from 0, and the expected text covers
        // that line and those after it. Tool 1 has radius 3 and length 10 here, and system 1 lies
        // at the origin.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("elements");
        const QStringList cycle{"G0 Z20", "G99 G81 X6 Y6 Z-10 R2 F100"};
        // A hole makes four moves: across to the hole, to the R plane, down to the bottom and back
        // up. Under G99 the first two end at the same point because the tool already travels at
        // the height of R.
        QTest::newRow("later hole's depth") << cycle + QStringList{"X8 Z-1"} << 2
                                            << "L8,6,2 L8,6,2 L8,6,-1 L8,6,2";
        QTest::newRow("later depth holds on") << cycle + QStringList{"X8 Z-1", "X9"} << 3
                                              << "L9,6,2 L9,6,2 L9,6,-1 L9,6,2";
        // The new R5 is above the height 2 where the tool stands. It rises over the old hole first
        // and crosses after that, so that it does not travel lower than the R plane in force.
        QTest::newRow("later hole's R, risen to first") << cycle + QStringList{"X10 R5"} << 2
                                                        << "L6,6,5 L10,6,5 L10,6,5 L10,6,-10 L10,6,5";
        QTest::newRow("depth alone drills again") << cycle + QStringList{"Z-4"} << 2 << "L6,6,2 L6,6,2 L6,6,-4 L6,6,2";
        QTest::newRow("cycle named again with a depth") << cycle + QStringList{"G81 Z-4"} << 2
                                                        << "L6,6,2 L6,6,2 L6,6,-4 L6,6,2";
        // From R2 to Z-8 is 10, so the new Q10 drills the hole in one peck where the Q5 before it
        // took two.
        QTest::newRow("later hole's peck depth") << QStringList{"G0 Z20", "G99 G83 X1 Z-8 R2 Q5 F100", "X2 Q10"} << 2
                                                 << "L2,0,2 L2,0,2 L2,0,-8 L2,0,2";
        QTest::newRow("cycle started below R") << QStringList{"G0 Z0", "G99 G81 X10 Z-5 R2 F100"} << 1
                                               << "L0,0,2 L10,0,2 L10,0,2 L10,0,-5 L10,0,2";
        // Ends with an open corner at X30 Y10. The rows that use it turn left there, into the
        // inside of the corner, so the line along Y13 is cut back from X30 to X27, 3 before the
        // programmed wall.
        const QStringList corner{"G0 X0 Y0", "G41 D1 G1 X20 Y10 F100", "G1 X30"};
        QTest::newRow("rapid along Z at a concave corner") << corner + QStringList{"G0 Z6", "G1 Y20", "X10"} << 2
                                                           << "A20,13,0@20,10,0 L27,13,0 L27,13,6 L27,17,6 L10,17,6";
        QTest::newRow("feed along Z") << corner + QStringList{"G1 Z6", "G1 Y20", "X10"} << 2
                                      << "A20,13,0@20,10,0 L27,13,0 L27,13,6 L27,17,6 L10,17,6";
        QTest::newRow("X and Y as they stand") << corner + QStringList{"G0 X30 Y10 Z6", "G1 Y20", "X10"} << 2
                                               << "A20,13,0@20,10,0 L27,13,0 L27,13,6 L27,17,6 L10,17,6";
        QTest::newRow("two moves along Z") << corner + QStringList{"G0 Z6", "G1 Z2", "G1 Y20", "X10"} << 2
                                           << "A20,13,0@20,10,0 L27,13,0 L27,13,6 L27,13,2 L27,17,2 L10,17,2";
        // Radius 10 less the tool's 3 leaves an arc of radius 7 about X20 Y10. The line at Y13
        // meets it 3 above the centre, at 20 plus the root of 49-9, which is 26.3246. The cut is
        // made there and the rise to Z6 happens at that point.
        QTest::newRow("arc after a move along Z")
            << corner + QStringList{"G0 Z6", "G3 X20 Y20 I-10 J0"} << 2
            << "A20,13,0@20,10,0 L26.3246,13,0 L26.3246,13,6 A20,17,6@20,10,6";
        QTest::newRow("arc before a move along Z")
            << QStringList{"G0 X0 Y0", "G41 D1 G1 X20 Y0 F100", "G3 X30 Y10 I0 J10", "G0 Z6", "G1 X10"} << 2
            << "A26.3246,7,0@20,10,0 L26.3246,7,6 L10,7,6";
        // The second G54 names the system that is already in force, so nothing changes under
        // compensation. A different system at this point is refused, as the rows for G55 show.
        QTest::newRow("the work system in force under compensation")
            << QStringList{"G54 G0 X0 Y0", "G41 D1 G1 X20 Y10 F100", "G1 X30", "G54 G1 Y20", "X10"} << 2
            << "A20,13,0@20,10,0 L27,13,0 L27,17,0 L10,17,0";
        // The line that does not move stands where the tool stands: at the corner.
        QTest::newRow("a stored value under compensation") << corner + QStringList{"G59 V2 F7", "G1 Y20", "X10"} << 2
                                                           << "A20,13,0@20,10,0 L27,13,0 E27,13,0 L27,17,0 L10,17,0";
        // After G40 the programmed point is X20 Y0, one radius away from the tool at Y3. G28 goes
        // through that programmed point at Z5 and then takes Z to its reference position, which is
        // 0 unless it is set.
        QTest::newRow("return to reference after G40")
            << QStringList{"G0 X-10 Y0", "G41 D1 G1 X0 Y0 F100", "X20", "G40", "G28 Z5", "G1 X30"} << 4
            << "L20,0,5 L20,0,0 L30,0,0";
        // The rise to R2 happens at Y3, where the compensated tool really stands, and the way
        // across to the hole starts there. G80 alone makes no move and leaves a place holder.
        QTest::newRow("drill cycle after G40")
            << QStringList{"G0 X-10 Y0", "G41 D1 G1 X0 Y0 F100", "X20", "G40", "G99 G81 X30 Y0 Z-5 R2", "G80", "G1 X40"}
            << 4 << "L20,3,2 L30,0,2 L30,0,2 L30,0,-5 L30,0,2 E30,0,2 L40,0,2";
        QTest::newRow("scale line moves nothing") << QStringList{"G0 X1 Y1", "G51 X2 Y2"} << 1 << "E1,1,0";
        // Read as polar words, X1 Y90 would mean radius 1 at 90 degrees and put the programmed
        // point at X0 Y1. The last move ending at Y0 shows that the factors left the position
        // alone.
        QTest::newRow("scale factors under G16 are no polar words")
            << QStringList{"G1 X0 Y0 F100", "G16", "G51 X1 Y90", "G15", "G1 X10"} << 4 << "L10,0,0";
        // The end doubles to X20 and the radius to 200. The centre lies halfway at X10 and below
        // by the root of 200 squared less 10 squared, 199.75; a centre worked out with the
        // unscaled 100 would be elsewhere.
        QTest::newRow("R arc scaled") << QStringList{"G1 X0 Y0 F100", "G51 X2 Y2", "G2 X10 Y0 R100"} << 2
                                      << "A20,0,0@10,-199.75,0";
        // The length of 10 holds the tool at Z10 for the programmed Z0. G92 Z0 keeps that link, so
        // Z-1 goes to 9. With G44 the length is subtracted, the tool stands at -10 and the same
        // line goes to -11.
        QTest::newRow("G92 under G43") << QStringList{"G43 H1 G0 Z0", "G92 Z0", "G1 Z-1 F100"} << 2 << "L0,0,9";
        QTest::newRow("G92 under G44") << QStringList{"G44 H1 G0 Z0", "G92 Z0", "G1 Z-1 F100"} << 2 << "L0,0,-11";
        // The tool stands at Z10 and is told that this is Z2. X alone leaves it there, and Z0 is
        // then 2 lower, at 8.
        QTest::newRow("G92 under G43, X alone after it")
            << QStringList{"G43 H1 G0 Z0", "G92 Z2", "G1 X5 F100", "Z0"} << 2 << "L5,0,10 L5,0,8";
        // The turn by 90 degrees takes X10 Y0 to X0 Y10. After G69 the line names X alone, so Y
        // has to stay at the 10 where the tool stands and not go back to the programmed 0.
        QTest::newRow("move after G69 starts where the tool is")
            << QStringList{"G0 X10 Y0", "G54 G68 X0 Y0 R90", "G1 X10 Y0 F100", "G69", "G1 X20"} << 3
            << "E0,10,0 L20,10,0";
    }
    void linesMoveWhereTheySay()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, from);
        QFETCH(QString, elements);
        Interpreter code;
        code.setTool(1, {{"D", 6.0}, {"H", 10.0}});
        code.setOffsetSC(1, P(0, 0));
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, lines, list), QString());
        QCOMPARE(path(list, from), elements);
    }

    // The turning type's diameter mode: every X under G7 is a diameter, that
    // of G92 and G52 too, and a point held as a radius stays one through a
    // change of work system.
    void latheDiameterMode_data()
    {
        // System 1 is shifted by X10 and system 2 by X5, both as radii. The expected X values are
        // radii as well, since elements hold where the tool goes and not the programmed diameter.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("elements");
        // X20 as a diameter is radius 10, so the tool at X0 is told it stands at 10 and the zero
        // moves to -10. X10 is radius 5, and -10+5 gives -5. Under G8 further down nothing is
        // halved: -20+10 is -10.
        QTest::newRow("G92 X as a diameter") << QStringList{"G18 G7 G92 X20", "G1 X10 F100"} << 1 << "L-5,0,0";
        QTest::newRow("G52 X as a diameter") << QStringList{"G18 G7 G52 X20", "G1 X10 F100"} << 1 << "L15,0,0";
        // No system is selected on the first line, so the tool goes to radius 10. G55 must then
        // take over that radius as it is; halving it a second time would pull X in when only Z was
        // asked for.
        QTest::newRow("change of system") << QStringList{"G7 G1 X20 F100", "G55 G1 Z4"} << 1 << "L10,0,4";
        QTest::newRow("change of system with offsets")
            << QStringList{"G54 G7 G1 X20 F100", "G55 G1 Z4"} << 1 << "L20,0,4";
        QTest::newRow("radius mode G8") << QStringList{"G18 G8 G92 X20", "G1 X10 F100"} << 1 << "L-10,0,0";
        // Machine coordinates are taken as they stand, so X120 goes to 120 although G7 is on.
        QTest::newRow("G53 X is no diameter") << QStringList{"G18 G7 G53 G0 X120"} << 0 << "L120,0,0";
    }
    void latheDiameterMode()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, from);
        QFETCH(QString, elements);
        Interpreter code;
        code.state().typeCode = 1;
        code.setOffsetSC(1, P(10, 0));
        code.setOffsetSC(2, P(5, 0));
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, lines, list), QString());
        QCOMPARE(path(list, from), elements);
    }

    // An arc by R in the XZ plane: on the lathe X is a diameter under G7 and
    // a radius under G8, R and I always radii; a positive R takes the short way
    // round, a negative R the long one. The start is where the line before
    // left the tool (X17 Z-25 as a radius).
    void arcByRadiusInTheXZPlane_data()
    {
        // The start X17 Z-25 and the end X22 Z-30 are 5 apart in both axes, so circles of radius 5
        // through them have their centre at X17 Z-30 or X22 Z-25, called `below` and `beside`. The
        // direction together with the sign of R decides which one is right.
        QTest::addColumn<int>("typeCode");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("ccw");
        QTest::addColumn<ZqGPoint>("center");
        QTest::addColumn<ZqGPoint>("end");
        const int lathe = 1;
        const QStringList diameter = onTheDiameter();
        const QStringList radius = onTheRadius();
        const ZqGPoint end = P(22, 0, -30);
        const ZqGPoint below = P(17, 0, -30);
        const ZqGPoint beside = P(22, 0, -25);
        QTest::newRow("G3 R5 on the diameter, a quarter")
            << lathe << diameter + QStringList{"G3 X44 Z-30 R5"} << true << below << end;
        QTest::newRow("the same arc by its centre")
            << lathe << diameter + QStringList{"G3 X44 Z-30 I0 K-5"} << true << below << end;
        QTest::newRow("I a radius on the diameter")
            << lathe << diameter + QStringList{"G2 X44 Z-30 I5 K0"} << false << beside << end;
        QTest::newRow("G2 R5 on the diameter, a quarter")
            << lathe << diameter + QStringList{"G2 X44 Z-30 R5"} << false << beside << end;
        // Same direction and size of R as the first row. The minus sign asks for the long way
        // round, and that moves the centre from `below` to `beside`.
        QTest::newRow("G3 R-5 on the diameter, three quarters")
            << lathe << diameter + QStringList{"G3 X44 Z-30 R-5"} << true << beside << end;
        QTest::newRow("G2 R-5 on the diameter, three quarters")
            << lathe << diameter + QStringList{"G2 X44 Z-30 R-5"} << false << below << end;
        // X10 under G91 is an increase in diameter and adds 5 to the radius: 17+5 is 22, the same
        // end as X44 gives.
        QTest::newRow("incremental X on the diameter")
            << lathe << diameter + QStringList{"G91 G3 X10 Z-5 R5"} << true << below << end;
        QTest::newRow("G3 R5 on the radius") << lathe << radius + QStringList{"G3 X22 Z-30 R5"} << true << below << end;
        QTest::newRow("G2 R-5 on the radius")
            << lathe << radius + QStringList{"G2 X22 Z-30 R-5"} << false << below << end;
        QTest::newRow("G18 on the mill")
            << 0 << QStringList{"G18 G90", "G0 X17 Z-25", "G3 X22 Z-30 R5 F120"} << true << below << end;
    }
    void arcByRadiusInTheXZPlane()
    {
        QFETCH(int, typeCode);
        QFETCH(QStringList, lines);
        QFETCH(bool, ccw);
        QFETCH(ZqGPoint, center);
        QFETCH(ZqGPoint, end);
        Interpreter code;
        code.state().typeCode = typeCode;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, lines, list), QString());
        const ZqElementTraj &arc = list.last();
        QCOMPARE(arc.type, ZqElementTraj::typeArc);
        QCOMPARE(arc.plane, 18);
        QCOMPARE(arc.ccw, ccw);
        // Points are compared as rounded text because the centre comes out of a square root and
        // need not be exact to the last bit.
        QCOMPARE(coords(arc.startPoint), coords(P(17, 0, -25)));
        QCOMPARE(coords(arc.centerPoint), coords(center));
        QCOMPARE(coords(arc.endPoint), coords(end));
    }

    // The end compared with the start is the point the tool goes to: a
    // diameter is halved before it.
    void fullCircleByRadiusRefusedOnTheLathe_data()
    {
        // X34 as a diameter is the radius 17 the tool already stands at. Comparing the programmed
        // 34 with 17 before halving would miss that the end is the start.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("error");
        const QString full = " ends at its start point: an R arc cannot be a full circle; give its centre with I, J, K";
        QTest::newRow("on the diameter") << onTheDiameter() + QStringList{"G3 X34 Z-25 R5"} << "Arc with R5" + full;
        QTest::newRow("on the radius") << onTheRadius() + QStringList{"G2 X17 Z-25 R-5"} << "Arc with R-5" + full;
    }
    void fullCircleByRadiusRefusedOnTheLathe()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, error);
        Interpreter code;
        code.state().typeCode = 1;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, lines, list), error);
    }

    // G41/G42 right after a change of the programmed frame (G52, G92 and
    // its family, another work system, a turn of it): the entry starts where
    // the tool stands, read in the new frame, and so ends where the same path
    // written without the change ends. Each element from the entry on.
    void entryAfterAChangeOfFrame_data()
    {
        // `lines` has the change of frame and `plain` the same path without one; both have to give
        // `elements`. The tables of FramesInterpreter are chosen so that the two programs reach
        // the same machine points.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("plain");
        QTest::addColumn<QString>("elements");
        const QStringList entry{"G41 D1 G1 X10 Y0 F100", "G1 X10 Y-10"};
        const QStringList plain{"G0 X0 Y0", "G41 D1 G1 X10 Y-50 F100", "G1 X10 Y-60"};
        // The entry runs from X0 Y0 to X10 Y-50, and the tool ends 3 to its left, at 10+2.9417 and
        // -50+0.5883. The arc swings round the corner to X13, the left side of the way down. An
        // entry read from a wrong start would have another slope and so another end.
        const QString path = "L12.9417,-49.4117,0 A13,-50,0@10,-50,0 L13,-60,0";
        QTest::newRow("G52") << QStringList{"G0 X0 Y0", "G52 Y-50"} + entry << plain << path;
        QTest::newRow("G92") << QStringList{"G0 X0 Y0", "G92 Y50"} + entry << plain << path;
        // With the tool at the origin called Y50, the G0 to X0 Y50 does not move it. Clearing the
        // offset returns to plain coordinates, which is why the entry names Y-50 here and not Y0.
        QTest::newRow("G92.1") << QStringList{"G92 X0 Y50", "G0 X0 Y50", "G92.1", "G41 D1 G1 X10 Y-50 F100",
                                              "G1 X10 Y-60"}
                               << plain << path;
        QTest::newRow("G92.2") << QStringList{"G92 X0 Y50", "G0 X0 Y50", "G92.2", "G41 D1 G1 X10 Y-50 F100",
                                              "G1 X10 Y-60"}
                               << plain << path;
        QTest::newRow("G92.3") << QStringList{"G92 X0 Y50", "G92.2", "G0 X0 Y0", "G92.3"} + entry << plain << path;
        // System 2 lies at X7 Y-50, so X3 Y0 in it is machine X10 Y-50.
        QTest::newRow("another work system")
            << QStringList{"G54 G0 X0 Y0", "G55", "G41 D1 G1 X3 Y0 F100", "G1 X3 Y-10"} << plain << path;
        QTest::newRow("another work system on the entry line")
            << QStringList{"G54 G0 X0 Y0", "G55 G41 D1 G1 X3 Y0 F100", "G1 X3 Y-10"} << plain << path;
        QTest::newRow("G154") << QStringList{"G54 G0 X0 Y0", "G154 P2"} + entry << plain << path;
        QTest::newRow("G54.1") << QStringList{"G54 G0 X0 Y0", "G54.1 P3", "G41 D1 G1 X-10 Y-55 F100", "G1 X-10 Y-65"}
                               << plain << path;
        // The expected end is an inside corner: the entry is cut at Z-4.57376, where its offset
        // line crosses X10, the programmed X13 less the radius of 3. In this plane the side of G41
        // is reckoned between Z and X.
        QTest::newRow("G52 in the XZ plane")
            << QStringList{"G18 G0 X0 Z0", "G52 X3 Z-2", "G41 D1 G1 X10 Z0 F100", "G1 X10 Z-10"}
            << QStringList{"G18 G0 X0 Z0", "G41 D1 G1 X13 Z-2 F100", "G1 X13 Z-12"}
            << "L10,0,-4.57376 L10,0,-12";
        QTest::newRow("a turn of the system")
            << QStringList{"G54 G0 X10 Y0", "G68 X0 Y0 R90", "G42 D1 G1 X10 Y10 F100", "G1 X0 Y10"}
            << QStringList{"G54 G0 X10 Y0", "G42 D1 G1 X-10 Y10 F100", "G1 X-10 Y0"}
            << "L-8.65836,12.6833,0 A-13,10,0@-10,10,0 L-13,0,0";
    }
    void entryAfterAChangeOfFrame()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, plain);
        QFETCH(QString, elements);
        // Returns the error text in place of the elements when a line fails, so that a failed
        // comparison shows why.
        const auto elementsFromTheEntry = [](const QStringList &program) {
            FramesInterpreter code;
            QVector<ZqElementTraj> list;
            const QString error = run(code, program, list);
            int entry = 0;
            // The entry is recognised by D1 with a blank on both sides, and the number of its line
            // is where the output starts. A row has to contain such a line in both of its
            // programs, because the search has no other end.
            while (!program[entry].contains(QLatin1String(" D1 ")))
                ++entry;
            return error.isEmpty() ? path(list, entry) : error;
        };
        // The program without a change of frame is checked first. If it fails, the expected text
        // or the compensation itself is off, and not the handling of the new frame.
        QCOMPARE(elementsFromTheEntry(plain), elements);
        QCOMPARE(elementsFromTheEntry(lines), elements);
    }

    // The move after G40 starts where the compensated tool stands, also when
    // the frame changes before it: in the new frame, the same place (X20 Y3).
    void exitAfterAChangeOfFrame_data()
    {
        // The expected text shows the end alone, without a start in front, and that is a check in
        // itself: path() would name the start if the move did not join on at X20 Y3.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("elements");
        const QStringList left{"G0 X-10 Y0", "G41 D1 G1 X0 Y0 F100", "X20"};
        QTest::newRow("G52") << left + QStringList{"G40", "G52 X5", "G1 X30 Y0"} << "L35,0,0";
        QTest::newRow("G52 on the G40 line") << left + QStringList{"G40 G52 X5", "G1 X30 Y0"} << "L35,0,0";
        // The tool's X20 is told to be 0, so X30 ends 30 further on, at 50. G52 in the rows above
        // adds its 5 to the programmed 30 and ends at 35.
        QTest::newRow("G92") << left + QStringList{"G40", "G92 X0", "G1 X30 Y0"} << "L50,0,0";
        // The G92 X10 before the contour puts its end at X10 Y3; G92.1 and
        // G92.2 take the offset away, and the tool stays there.
        QTest::newRow("G92.1") << QStringList{"G92 X10"} + left + QStringList{"G40", "G92.1", "G1 X30 Y0"}
                               << "L30,0,0";
        QTest::newRow("G92.2") << QStringList{"G92 X10"} + left + QStringList{"G40", "G92.2", "G1 X30 Y0"}
                               << "L30,0,0";
        QTest::newRow("another work system") << left + QStringList{"G40", "G55", "G1 X30 Y0"} << "L37,-50,0";
        QTest::newRow("G154") << left + QStringList{"G40", "G154 P2", "G1 X30 Y0"} << "L30,-50,0";
        QTest::newRow("G54.1") << left + QStringList{"G40", "G54.1 P3", "G1 X30 Y0"} << "L50,5,0";
        QTest::newRow("a turn of the system") << left + QStringList{"G40", "G68 X0 Y0 R90", "G1 X30 Y0"} << "L0,30,0";
    }
    void exitAfterAChangeOfFrame()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, elements);
        FramesInterpreter code;
        QVector<ZqElementTraj> list;
        // G54 is put in front so that there is a system for G55 and G68 to change from. It takes
        // number 0, and so the last line of the row has the number lines.size().
        QCOMPARE(run(code, QStringList{"G54"} + lines, list), QString());
        QCOMPARE(path(list, lines.size()), elements);
    }

    // The machine read where the tool stands (after a jog, at a start): the
    // move after G40 starts there, not where the compensated move left it.
    void exitStartsWhereTheMachineStands()
    {
        Interpreter code;
        code.setTool(1, {{"D", 6.0}});
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, {"G0 X-10 Y0", "G41 D1 G1 X0 Y0 F100", "X20", "G40"}, list), QString());
        // Stands in for a jog: the position is written straight into the state, and
        // placeToolAtCurPoint() then makes it the place the tool starts from. The text expected
        // below names X50 Y50 as the start, since the compensated move had ended elsewhere.
        code.state().curGPoint = P(50, 50);
        code.placeToolAtCurPoint();
        QCOMPARE(ZqGProgram::translate("G1 X60", list, &code, 4, false), QString());
        QCOMPARE(path(list, 4), QString("L50,50,0>60,50,0"));
    }

    // A change of the tool's offsets between lines (the tool change's script
    // selects the new row): the next move starts where the old offsets left
    // the tool, so a move to the same programmed point still moves. An arc
    // or a compensated move from there is refused.
    void moveAfterAChangeOfToolOffsets_data()
    {
        // Row 1 holds the offsets X2 Z-1 and row 2 X-1 Z0.5, so programmed X60 Z-30 is machine 62,
        // -31 with the first and 59, -29.5 with the second. Row 3 repeats the values of row 1
        // under another number.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("elements");
        QTest::addColumn<QString>("error");
        const QStringList at{"G0 X60 Z-30"};
        QTest::newRow("same point") << at << 2 << QStringList{"G0 X60 Z-30", "G1 X40 F100"}
                                    << "L59,0,-29.5 L39,0,-29.5" << QString();
        QTest::newRow("X alone") << at << 2 << QStringList{"G1 X40 F100"} << "L39,0,-29.5" << QString();
        QTest::newRow("a line without a move between")
            << at << 2 << QStringList{"M3 S100", "G0 X60 Z-30"} << "L59,0,-29.5" << QString();
        // The row number changes but the offsets do not, so the programmed point is where the tool
        // already stands. The line must give a place holder and not a move of length 0.
        QTest::newRow("row of the same offsets") << at << 3 << QStringList{"G0 X60 Z-30"} << "E62,0,-31" << QString();
        // The way through X0 uses the new offset and ends at -1; the second leg goes to the
        // machine's reference 0, where no tool offset counts. Z takes its new offset on the way.
        QTest::newRow("return to reference") << at << 2 << QStringList{"G28 X0"} << "L-1,0,-29.5 L0,0,-29.5"
                                             << QString();
        // The axes a machine-coordinate line does not name stay where the tool stands.
        QTest::newRow("machine Z alone") << at << 2 << QStringList{"G53 G0 Z10"} << "L62,0,10" << QString();
        // The lines after it take the new tool to the programmed X60, as
        // after any other line: X 59, not the old tool's 62.
        QTest::newRow("moves along Z after machine Z")
            << at << 2 << QStringList{"G53 G0 Z10", "G1 Z0 F100", "G1 Z-5"} << "L62,0,10 L59,0,0.5 L59,0,-4.5"
            << QString();
        // A bare G53 must not use up the pending change. The line after it still moves X and Z to
        // where the new offsets put them.
        QTest::newRow("machine coordinates without a move")
            << at << 2 << QStringList{"G53", "G1 X40 F100"} << "E62,0,-31 L39,0,-29.5" << QString();
        // X was named in machine coordinates, so the tool stays at X70 on the next line, unlike
        // the row above where X was left unnamed. Z0 is programmed and gets the new offset of 0.5.
        QTest::newRow("machine X and Z") << at << 2 << QStringList{"G53 G0 X70 Z10", "G1 Z0 F100"}
                                         << "L70,0,10 L70,0,0.5" << QString();
        QTest::newRow("arc") << at << 2 << QStringList{"G2 X70 Y0 I5 J0 F100"} << QString()
                             << "Arc right after a change of tool offsets: the tool stands where the old offsets "
                                "put it; bring it into place with a straight move first";
        QTest::newRow("compensated move") << at << 2 << QStringList{"G41 D2 G1 X70 Y5 F100"} << QString()
                                          << "Compensated move right after a change of tool offsets: the tool stands "
                                             "where the old offsets put it; bring it into place with a straight move "
                                             "first";
    }
    void moveAfterAChangeOfToolOffsets()
    {
        QFETCH(QStringList, before);
        QFETCH(int, row);
        QFETCH(QStringList, after);
        QFETCH(QString, elements);
        QFETCH(QString, error);
        Interpreter code;
        code.setTool(1, {{"Xo", 2.0}, {"Zo", -1.0}});
        code.setTool(2, {{"Xo", -1.0}, {"Zo", 0.5}, {"D", 4.0}});
        code.setTool(3, {{"Xo", 2.0}, {"Zo", -1.0}});
        // Row 1 is in force and the tool is placed with it before any line is read. The change of
        // row further down is then the one the test is about.
        code.setOffsetTool(1);
        code.placeToolAtCurPoint();
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, before, list), QString());
        // Confirms the starting point, 60+2 and -30-1, before the offsets change. A failure here
        // is not a fault of the change under test.
        QCOMPARE(path(list, 0), QString("L62,0,-31"));
        code.setOffsetTool(row);
        const int size = list.size();
        QString refused;
        // Stops at the first refusal and goes on numbering after the lines in `before`, so that
        // path() can pick out the elements made after the change.
        for (int i = 0; i < after.size() && refused.isEmpty(); ++i)
            refused = ZqGProgram::translate(after[i], list, &code, before.size() + i, false);
        QCOMPARE(refused, error);
        if (error.isEmpty())
            QCOMPARE(path(list, before.size()), elements);
        else
            QCOMPARE(list.size(), size);
    }

    // A line that changes the programmed point without moving (G92, G52, a
    // change of system) between the move that placed the tool and a change
    // of its offsets: the next move still starts where the tool stands, 12
    // (X10 with the first tool's X offset of 2), Z-1.
    void frameChangeBeforeAChangeOfToolOffsets_data()
    {
        // The offsets are those of the test above: tool 1 has X2 Z-1, tool 2 has X-1 Z0.5 and a
        // length of 30. The last line is X5 in every row.
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("elements");
        // G92 X0 at machine 12 with an offset of 2 puts the zero at 10, and 10+5-1 gives 14. For
        // G52 it is -10+5-1, which is -6, and for G55 with its shift of 5 it is 5+5-1, which is 9.
        QTest::newRow("G92, offset row") << "G92 X0" << "T2 P2" << "L14,0,0.5";
        QTest::newRow("G52, offset row") << "G52 X-10" << "T2 P2" << "L-6,0,0.5";
        QTest::newRow("system, offset row") << "G55" << "T2 P2" << "L9,0,0.5";
        // The length enters with the next Z word: X alone keeps the tool's Z.
        QTest::newRow("G92, length") << "G92 X0" << "G43 H2" << "L17,0,-1";
    }
    void frameChangeBeforeAChangeOfToolOffsets()
    {
        QFETCH(QString, frame);
        QFETCH(QString, change);
        QFETCH(QString, elements);
        Interpreter code;
        code.setTool(1, {{"Xo", 2.0}, {"Zo", -1.0}});
        code.setTool(2, {{"Xo", -1.0}, {"Zo", 0.5}, {"H", 30.0}});
        code.setOffsetSC(1, P(0, 0));
        code.setOffsetSC(2, P(5, 0));
        code.setOffsetTool(1);
        QVector<ZqElementTraj> list;
        // The four lines are numbered 0 to 3, so the check of the first element covers the start
        // and path() from 3 on covers the move after both changes.
        QCOMPARE(run(code, {"G54 G1 X10 F100", frame, change, "G1 X5"}, list), QString());
        QCOMPARE(path(list, 0).section(' ', 0, 0), QString("L12,0,-1"));
        QCOMPARE(path(list, 3), elements);
    }

    // Under G41 the open corner is kept from line to line, past the moves
    // along Z and past the elements a caller removes (the machine drops
    // empty ones): each line of a run along Z looks at as few elements as in
    // a run a quarter as long, and the corner after the run is the same.
    void runAlongZLooksAtFewElementsPerLine()
    {
        // Returns the largest number of elements looked at for a single line and hands back the
        // corner through the pointer. A failed line returns the largest quint64, which the limit
        // in the test then rejects.
        const auto mostLooksPerLine = [](int moves, QString *corner) {
            Interpreter code;
            code.setTool(1, {{"D", 6.0}});
            QVector<ZqElementTraj> list;
            const QStringList before{"G0 X0 Y0", "G41 D1 G1 X20 Y10 F100", "G1 X30"};
            if (!run(code, before, list).isEmpty())
                return ~quint64(0);
            quint64 most = 0;
            int index = before.size();
            // Two lines are made for each of the `moves`: an even step goes to Z0 or Z-2 in turn,
            // so that the tool really moves, and an odd one is a comment that makes an empty
            // element.
            for (int i = 0; i < 2 * moves; ++i) {
                const quint64 looked = code.cornerLooks();
                const int from = list.size();
                const QString line = i % 2 ? QStringLiteral("(pass)") : QStringLiteral("G1 Z-%1").arg(i % 4);
                if (!ZqGProgram::translate(line, list, &code, index++, false).isEmpty())
                    return ~quint64(0);
                // The interpreter is passed along because the open corner refers to elements in
                // this list. Removing some behind its back would leave it pointing at the wrong
                // places.
                ZqGProgram::removeElements(
                    list, from, [](const ZqElementTraj &e) { return e.type == ZqElementTraj::typeEmpty; }, &code);
                // Called between the two readings of the counter, so that the elements it looks at
                // are counted with those of the line.
                ZqGProgram::heldFrom(list, list.size() - 1, &code);
                most = std::max(most, code.cornerLooks() - looked);
            }
            ZqGProgram::translate("G1 Y20", list, &code, index, false);
            *corner = path(list, 2).section(' ', 0, 1);
            return most;
        };
        QString shortRun, longRun;
        const quint64 fewer = mostLooksPerLine(100, &shortRun);
        // The lower limit makes sure that the counter works at all; a counter stuck at 0 would
        // make the comparison below meaningless. The run has 200 lines, so a count that grew with
        // it would pass 100.
        QVERIFY(fewer > 0 && fewer < 100);
        QCOMPARE(mostLooksPerLine(400, &longRun), fewer);
        QCOMPARE(shortRun, QString("A20,13,0@20,10,0 L27,13,0"));
        QCOMPARE(longRun, shortRun);
    }

    // A slot as wide as the tool (10 mm): the compensated arc at its end
    // shrinks to the one point where the tool touches both walls. Wherever
    // the part lies, the corner is tangent: accepted, the arc left out, the
    // tool back along the slot's middle.
    void tangentCornerWhereverThePartLies_data()
    {
        // The part is moved by x and y. Coordinates with three decimals are mostly not exact in
        // binary, so the rounding, and with it the side on which the corner falls, depends on
        // where the part lies.
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("at the origin") << 0.0 << 0.0;
        QTest::newRow("where the corner read as too tight") << -393.369 << -60.445;
        QTest::newRow("where the arc read as running back") << -20.958 << -208.977;
        QTest::newRow("where it read as too tight again") << -152.115 << 144.063;
        QTest::newRow("where it read as running back again") << -18.121 << 411.715;
    }
    void tangentCornerWhereverThePartLies()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        Interpreter code;
        code.setTool(1, {{"D", 10.0}});
        // Writes a point of the part as X and Y words with three decimals, so that the program
        // text holds exactly what a control would be given.
        const auto at = [&](double dx, double dy) { return QString("X%1 Y%2").arg(x + dx, 0, 'f', 3).arg(y + dy, 0, 'f', 3); };
        QVector<ZqElementTraj> list;
        // The wall runs along Y0 to X20, round an arc of radius 10 about X20 Y10, and back along
        // Y10. With a tool radius of 5 both straight moves lie at Y5, and the arc of radius 5
        // meets them in the single point X20 Y5.
        QCOMPARE(run(code, {"G0 " + at(-10, 0), "G41 D1 G1 F100 " + at(0, 0), "G1 " + at(20, 0), "G3 R10 " + at(30, 10),
                            "G1 " + at(0, 10)},
                     list),
                 QString());
        QCOMPARE(list.size(), 5);
        const ZqGPoint touch = P(x + 20, y + 5);
        const auto near = [](const ZqGPoint &a, const ZqGPoint &b) { return (a - b).getR() < 1e-9; };
        QVERIFY(near(list[2].endPoint, touch));
        // The arc has no length left and becomes an empty element, so that its line keeps a place
        // in the list. The line after it has to start at the same point.
        QCOMPARE(list[3].type, ZqElementTraj::typeEmpty);
        QVERIFY(near(list[3].point, touch));
        QCOMPARE(list[4].type, ZqElementTraj::typeLine);
        QVERIFY(near(list[4].startPoint, touch));
        QVERIFY(near(list[4].endPoint, P(x, y + 5)));
    }

    // An offset the tables hold beyond the bound (a whole table handed over,
    // or two cells that add up) refuses a move that would take the tool
    // there, naming the table, the system or tool and the axis; a line that
    // chose it is refused with that error, which the line did not find in force.
    void tableOffsetBeyondTheBound_data()
    {
        QTest::addColumn<QString>("table");   // "SC" or "Tools"
        // The row goes to setData() under the number in its "index" field, so a row without that
        // field would land at 0 and would not be in force.
        QTest::addColumn<QVariantMap>("row"); // of system 1 (G54) or tool 2
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("inForce");    // before the line
        QTest::newRow("system") << "SC" << QVariantMap{{"index", 1}, {"Y", -2e9}} << "G0 X1"
                                << "Offset of G54 in the SC table: Y-2000000000 out of range (largest 1000000000)" << true;
        QTest::newRow("system, on a comment line") << "SC" << QVariantMap{{"index", 1}, {"X", 3e9}} << "(part)"
                                << "Offset of G54 in the SC table: X3000000000 out of range (largest 1000000000)" << true;
        // 9e8 is within the bound in either cell, and their sum of 1.8e9 is not. The check has to
        // look at what acts on the tool and not at single cells.
        QTest::newRow("tool offset and its wear") << "Tools" << QVariantMap{{"index", 2}, {"Xo", 9e8}, {"Xw", 9e8}}
                                << "G0 X1" << "Offset of tool T2 in the tool table: X1800000000 out of range (largest 1000000000)"
                                << true;
        // The length comes into force through the line itself. Once the line is refused it is no
        // longer selected, so asking for the error afterwards finds nothing.
        QTest::newRow("tool length chosen by the line") << "Tools" << QVariantMap{{"index", 2}, {"H", 9e8}, {"Hw", 9e8}}
                                << "G43 H2 G0 Z1" << "Length of tool H2 in the tool table: Z1800000000 out of range (largest 1000000000)"
                                << false;
    }
    void tableOffsetBeyondTheBound()
    {
        QFETCH(QString, table);
        QFETCH(QVariantMap, row);
        QFETCH(QString, line);
        QFETCH(QString, error);
        QFETCH(bool, inForce);
        Interpreter code;
        ZqData data;
        data.setData(row.value("index").toInt(), row);
        if (table == "SC")
            code.setDataSC(data);
        else
            code.setDataTools(data);
        // System 1 and tool row 2 are in force before the line in all rows. The table that a row
        // does not fill has no entry under that number.
        code.setSC(1);
        code.setOffsetTool(2);
        QVector<ZqElementTraj> list;
        QCOMPARE(ZqGProgram::translate(line, list, &code, 0, false), error);
        QVERIFY(list.isEmpty());
        // Tells an error caused by what was already in force from one the line brought along. The
        // next check hands over an error that is not about a table, which has to give an empty
        // answer.
        QCOMPARE(ZqGProgram::tableOffsetError(&code, error), inForce ? error : QString());
        QCOMPARE(ZqGProgram::tableOffsetError(&code, "Position X2000000000 out of range (largest 1000000000)"), QString());
    }

    // An arc that ends within the bound about a centre far beyond it.
    void arcCentreBeyondTheBound()
    {
        // Y5 with J-2e9 puts the centre at -1999999995, which is the number in the message. Start,
        // end and X of the centre are small, so the centre's Y is what gets the line refused.
        Interpreter code;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, {"G1 X5 Y5 F100"}, list), QString());
        QCOMPARE(ZqGProgram::translate("G2 X10 Y0 I5 J-2e9", list, &code, 1, false),
                 QString("Arc centre Y-1999999995 out of range (largest 1000000000)"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(code.state().curGPoint, P(5, 5));
    }

    // The views of the tables learn that a refused line's system and tool
    // are gone again.
    void refusedLineTellsTheTables()
    {
        Interpreter code;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, {"G54 G1 X5 Y5 F100"}, list), QString());
        // The watchers are attached after the first line, so that the signals of G54 are not among
        // those counted.
        QSignalSpy systems(&code, &ZqGCode::changedSC);
        QSignalSpy tools(&code, &ZqGCode::changedTool);
        // G57 and T7 would create row 4 in the one table and row 7 in the other. The F0 refuses
        // the line after both have been read.
        QCOMPARE(ZqGProgram::translate("G57 T7 G1 X8 F0", list, &code, 1, false), QString("No feed for the move: F0"));
        QCOMPARE(code.getSC(), 1);
        QVERIFY(!code.getDataSC().contains(4) && !code.getDataTools().contains(7));
        // The last signal has to carry -1 and not a row number. Signals sent while the line was
        // being read may come before it, which is why only the last one is looked at.
        QVERIFY(!systems.isEmpty() && systems.last().at(0).toInt() == -1);
        QVERIFY(!tools.isEmpty() && tools.last().at(0).toInt() == -1);
    }

    // The line after a refused one reads as if the refused line were not
    // there: no feed, mode, compensation, system or offset of it holds.
    void refusedLineLeavesNothingBehind_data()
    {
        // `ends` lists the end points that the line after the refused one makes. Each is chosen so
        // that a leftover would show: with G91 still on, X7 would end at 12, and with G55 still
        // on, X9 would end at 109.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("ends");
        const QStringList at5{"G1 X5 Y5 F100"};
        const QString noFeed = "No feed for the move: F0";
        QTest::newRow("feed 0") << at5 << "G1 X6 F0" << noFeed << "G1 X7" << "X 7,Y 5,Z 0";
        QTest::newRow("incremental mode") << at5 << "G91 G1 X1 F0" << noFeed << "G1 X7" << "X 7,Y 5,Z 0";
        QTest::newRow("coordinate system") << at5 << "G55 G1 X8 F0" << noFeed << "G1 X9" << "X 9,Y 5,Z 0";
        QTest::newRow("G92 offset") << at5 << "G92 X0 Y1e300" << "G52/G92 offset Y-1e+300 out of range (largest 1000000000)"
                                    << "G1 X7" << "X 7,Y 5,Z 0";
        // The refused line has a bottom of -40. The next hole must go to -2 with R3, the values of
        // the cycle before it.
        QTest::newRow("cycle bottom") << QStringList{"G0 X5 Y5 Z10", "G99 G81 X5 Z-2 R3 F100"} << "G81 X6 Z-40 L3"
                                      << "Repeat count L3 is not supported on a drill cycle" << "X7"
                                      << "X 7,Y 5,Z 3;X 7,Y 5,Z 3;X 7,Y 5,Z -2;X 7,Y 5,Z 3";
        // Compensation goes on past a refused G40: the next move stays on the offset path.
        QTest::newRow("compensation") << QStringList{"G0 X-10 Y0", "G41 D1 G1 X0 Y0 F100", "X20"}
                                      << "G40 G2 X30 Y0 I1 J0"
                                      << "Arc after G40 starts where the compensated tool stands, 2.23607 from its "
                                         "centre against 9 at its end: leave compensation with a straight move"
                                      << "Y20"
                                      << "X 18,Y 20,Z 0";
    }
    void refusedLineLeavesNothingBehind()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, refused);
        QFETCH(QString, error);
        QFETCH(QString, next);
        QFETCH(QString, ends);
        Interpreter code;
        // With a diameter of 4 the compensated tool stands at X20 Y2. From the centre X21 Y0 of
        // the refused arc that is the root of 1+4, 2.23607, while the end X30 is 9 away. The next
        // line ends at X18, so the offset of 2 still holds.
        code.setTool(1, {{"D", 4.0}});
        code.setOffsetSC(1, P(0, 0));
        code.setOffsetSC(2, P(100, 0));
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, QStringList{"G54"} + before, list), QString());
        QCOMPARE(ZqGProgram::translate(refused, list, &code, 1, false), error);
        const int from = list.size();
        QCOMPARE(run(code, {next}, list), QString());
        QStringList made;
        for (int k = from; k < list.size(); ++k)
            made << list[k].endPoint.toString(false);
        QCOMPARE(made.join(';'), ends);
    }

    // G92 on a line that selects another system makes the position read
    // its words in that system, as the same words on two lines do.
    void offsetOnTheLineThatSelectsASystem_data()
    {
        // The three rows must give one result, also with G91 on the line. The position that G92
        // sets is therefore not read as a distance.
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("G55 G92") << QStringList{"G55 G92 X0", "G1 X5"};
        QTest::newRow("G55 G91 G92") << QStringList{"G55 G91 G92 X0", "G1 X5"};
        QTest::newRow("one per line") << QStringList{"G55", "G92 X0", "G1 X5"};
    }
    void offsetOnTheLineThatSelectsASystem()
    {
        QFETCH(QStringList, lines);
        Interpreter code;
        code.setOffsetSC(1, P(0, 0));
        code.setOffsetSC(2, P(40, 0));
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, QStringList{"G54 G0 X10 Y3 F100"} + lines, list), QString());
        // X0 is where the tool stood, machine X10, whatever the system before.
        QCOMPARE(list.last().endPoint, P(15, 3));
        // The tool stands at machine X10 and system 2 begins at X40, so X0 at the tool needs an
        // offset of 10-40, which is -30. Worked out with system 1 it would have been 10.
        QCOMPARE(code.state().offsetG52.x, -30.0);
    }

    // So does G68: the turn is about the point the line names in the new
    // system, and the move after it starts where the tool stands.
    void rotationOnTheLineThatSelectsASystem()
    {
        // Collects start and end of the last move for both spellings, one line and two. The ends
        // are compared with each other and not with a fixed point, because the rule is that both
        // spellings mean the same.
        QList<QPair<ZqGPoint, ZqGPoint>> moves;
        for (const QStringList &lines : {QStringList{"G55 G68 X0 Y0 R90", "G1 X5"},
                                         QStringList{"G55", "G68 X0 Y0 R90", "G1 X5"}}) {
            Interpreter code;
            code.setOffsetSC(1, P(0, 0));
            code.setOffsetSC(2, P(40, 0));
            QVector<ZqElementTraj> list;
            QCOMPARE(run(code, QStringList{"G54 G0 X10 Y3 F100"} + lines, list), QString());
            moves << qMakePair(list.last().startPoint, list.last().endPoint);
        }
        QCOMPARE(moves[0].first, P(10, 3));
        // The turn uses sines and cosines, so a tiny difference is allowed here while the start
        // must match.
        QVERIFY((moves[0].second - moves[1].second).getR() < 1e-12);
    }

    // Each element keeps the line as written, whether the caller hands its
    // text over or keeps it.
    void elementsKeepTheLineText()
    {
        const QString line = QStringLiteral("t2 m3 g1 x1 f100");
        Interpreter code;
        QVector<ZqElementTraj> list;
        // The line is passed as a constant first and with std::move the second time. The element
        // text has to be right both ways, and the caller's own string has to be unchanged after
        // the first call.
        QCOMPARE(ZqGProgram::translate(line, list, &code, 0, true), QString());
        QString moved = QStringLiteral("g1 x2");
        QCOMPARE(ZqGProgram::translate(std::move(moved), list, &code, 1, true), QString());
        QCOMPARE(describe(list), QString("M3() L0 L0"));
        QCOMPARE(line, QStringLiteral("t2 m3 g1 x1 f100"));
        // The first two elements come from the first line and the third from the second, which is
        // why the loop stops at 2.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(list[i].sourceText, line);
        QCOMPARE(list[2].sourceText, QStringLiteral("g1 x2"));
        QCOMPARE(list[2].endPoint, P(2, 0));
    }

    // Every element a line makes carries the line, whatever made it: a
    // delay, an M-code after a drill cycle's named steps, a compensation
    // corner. Only the drill steps add their name.
    void everyElementOfTheLineKeepsItsText_data()
    {
        // The lower-case row shows that the text kept is the line as typed and not the upper-cased
        // one used for reading.
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("kinds");
        QTest::newRow("dwell and M-code") << QStringList{"G1 X1 F100"} << "g4 p250 m8" << "D250 M8()";
        QTest::newRow("spindle speed") << QStringList{"G1 X1 F100"} << "S500" << "D0";
        QTest::newRow("drill and M-code") << QStringList{"G0 Z20"} << "G81 X5 Y5 Z-2 R1 F100 M8"
                                          << "L20 L1 L-2 L20 M8()";
        // A right turn under G41 needs an arc round the corner before the line itself, and that
        // extra element carries the text as well.
        QTest::newRow("compensation corner") << QStringList{"G0 X-10 Y0", "G41 D1 G1 X0 Y0 F100", "X20"}
                                             << "Y-20 M8" << "K2 L0 M8()";
    }

    void everyElementOfTheLineKeepsItsText()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, line);
        QFETCH(QString, kinds);
        Interpreter code;
        code.setTool(1, {{"D", 4}});
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, before, list), QString());
        const int from = list.size();
        QCOMPARE(ZqGProgram::translate(line, list, &code, before.size(), true), QString());
        const QVector<ZqElementTraj> made = list.mid(from);
        QCOMPARE(describe(made), kinds);
        for (const ZqElementTraj &e : made) {
            // Drill steps have their name after two slashes. Cutting there leaves the line itself,
            // so one comparison covers elements with and without a name.
            const bool step = e.sourceText.contains("//");
            QCOMPARE(step ? e.sourceText.left(e.sourceText.indexOf("//")) : e.sourceText, line);
        }
        // Elements of earlier lines may be reworked when a corner closes. They must still carry
        // their own line, which their index finds in `before`.
        for (int i = 0; i < from; ++i)
            QCOMPARE(list[i].sourceText, before[int(list[i].index)]);
    }

    // Upper-casing the line leaves the names of an expression alone.
    void expressionKeepsItsCase()
    {
        Interpreter code;
        QVector<ZqElementTraj> list;
        // JavaScript names depend on case: upper-cased, Math.sqrt would become MATH.SQRT, which
        // does not exist. The words x and y in front of the brackets are still read in lower case.
        QCOMPARE(run(code, {"g1 x[Math.sqrt(4)] y[Math.PI] f100"}, list), QString());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].endPoint, P(2, M_PI));
    }
    // Takes its rows from errors_data() far above. Every line but the last has to succeed and make
    // one element, so the final size is the number of lines less one.
    void errors()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, error);
        Interpreter code;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, lines, list), error);
        QCOMPARE(list.size(), lines.size() - 1); // the failing line adds nothing
    }

    void arcFromAnUndefinedStart()
    {
        // Writes an infinite X straight into the state, as no program line could: such numbers are
        // refused when read. The arc has to be turned down because no radius can be measured from
        // there.
        Interpreter code;
        code.state().curGPoint.x = std::numeric_limits<double>::infinity();
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, {"G2 X10 Y0 I5"}, list), QString("arc starting point is undefined"));
    }

    void toolOffsetRowComesOnlyFromAToolLine_data()
    {
        // P means something else on each line: the offset row beside T, the sub-program after M98,
        // the output after M64. The last two must leave the row at 0.
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("row");
        QTest::newRow("T with P") << "T1 P4" << 4;
        QTest::newRow("sub-program call") << "M98 P100 L2" << 0;
        QTest::newRow("output task") << "M64 P7" << 0;
    }
    void toolOffsetRowComesOnlyFromAToolLine()
    {
        QFETCH(QString, line);
        QFETCH(int, row);
        Interpreter code;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, {line}, list), QString());
        QCOMPARE(code.getOffsetTool(), row);
    }

    void subProgramCalls()
    {
        Interpreter code;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, {"M98 P100 L3", "M98 P200", "M99"}, list), QString());
        // M99 ends a block or the program: no element, no script.
        QVERIFY(ZqGProgram::lineEndsProgram(&code));
        // Three lines were read and there are two elements, since M99 adds none. The question
        // asked just before it refers to the line read last, which is why the answer changes after
        // the next M98.
        QCOMPARE(list.size(), 2);
        // A number given by an expression is still the sub-program's.
        QCOMPARE(ZqGProgram::translate("M98 P[300]", list, &code, 3, false), QString());
        QVERIFY(!ZqGProgram::lineEndsProgram(&code));
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].type, ZqElementTraj::typeSubProgram);
        QCOMPARE(list[0].subProgram.number, 100);
        QCOMPARE(list[0].subProgram.repeat, 3);
        // The repeat count of one call is not the next call's.
        QCOMPARE(list[1].subProgram.number, 200);
        QCOMPARE(list[1].subProgram.repeat, 1);
        QCOMPARE(list[2].subProgram.number, 300);
    }

    // Offsets of no tool, of a tool with its length, and an H or an L
    // that is not in force are taken; the refused ones are in the tables above.
    void wordsNextToTheRefusedOnes_data()
    {
        // These lines come close to the refused ones and must pass. `z` is where the last element
        // ends, so a word read wrongly as a length or a level would show.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("z");
        QTest::newRow("H0 is no offset") << QStringList{"G43 H0 G0 Z5"} << 5.0;
        // The programmed 5 plus the length of 25.5 gives 30.5. The H9 row below has no length in
        // the table and passes, because under G49 no length is asked for.
        QTest::newRow("tool with its length") << QStringList{"G43 H1 G0 Z5"} << 30.5;
        QTest::newRow("H of no tool under G49") << QStringList{"G49 H9 G0 Z5"} << 5.0;
        QTest::newRow("D0 is no compensation") << QStringList{"G41 D0 G1 X1 Z5 F100"} << 5.0;
        QTest::newRow("tool with its diameter") << QStringList{"G0 X-10", "G41 D1 G1 X0 Z5 F100"} << 5.0;
        // The L3 belongs to the call on the first line. Carried over to the cycle it would be
        // refused as a repeat count. The cycle ends at its R plane, Z2.
        QTest::newRow("L of a call before a cycle")
            << QStringList{"M98 P100 L3", "G0 Z20", "G99 G81 X1 Z-1 R2 F100"} << 2.0;
        QTest::newRow("repeat count 1 on a cycle") << QStringList{"G0 Z20", "G99 G81 X1 Z-1 R2 L1 F100"} << 2.0;
        // The F here is the value to be stored under V2, so the rule against negative feeds does
        // not apply to it.
        QTest::newRow("negative value stored by G59") << QStringList{"G59 V2 F-3", "G0 Z5"} << 5.0;
    }
    void wordsNextToTheRefusedOnes()
    {
        QFETCH(QStringList, lines);
        QFETCH(double, z);
        Interpreter code;
        code.setTool(1, {{"H", 25.5}, {"D", 6.0}});
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, lines, list), QString());
        QCOMPARE(list.last().endPoint.z, z);
    }

    void returnToReference()
    {
        // G28 makes two moves. Under G91 Z5 is a distance, so the first goes from Z1 to 6, and the
        // second goes on to the reference set to 50. X and Y are not named and stay where they
        // are.
        Interpreter code;
        code.setPositionG28("Z", 50);
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, {"G0 X3 Y4 Z1", "G91 G28 Z5"}, list), QString());
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[1].startPoint, P(3, 4, 1));
        QCOMPARE(list[1].endPoint, P(3, 4, 6));
        QCOMPARE(list[2].endPoint, P(3, 4, 50));
        QCOMPARE(list[2].F, -1.0);
    }

    void coordinateSystemChangeKeepsTheTool()
    {
        // Selecting G55 does not move the tool: the place holder stands at machine X10. The next
        // move starts there and ends at X0 of the new system, machine 100.
        Interpreter code;
        code.setOffsetSC(1, P(0, 0));
        code.setOffsetSC(2, P(100, 0));
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, {"G54 G0 X10", "G55", "G1 X0 F100"}, list), QString());
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[1].type, ZqElementTraj::typeEmpty);
        QCOMPARE(list[1].point, P(10, 0));
        QCOMPARE(list[2].startPoint, P(10, 0));
        QCOMPARE(list[2].endPoint, P(100, 0));
    }

    // A line's offsets are kept from line to line: every table write,
    // system change and tool offset change must reach the next line.
    void offsetsFollowEveryChange_data()
    {
        // `change` names what the test does between the two lines, and `line` is read after it.
        // The expected sums are the programmed 6, the shift of the system and the offset of the
        // tool.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("x");
        QTest::newRow("nothing") << "" << "X6" << 6.0 + 10 + 1;
        QTest::newRow("system row written") << "system" << "X6" << 6.0 + 20 + 1;
        QTest::newRow("tool row written") << "tool" << "X6" << 6.0 + 10 + 2;
        QTest::newRow("other tool row") << "row" << "X6" << 6.0 + 10 + 3;
        QTest::newRow("tool offset off") << "off" << "X6" << 6.0 + 10;
        // Both parts come from the other interpreter, the 40 of its system and the 5 of its tool.
        // A value kept from before the replacement would change the sum.
        QTest::newRow("whole state replaced") << "state" << "X6" << 6.0 + 40 + 5;
        QTest::newRow("other system") << "" << "G55 X6" << 6.0 + 200 + 1;
    }

    void offsetsFollowEveryChange()
    {
        QFETCH(QString, change);
        QFETCH(QString, line);
        QFETCH(double, x);
        Interpreter code;
        code.setOffsetSC(1, P(10, 0));
        code.setOffsetSC(2, P(200, 0));
        code.setTool(3, {{"Xo", 1.0}});
        code.setTool(4, {{"Xo", 3.0}});
        code.setOffsetTool(3);
        QVector<ZqElementTraj> list;
        // The first line makes the interpreter work out its offsets once. Without it there would
        // be nothing kept that a later change could fail to reach.
        QCOMPARE(run(code, {"G90 G54 G1 X5 F100"}, list), QString());
        QCOMPARE(list.last().endPoint.x, 5.0 + 10 + 1);
        if (change == "system") {
            code.setOffsetSC(1, P(20, 0));
        } else if (change == "tool") {
            code.setTool(3, {{"Xo", 2.0}});
        } else if (change == "row") {
            code.setOffsetTool(4);
        } else if (change == "off") {
            code.state().disableToolOffset = true;
        } else if (change == "state") {
            Interpreter other;
            QVector<ZqElementTraj> scratch;
            QCOMPARE(run(other, {"G54 F100"}, scratch), QString());
            other.setOffsetSC(1, P(40, 0));
            other.setTool(3, {{"Xo", 5.0}});
            other.setOffsetTool(3);
            code.setData(other.getData(), false);
        }
        QCOMPARE(run(code, {line}, list), QString());
        QCOMPARE(list.last().endPoint.x, x);
    }

    void drillCycles_data()
    {
        // `backOff` is the distance above the last depth at which the tool stops before feeding
        // again. The expected text shows the Z levels in order, beginning with the G0 of the first
        // line.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("backOff");
        QTest::addColumn<QString>("elements");
        QTest::newRow("G81 to R")
            << QStringList{"G0 Z20", "G99 G81 X10 Y10 Z-5 R2 F100"} << 1.0 << "L20 L20 L2 L-5 L2";
        // The second hole names only its position. It drills with the held Z and R and returns to
        // 20, the level where the cycle began, because of G98.
        QTest::newRow("G81 to start, second hole")
            << QStringList{"G0 Z20", "G98 G81 X10 Y10 Z-5 R2 F100", "X20 Y10"} << 1.0
            << "L20 L20 L2 L-5 L20 L20 L2 L-5 L20";
        QTest::newRow("G81 dwell") << QStringList{"G0 Z20", "G99 G81 X10 Y10 Z-5 R2 P500 F100"} << 1.0
                                   << "L20 L20 L2 L-5 D500 L2";
        // A depth of 12 in steps of 4 makes pecks to -2, -6 and -10. After each but the last the
        // tool goes up to R and back down to the depth it had reached. In the next row it stops 1
        // higher, at -1 and -5.
        QTest::newRow("G83 Q4 no back-off") << QStringList{"G0 Z20", "G99 G83 X1 Z-10 R2 Q4 F100"} << 0.0
                                            << "L20 L20 L2 L-2 L2 L-2 L-6 L2 L-6 L-10 L2";
        QTest::newRow("G83 Q4 back-off 1") << QStringList{"G0 Z20", "G99 G83 X1 Z-10 R2 Q4 F100"} << 1.0
                                           << "L20 L20 L2 L-2 L2 L-1 L-6 L2 L-5 L-10 L2";
        // 12 / 5 is 2.4, rounded up to 3 equal pecks of 4. The levels are therefore those of Q4,
        // and no peck is deeper than Q.
        QTest::newRow("G83 Q5: pecks no deeper than Q")
            << QStringList{"G0 Z20", "G99 G83 X1 Z-10 R2 Q5 F100"} << 0.0
            << "L20 L20 L2 L-2 L2 L-2 L-6 L2 L-6 L-10 L2";
        QTest::newRow("G83 Q above depth still drills")
            << QStringList{"G0 Z20", "G99 G83 X1 Z-10 R2 Q20 F100"} << 0.0 << "L20 L20 L2 L-10 L2";
        // 12 / 6 makes two pecks, to -4 and -10, each followed by a dwell. The bottom gets one
        // more dwell before the tool goes up, which explains the two delays in a row.
        QTest::newRow("G83 dwell") << QStringList{"G0 Z20", "G98 G83 X1 Z-10 R2 Q6 P500 F100"} << 0.0
                                   << "L20 L20 L2 L-4 D500 L2 L-4 L-10 D500 D500 L20";
        QTest::newRow("hole below the start") << QStringList{"G0 X5 Z20", "G99 G81 X5 Z-1 R2 F100"} << 1.0
                                              << "L20 L20 L2 L-1 L2";
        // Under G91, R counts from the level where the cycle began and Z from R.
        QTest::newRow("G91: R from the start, Z from R")
            << QStringList{"G0 Z30", "G91 G99 G81 X10 Z-7 R-18 F100"} << 1.0 << "L30 L30 L12 L5 L12";
        // The second hole counts R from 30 again, the level G98 returned to: 30-18 is 12, and 12-7
        // is 5.
        QTest::newRow("G91 second hole back to the start")
            << QStringList{"G0 Z30", "G91 G98 G81 X10 Z-7 R-18 F100", "X10"} << 1.0
            << "L30 L30 L12 L5 L30 L30 L12 L5 L30";
        QTest::newRow("G91 pecks") << QStringList{"G0 Z30", "G91 G99 G83 X1 Z-8 R-18 Q4 F100"} << 0.0
                                   << "L30 L30 L12 L8 L12 L8 L4 L12";
    }
    void drillCycles()
    {
        QFETCH(QStringList, lines);
        QFETCH(double, backOff);
        QFETCH(QString, elements);
        Interpreter code;
        code.state().ofstBackLongDrill = backOff;
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, lines, list), QString());
        QCOMPARE(describe(list), elements);
        // A continuous chain at the hole, feed only on the way down.
        for (int i = 2; i < list.size(); ++i) {
            // Pairs with a dwell between them are passed over, because a delay has no start or end
            // to join. The walk begins at the third element, where the moves at the hole start.
            if (list[i].type != ZqElementTraj::typeLine || list[i - 1].type != ZqElementTraj::typeLine)
                continue;
            QCOMPARE(list[i].startPoint, list[i - 1].endPoint);
            // Feed 100 is expected exactly on the moves that go down and are named as drilling.
            // The way down to the R plane and the return into a hole already drilled go down too,
            // but not at feed.
            QCOMPARE(list[i].F == 100, list[i].endPoint.z < list[i].startPoint.z && list[i].sourceText.endsWith("//drill to Z"));
        }
    }

    // What a line between two holes changes reaches the holes after it, and
    // nothing else: a new tool length (G43 H2, G49) moves the start level,
    // R and the bottom with it; G52, G92 and G51 set their offset or factor
    // and drill nothing; the G51 Z factor scales R and Z; G98 retracts to
    // the higher of the start level and R. Tools: H1 10, H2 25.5. Each
    // element of the lines from `from` on (see path()), or the line's
    // refusal.
    void drillLevelsAtEachHole_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("elements");
        // The length of 10 puts the first hole's levels at 20 for the start, 12 for R and 5 for
        // the bottom. `hole` has no length and starts from the Z5 of the lines put in front.
        const QStringList h1{"G43 H1 G0 Z10", "G98 G81 X10 Y10 Z-5 R2"};
        const QStringList hole{"G98 G81 X10 Y10 Z-5 R2"};
        // The longer tool: start level 10 + 25.5, R 27.5, bottom 20.5.
        QTest::newRow("G43 H2 on the hole line") << h1 + QStringList{"G43 H2 X20", "G80 G0 X30"} << 2
                                                 << "L10,10,27.5 L20,10,27.5 L20,10,27.5 L20,10,20.5 L20,10,35.5 "
                                                    "L30,10,35.5";
        QTest::newRow("G43 H2 on a line of its own")
            << h1 + QStringList{"G43 H2", "X20"} << 2
            << "E10,10,20 L10,10,27.5 L20,10,27.5 L20,10,27.5 L20,10,20.5 L20,10,35.5";
        // Start 20 and R-4 give 16, and Z-6 from there gives 10. The new length adds 15.5 to all
        // three: 35.5, 31.5 and 25.5.
        QTest::newRow("G43 H2 under G91")
            << QStringList{"G43 H1 G0 X0 Y0 Z10", "G91 G98 G81 X10 Y10 Z-6 R-4", "G43 H2 X10"} << 2
            << "L10,10,31.5 L20,10,31.5 L20,10,31.5 L20,10,25.5 L20,10,35.5";
        // The depth of 7 with Q4 takes two pecks of 3.5: from 27.5 to 24 and then to 20.5. Between
        // them the tool stops at 25, 1 above the first peck.
        QTest::newRow("G43 H2 in pecks")
            << QStringList{"G43 H1 G0 Z10", "G98 G83 X10 Y10 Z-5 R2 Q4", "G43 H2 X20"} << 2
            << "L10,10,27.5 L20,10,27.5 L20,10,27.5 L20,10,24 L20,10,27.5 L20,10,25 L20,10,20.5 L20,10,35.5";
        // Without the length the levels are 2, -5 and 10. The tool still stands at 20, above the
        // new start level, and crosses to the hole at that height.
        QTest::newRow("G49") << h1 + QStringList{"G49 X20"} << 2
                             << "L20,10,20 L20,10,2 L20,10,-5 L20,10,10";
        QTest::newRow("G52 Z") << hole + QStringList{"G52 Z3", "X20"} << 1
                               << "E10,10,5 L20,10,5 L20,10,5 L20,10,-2 L20,10,8";
        QTest::newRow("G52 X Z") << hole + QStringList{"G52 X5 Z1", "X20"} << 1
                                 << "E10,10,5 L25,10,5 L25,10,3 L25,10,-4 L25,10,6";
        // The tool at 5 is told it stands at Z0, so the levels rise by 5 to R7, bottom 0 and start
        // 10. It has to rise from 5 to 7 over the old hole before it crosses.
        QTest::newRow("G92 Z") << hole + QStringList{"G92 Z0", "X20"} << 1
                               << "E10,10,5 L10,10,7 L20,10,7 L20,10,7 L20,10,0 L20,10,10";
        // R2 becomes 4 and Z-5 becomes -10, while the return level stays at the 5 where the cycle
        // began: it is a place the tool came from and not a word of the program.
        QTest::newRow("G51 Z") << hole + QStringList{"G51 Z2", "X20"} << 1
                               << "E10,10,5 L20,10,5 L20,10,4 L20,10,-10 L20,10,5";
        QTest::newRow("G51 Z before the cycle") << QStringList{"G51 Z0.5", "G98 G81 X5 Y5 Z-5 R2"} << 1
                                                << "L5,5,5 L5,5,1 L5,5,-2.5 L5,5,5";
        // The start level 1 lies below R 4.
        QTest::newRow("G98 below R") << QStringList{"G0 Z1", "G98 G81 X10 Y10 Z-5 R4", "X20", "G80 G0 X30"} << 1
                                     << "L5,5,4 L10,10,4 L10,10,4 L10,10,-5 L10,10,4 L20,10,4 L20,10,4 L20,10,-5 "
                                        "L20,10,4 L30,10,4";
        QTest::newRow("G98 below R under G91") << QStringList{"G0 Z1", "G91 G98 G81 X5 Y5 Z-9 R3", "X10"} << 1
                                               << "L5,5,4 L10,10,4 L10,10,4 L10,10,-5 L10,10,4 L20,10,4 L20,10,4 "
                                                  "L20,10,-5 L20,10,4";
        // With G91 on, the held words are read as distances: R4 from the start level 1 gives 5,
        // and Z-5 from there gives 0. The tool rises to the new R before it crosses.
        QTest::newRow("G98 below R, G91 on in the cycle")
            << QStringList{"G0 Z1", "G98 G81 X10 Y10 Z-5 R4", "G91 X10"} << 2
            << "L10,10,5 L20,10,5 L20,10,5 L20,10,0 L20,10,5";
    }
    void drillLevelsAtEachHole()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, from);
        QFETCH(QString, elements);
        Interpreter code;
        code.setTool(1, {{"H", 10.0}});
        code.setTool(2, {{"H", 25.5}});
        // Sets the common modes and a known start at X5 Y5 Z5 for every row. `from` counts within
        // the row's own lines, so the size of this list is added when the path is taken.
        const QStringList preamble{"G21 G90 G17 G94 G40 G49 G80 F100", "G0 X5 Y5 Z5"};
        QVector<ZqElementTraj> list;
        QCOMPARE(run(code, preamble + lines, list), QString());
        QCOMPARE(path(list, preamble.size() + from), elements);
    }

    // A cycle drills along Z: a hole under G18 or G19 is refused, whichever
    // line chose the plane, and drills again once G17 is back.
    void cycleDrillsInTheXYPlaneOnly()
    {
        Interpreter code;
        QVector<ZqElementTraj> list;
        // G18 itself is accepted while the cycle is held, since it drills nothing. The refusal
        // comes with the next line that asks for a hole.
        QCOMPARE(run(code, {"G0 Z20", "G99 G81 X1 Z-1 R2 F100", "G18"}, list), QString());
        const int made = list.size();
        QCOMPARE(ZqGProgram::translate("X5", list, &code, 3, false),
                 QString("Drill cycle G81 under G18: cycles drill along Z, in the G17 plane only"));
        QCOMPARE(list.size(), made);
        // The tool must still stand over the first hole at its R plane, so that the next accepted
        // line starts from there.
        QCOMPARE(code.state().curGPoint, P(1, 0, 2));
        // The cycle outlives the refusal: X5 alone drills once G17 is back, with the Z-1 and R2 of
        // the first hole.
        QCOMPARE(run(code, {"G17 X5"}, list), QString());
        QCOMPARE(describe(list.mid(made)), QString("L2 L2 L-1 L2"));
    }

    // Far from zero the peck levels keep double precision: the last peck
    // reaches Z itself.
    void peckLevelsKeepPrecision()
    {
        Interpreter code;
        code.state().ofstBackLongDrill = 0;
        QVector<ZqElementTraj> list;
        // The depth of 1111.111 with Q300 makes 3.7, rounded up to 4 pecks of 277.77775 each,
        // counted down from R2345.678.
        QCOMPARE(run(code, {"G0 Z2400", "G99 G83 X1 Z1234.567 R2345.678 Q300 F100"}, list), QString());
        QVector<double> levels;
        for (const ZqElementTraj &e : qAsConst(list))
            if (e.sourceText.endsWith("//drill to Z"))
                levels << e.endPoint.z;
        const QVector<double> expected{2067.90025, 1790.1225, 1512.34475, 1234.567};
        QCOMPARE(levels.size(), expected.size());
        // Single precision has steps of about 0.0001 at this size, so a level held in a float
        // anywhere on the way would miss the limit of 1e-9 by far.
        for (int i = 0; i < levels.size(); ++i)
            QVERIFY2(std::abs(levels[i] - expected[i]) < 1e-9, qPrintable(QString::number(levels[i], 'g', 17)));
    }

    void drillStepsAreNamed()
    {
        Interpreter code;
        code.state().ofstBackLongDrill = 0;
        QVector<ZqElementTraj> list;
        // The depth from 2 to -6 is 8 and takes two pecks of 4. With a dwell after each peck, one
        // more at the bottom and the returns, nine named steps follow the move to the hole.
        QCOMPARE(run(code, {"G0 Z20", "G99 G83 X10 Y10 Z-6 R2 Q4 P100 F100"}, list), QString());
        QStringList comments;
        for (int i = 1; i < list.size(); ++i)
            comments << list[i].sourceText.mid(list[i].sourceText.indexOf("//"));
        const QString line = "G99 G83 X10 Y10 Z-6 R2 Q4 P100 F100";
        QCOMPARE(list[1].sourceText, line);
        // The first entry is left out because the move to the hole has no name after two slashes,
        // as the check above it shows. The delay after a peck shares the name of the drilling
        // step; the extra one at the bottom has its own.
        QCOMPARE(comments.mid(1), (QStringList{"//fast plane R", "//drill to Z", "//drill to Z", "//back R",
                                               "//back to drill", "//drill to Z", "//drill to Z", "//dwell P",
                                               "//back R"}));
        QCOMPARE(list[1].endPoint, P(10, 10, 20));
        QCOMPARE(code.state().curGPoint, P(10, 10, 2));
    }
};

// Runs the slots without a graphical application, so the test needs no display. The moc file is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_ZqGProgramTranslate)
#include "tst_zqgprogramtranslate.moc"
