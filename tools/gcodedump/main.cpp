// Prints the trajectory elements of a G-code file, one per line:
//   kind line start end centre plane feed speed
// The whole program is translated into one element list, as the preview
// builds it, so cutter compensation joins moves across lines; an element is
// printed once no later line can change it. Sub-program calls are expanded
// as the machine does, and the listing ends at an M99 of the main program,
// where the run ends. With --summary only the element counts per kind and
// the time taken are printed; --exact prints every digit of a number,
// --tools reads a tool table, --debug turns the program's traces on.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "zqgcode.h"
#include "zqgprogram.h"
#include "zqlinereader.h"
#include "zqpaths.h"

namespace {

const char *const kindNames[] = {"empty", "line", "arc", "uline", "delay", "script", "m6x", "sub"};

class Dumper
{
public:
    Dumper(ZqGProgram &program, bool summary, bool exact) : program(program), summary(summary), exact(exact)
    {
        // No machine here: every axis counts as present.
        code.state().maskGPoint = ZqGPoint(1, 1, 1, 1, 1, 1, 1, 1, 1);
    }

    bool readTools(const QString &fileName) { return code.readToolFile(fileName); }

    int run()
    {
        // Read in order as the preview reads them.
        int count = 0;
        const std::unique_ptr<ZqLineReader> reader = program.lineReader(&count);
        for (int i = 0; i < count && !ended; ++i) {
            const QByteArray &line = reader->line(i);
            translate(ZqGProgram::interpreterText(line.constData(), line.size(), reader->isAscii()), i, 10, true,
                      true);
            print(ZqGProgram::heldFrom(list, lastMove(), &code));
        }
        print(list.size());
        return errors ? 1 : 0;
    }

    qint64 counts[8] = {};
    int errors = 0;

private:
    // A sub-program's line whose call is expanded after it (calls false)
    // lists its call and does not call again.
    void translate(QString text, int index, int depth, bool mainLine, bool calls)
    {
        const int from = list.size();
        const QString error = ZqGProgram::translate(std::move(text), list, &code, index, true);
        if (!error.isEmpty()) {
            ++errors;
            err << "line " << index + 1 << ": " << error << '\n';
        }
        ended = error.isEmpty() && mainLine && program.endsAtM99(&code, index);
        if (ended)
            return;
        const int end = list.size();
        for (int k = from; k < end && !ended && calls; ++k) {
            if (list.at(k).type == ZqElementTraj::typeSubProgram)
                expand(list.at(k).subProgram, depth);
        }
    }

    void expand(ZqElementSubGProgram sub, int depth)
    {
        QString error;
        const QList<SLineGProgram> lines = program.getSubGProgramStrList(sub, error, depth);
        if (!error.isEmpty()) {
            ++errors;
            err << error << '\n';
            return;
        }
        for (int i = 0; i < lines.size() && !ended; ++i)
            translate(lines[i].text, lines[i].index, depth - 1, false, !lines[i].callExpanded);
    }

    static bool isMove(const ZqElementTraj &e)
    {
        return e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeArc;
    }

    // The next line's compensation may still move the last line or arc (and
    // the move in the plane before it, when it runs along the tool's axis);
    // without one, nothing can change. Only the elements added since the
    // last look are looked at, so a long run of lines without a move costs
    // no more than its own length.
    int lastMove()
    {
        const int end = list.size();
        int last = lastMoveAt;
        for (int k = seen; k < end; ++k) {
            if (isMove(list.at(k)))
                last = k;
        }
        seen = end;
        lastMoveAt = last;
        return last >= 0 ? last : end;
    }

    // Printed elements leave the list a few lines at a time: the next line
    // looks back only as far as the last move, never printed yet.
    void print(int count)
    {
        for (int k = printed; k < count; ++k) {
            ++counts[list.at(k).type];
            if (!summary)
                out << describe(list.at(k)) << '\n';
        }
        printed = qMax(printed, count);
        if (printed >= printedBlock || printed == list.size()) {
            list.erase(list.begin(), list.begin() + printed);
            seen = qMax(seen - printed, 0);
            lastMoveAt = lastMoveAt >= printed ? lastMoveAt - printed : -1;
            printed = 0;
        }
    }

