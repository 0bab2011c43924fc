// Prints the trajectory elements of a G-code file, one per line:
//   kind line start end centre plane feed speed
// Sub-program calls are expanded as the machine does. With --summary only the
// element counts per kind and the time taken are printed.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "zqgcode.h"
#include "zqgprogram.h"
#include "zqpaths.h"

namespace {

const char *const kindNames[] = {"empty", "line", "arc", "uline", "delay", "script", "m6x", "sub"};

QString xyz(const ZqGPoint &p)
{
    return QStringLiteral("%1,%2,%3").arg(p.x, 0, 'g', 6).arg(p.y, 0, 'g', 6).arg(p.z, 0, 'g', 6);
}

QString describe(const ZqElementTraj &e)
{
    QString text = QStringLiteral("%1 %2 %3 %4")
                       .arg(QLatin1String(kindNames[e.type]), -6)
                       .arg(e.index)
                       .arg(xyz(e.getStartPoint()))
                       .arg(xyz(e.getEndPoint()));
    if (e.type == ZqElementTraj::typeArc)
        text += QStringLiteral(" c=%1 G%2 %3").arg(xyz(e.centerPoint)).arg(e.plane).arg(e.ccw ? "ccw" : "cw");
    text += QStringLiteral(" F%1 S%2").arg(e.F, 0, 'g', 6).arg(e.S, 0, 'g', 6);
    if (e.type == ZqElementTraj::typeDelay)
        text += QStringLiteral(" %1ms").arg(e.delayMs);
    else if (e.type == ZqElementTraj::typeScript)
        text += QLatin1Char(' ') + e.script.text;
    else if (e.type == ZqElementTraj::typeM6X)
        text += QStringLiteral(" out%1=%2").arg(e.m6x.index).arg(e.m6x.value);
    return text;
}

class Dumper
{
public:
    Dumper(ZqGProgram &program, bool summary) : program(program), summary(summary)
    {
        // No machine here: every axis counts as present.
        code.state().maskGPoint = ZqGPoint(1, 1, 1, 1, 1, 1, 1, 1, 1);
    }

    int run()
    {
        const int count = program.getElementCount();
        for (int i = 0; i < count; ++i)
            translate(QString::fromUtf8(program.readElement(i)).remove(QLatin1Char('\n')), i, 10);
        return errors ? 1 : 0;
    }

    qint64 counts[8] = {};
    int errors = 0;

private:
    void translate(const QString &text, int index, int depth)
    {
        QList<ZqElementTraj> list;
        const QString error = ZqGProgram::translate(text, list, &code, index, true);
        if (!error.isEmpty()) {
            ++errors;
            err << "line " << index + 1 << ": " << error << '\n';
        }
        for (ZqElementTraj &e : list) {
            ++counts[e.type];
            if (!summary)
                out << describe(e) << '\n';
            if (e.type == ZqElementTraj::typeSubProgram)
                expand(e.subProgram, depth);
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
        for (const SLineGProgram &line : lines)
            translate(line.text, line.index, depth - 1);
    }

    ZqGProgram &program;
    bool summary;
    ZqGCode code;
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
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("G-code file"));
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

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
    Dumper dumper(program, summary);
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
