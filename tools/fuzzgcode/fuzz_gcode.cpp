// Feeds arbitrary bytes as a G-code file through the program's load, the
// interpreter and the line translation, with sub-program calls expanded, as
// the preview reads a file.

#include "zqfilewriter.h"
#include "zqgcode.h"
#include "zqgprogram.h"
#include "zqpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Lines translated per input at the most: a legal program may repeat a
// sub-program a million times, which says nothing new to the fuzzer.
constexpr int lineBudget = 20000;

// Runs every input in one thread of its own: a load from the main thread
// would start a worker thread each time, which costs more than the input.
struct Harness
{
    Harness()
    {
        qputenv("QT_LOGGING_RULES", "*.debug=false");
        ZqPaths::setProgramDir(dir.path());
        code.state().maskGPoint = ZqGPoint(1, 1, 1, 1, 1, 1, 1, 1, 1);
        start = code.getData();
        context.moveToThread(&thread);
        thread.start();
    }

    void runInThread(const QByteArray &bytes)
    {
        QMetaObject::invokeMethod(&context, [&] { run(bytes); }, Qt::BlockingQueuedConnection);
    }

    void run(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("fuzz.ncc"));
        if (!ZqFileWriter::save(path, bytes))
            qFatal("cannot write the input");
        if (!program.loadFile(path, false))
            return;
        code.setData(start, false);
        budget = lineBudget;
        list.clear();
        seen = 0;
        lastMove = 0;
        for (int i = 0; i < program.getRunLineCount() && budget > 0; ++i) {
            const QString text = program.interpreterLine(i);
            ZqGCode::detectMCode(text);
            ZqGCode::splitCommand(text);
            translate(text, i, 10);
            dropSettled();
        }
    }

    static bool isMove(const ZqElementTraj &e)
    {
        return e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeArc;
    }

    // Only the last line or arc can still change (cutter compensation), with
    // the move in the plane before it when it runs along the tool's axis;
    // without one, nothing can. The elements added since the last drop are
    // the only ones looked at, so a long run of lines without a move stays
    // linear.
    void dropSettled()
    {
        for (; seen < list.size(); ++seen) {
            if (isMove(list[seen]))
                lastMove = seen;
        }
        const int settled = ZqGProgram::heldFrom(
            list, lastMove < list.size() && isMove(list[lastMove]) ? lastMove : list.size(), &code);
        list.erase(list.begin(), list.begin() + settled);
        seen -= settled;
        lastMove = 0;
    }

    void translate(const QString &text, int index, int depth, bool expand = true)
    {
        if (--budget < 0)
            return;
        const int from = list.size();
        ZqGProgram::translate(text, list, &code, index, true);
        const int end = list.size();
        for (int k = from; k < end && k < list.size() && expand; ++k) {
            if (list[k].type != ZqElementTraj::typeSubProgram)
                continue;
            ZqElementSubGProgram sub = list[k].subProgram;
            QString error;
            const QList<SLineGProgram> lines = program.getSubGProgramStrList(sub, error, depth);
            for (const SLineGProgram &line : lines)
                translate(line.text, line.index, depth - 1, !line.callExpanded);
        }
    }

    // The working copy is written through a save file; in memory its sync costs nothing.
    QTemporaryDir dir{QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/fuzz_gcode-XXXXXX")
                                                                : QDir::tempPath() + QStringLiteral("/fuzz_gcode-XXXXXX")};
    ZqGProgram program;
    ZqGCode code;
    ZqGCodeData start;
    QVector<ZqElementTraj> list;
    int seen = 0;       // elements dropSettled() has looked at
    int lastMove = 0;   // the last line or arc among them
    int budget = 0;
    QThread thread;
    QObject context;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_gcode";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Harness *harness = new Harness;
    harness->runInThread(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