    QString number(double v) const
    {
        return exact ? QString::number(v, 'g', QLocale::FloatingPointShortest) : QString::number(v, 'g', 6);
    }

    QString xyz(const ZqGPoint &p) const
    {
        return number(p.x) + QLatin1Char(',') + number(p.y) + QLatin1Char(',') + number(p.z);
    }

    QString describe(const ZqElementTraj &e) const
    {
        QString text = QStringLiteral("%1 %2 %3 %4")
                           .arg(QLatin1String(kindNames[e.type]), -6)
                           .arg(e.index)
                           .arg(xyz(e.getStartPoint()), xyz(e.getEndPoint()));
        if (e.type == ZqElementTraj::typeArc)
            text += QStringLiteral(" c=%1 G%2 %3").arg(xyz(e.centerPoint)).arg(e.plane).arg(e.ccw ? "ccw" : "cw");
        text += QStringLiteral(" F%1 S%2").arg(number(e.F), number(e.S));
        if (e.type == ZqElementTraj::typeDelay)
            text += QStringLiteral(" %1ms").arg(e.delayMs);
        else if (e.type == ZqElementTraj::typeScript)
            text += QLatin1Char(' ') + e.script.text;
        else if (e.type == ZqElementTraj::typeM6X)
            text += QStringLiteral(" out%1=%2").arg(e.m6x.index).arg(e.m6x.value);
        return text;
    }

    ZqGProgram &program;
    bool summary;
    bool exact;
    ZqGCode code;
    QVector<ZqElementTraj> list;
    bool ended = false; // a line ended the run: nothing after it runs
    int printed = 0;   // elements at the front of list already printed
    int seen = 0;      // elements lastMove() has looked at
    int lastMoveAt = -1; // the last move among them, -1 for none
    static constexpr int printedBlock = 16;
    QTextStream out{stdout};
    QTextStream err{stderr};
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints the trajectory elements of a G-code file."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("summary"), QStringLiteral("Print only counts per kind and timings.")});
    parser.addOption({QStringLiteral("exact"), QStringLiteral("Print numbers with every digit they have.")});
    parser.addOption({QStringLiteral("debug"), QStringLiteral("Print the program's debug traces.")});
    parser.addOption({QStringLiteral("tools"), QStringLiteral("Tool table for tool offsets and cutter compensation."),
                      QStringLiteral("file")});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("G-code file"));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    if (parser.isSet(QStringLiteral("debug")))
        QLoggingCategory::setFilterRules(QStringLiteral("veskar.*.debug=true"));

    // The working copy goes to a private folder, not next to this tool.
    QTemporaryDir work;
    ZqPaths::setProgramDir(work.path());
    ZqGProgram program;
    QElapsedTimer timer;
    timer.start();
    if (!program.loadFile(parser.positionalArguments().first(), false)) {
        QTextStream(stderr) << "cannot load " << parser.positionalArguments().first() << '\n';
        return 2;
    }
    const qint64 loadMs = timer.restart();
    const bool summary = parser.isSet(QStringLiteral("summary"));
    Dumper dumper(program, summary, parser.isSet(QStringLiteral("exact")));
    const QString tools = parser.value(QStringLiteral("tools"));
    if (!tools.isEmpty() && !dumper.readTools(tools)) {
        QTextStream(stderr) << "cannot read the tool table " << tools << '\n';
        return 2;
    }
    const int result = dumper.run();
    if (summary) {
        QTextStream out(stdout);
        out << "lines " << program.getElementCount() << ", load+index+scan " << loadMs << " ms, translate "
            << timer.elapsed() << " ms\n";
        for (int k = 0; k < 8; ++k)
            out << kindNames[k] << ' ' << dumper.counts[k] << '\n';
    }
    return result;
}
