// The tool tab with 1 000 tools: one repaint of the table, at the top and
// scrolled to the last tools, where every coloured cell looks its row up;
// and the model following a change of the current tool, which the state
// reports as that of one tool while its rows stay as they are.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <memory>

#include "zqdatawidget.h"
#include "zqgcode.h"
#include "zqgtoolstablemodel.h"

namespace {

constexpr int toolCount = 1000;

struct Fixture
{
    ZqGCode gcode;
    std::unique_ptr<ZqDataWidget> tab;
    QImage frame;

    Fixture()
    {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_datatable";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        ZqData tools;
        for (int t = 0; t < toolCount; ++t)
            tools.setData(t, {{"GCode", QString("T%1").arg(t)}, {"Diam", t * 0.5}, {"D", t * 0.25}, {"Dw", 0.01},
                              {"H", 40 + t * 0.1}, {"Hw", -0.02}, {"Xo", 0}, {"Yo", 0}, {"Zo", 0.5},
                              {"Name", QString("mill %1").arg(t)}});
        gcode.setDataTools(tools);
        gcode.setCurTool(toolCount - 3);
        gcode.setOffsetTool(toolCount - 2);
        gcode.loadStr(QStringLiteral("T998 H997 D996"));
        tab = std::make_unique<ZqDataWidget>();
        tab->setModel(new ZqGToolsTableModel(&gcode, tab.get()));
        tab->setHeadersTable(QStringLiteral("index,GCode,Diam,D,Dw,H,Hw,Xo,Yo,Zo,all"));
        tab->resize(1280, 1000);
        tab->show();
        QCoreApplication::processEvents();
        frame = QImage(tab->size(), QImage::Format_ARGB32_Premultiplied);
    }

    void scrollTo(int fraction)
    {
        QScrollBar *bar = tab->ui.tableViewData->verticalScrollBar();
        bar->setValue(bar->maximum() * fraction);
        QCoreApplication::processEvents();
    }

    void paint() { tab->render(&frame); }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_ToolTabRepaintTop(benchmark::State &state)
{
    Fixture &f = fixture();
    f.scrollTo(0);
    for (auto _ : state)
        f.paint();
}
BENCHMARK(BM_ToolTabRepaintTop)->Unit(benchmark::kMillisecond);

void BM_ToolTabRepaintLastTools(benchmark::State &state)
{
    Fixture &f = fixture();
    f.scrollTo(1);
    for (auto _ : state)
        f.paint();
}
BENCHMARK(BM_ToolTabRepaintLastTools)->Unit(benchmark::kMillisecond);

void BM_ToolTableCurrentToolChange(benchmark::State &state)
{
    Fixture &f = fixture();
    int tool = 0;
    for (auto _ : state)
        f.gcode.setCurTool(tool++ % toolCount);
}
BENCHMARK(BM_ToolTableCurrentToolChange)->Unit(benchmark::kMicrosecond);

} // namespace
