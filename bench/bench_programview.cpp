// The program view's list page on a one-million-line CAM program: showing
// the first page once a load has ended, and scrolling to the last line.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

#include "zqgprogram.h"
#include "zqfilewriter.h"
#include "zqgprogramwidget.h"
#include "zqpaths.h"

namespace {

constexpr int programLines = 1000000;

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<ZqGProgram> program;
    std::unique_ptr<ZqGProgramWidget> view;
    QTableView *list = nullptr;

    Fixture()
    {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_programview";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        ZqPaths::setProgramDir(dir.path());
        const QString file = writeProgram();

        program = std::make_unique<ZqGProgram>();
        view = std::make_unique<ZqGProgramWidget>(program.get());
        view->resize(414, 800);
        view->show();
        if (!program->loadFile(file, false))
            qFatal("cannot load %s", qPrintable(file));
        list = view->findChild<QTableView *>(QStringLiteral("listProgram"));
        show();
    }

    // Numbered pocketing moves with a comment every thousand lines.
    QString writeProgram()
    {
        const QString file = dir.filePath(QStringLiteral("pocket.ncc"));
        ZqFileWriter out(file);
        if (!out.open())
            qFatal("cannot write %s", qPrintable(file));
        QByteArray chunk = "(pocket, tool 3 mm)\r\nG90 G17 G21\r\nT3 M6\r\nM3 S18000\r\n";
        for (int i = 4; i < programLines; ++i) {
            if (i % 1000 == 0)
                chunk += "(pass " + QByteArray::number(i / 1000) + ")\r\n";
            else
                chunk += "N" + QByteArray::number(i) + " G1 X" + QByteArray::number((i % 997) * 0.1, 'f', 3) +
                         " Y" + QByteArray::number((i % 1009) * 0.1, 'f', 3) + " Z-1.500 F1200\r\n";
            if (chunk.size() > (1 << 20)) {
                out.write(chunk);
                chunk.clear();
            }
        }
        if (!out.write(chunk) || !out.commit())
            qFatal("cannot write %s", qPrintable(file));
        return file;
    }

    // Layout and painting run now, as the window would on its next frame.
    void show()
    {
        QCoreApplication::processEvents();
        view->repaint();
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// What a load ends with: the model resets and the view shows the program.
void BM_ListFirstPage(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        emit f.program->changedProgram();
        f.show();
    }
    state.counters["rows"] = f.list->model()->rowCount();
}
BENCHMARK(BM_ListFirstPage)->Unit(benchmark::kMillisecond);

void BM_ListScrollToEnd(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        f.list->scrollToTop();
        f.show();
        state.ResumeTiming();
        f.list->scrollToBottom();
        f.show();
    }
}
BENCHMARK(BM_ListScrollToEnd)->Unit(benchmark::kMillisecond);

} // namespace
