// The I/O monitor with every module populated (64 digital inputs and
// outputs, 8 PWM outputs, 8 analog inputs and outputs, 8 encoders): a
// refresh of every element as the modules report them, and one input change,
// each with the shown tab painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTableView>
#include <memory>

#include "taviro.h"
#include "zqiowidget.h"
#include "zqmoduleaioput.h"
#include "zqmoduleencoder.h"
#include "zqmoduleioput.h"
#include "zqmodulepwm.h"

namespace {

constexpr int digitalCount = 64;
constexpr int otherCount = 8;

struct Fixture
{
    Taviro device;
    // Declared after device, so the widget is destroyed before the device it was given.
    std::unique_ptr<ZqIOWidget> monitor;
    QImage frame;
    ZqModuleIOPut *io = nullptr;
    QList<ZqModule *> modules;

    Fixture()
    {
        // The platform has to be chosen before the application object exists, and a value already
        // in the environment wins. argc and argv are static because QApplication refers to them
        // for as long as it lives.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_iowidget";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        // static_cast checks nothing: the class named here must match the type constant passed to
        // createModule.
        io = static_cast<ZqModuleIOPut *>(device.createModule(ZqModule::typeMIOPut));
        io->Init(digitalCount, digitalCount);
        // The comments repeat in fours, so input 5 gets inORG1.
        for (int i = 0; i < digitalCount; ++i)
            io->getInput(i)->addComment(QStringLiteral("inORG%1").arg(i % 4));
        static_cast<ZqModulePWM *>(device.createModule(ZqModule::typeMPWM))->InitOut(otherCount);
        static_cast<ZqModuleAIOPut *>(device.createModule(ZqModule::typeMAIOPut))->Init(otherCount, otherCount);
        device.createModule(ZqModule::typeMEncoder)->Init(otherCount);
        monitor = std::make_unique<ZqIOWidget>();
        monitor->setDevice(&device);
        monitor->Init();
        monitor->resize(400, 1600);
        monitor->show();
        QCoreApplication::processEvents();
        // Allocated once at the size of the shown widget, so painting does not include creating an
        // image.
        frame = QImage(monitor->size(), QImage::Format_ARGB32_Premultiplied);
    }

    void show(const QString &tab)
    {
        // Events are processed here so that the tab switch is done before timing starts.
        monitor->setCurrentWidget(monitor->view(tab));
        QCoreApplication::processEvents();
    }

    // What the modules' change signals do, for every element of the device.
    void reportEverything()
    {
        // The signals are emitted from outside without changing a value first, so the listeners'
        // work is what gets timed: 64 * 2 + 8 * 4 = 160 signals a call.
        for (int i = 0; i < digitalCount; ++i) {
            emit io->changedInput(i);
            emit io->changedOutput(i);
        }
        auto *pwm = static_cast<ZqModulePWM *>(device.getModule(ZqModule::typeMPWM));
        auto *aio = static_cast<ZqModuleAIOPut *>(device.getModule(ZqModule::typeMAIOPut));
        auto *encoders = static_cast<ZqModuleEncoder *>(device.getModule(ZqModule::typeMEncoder));
        for (int i = 0; i < otherCount; ++i) {
            emit pwm->changedOutPWM(i);
            emit aio->changedInput(i);
            emit aio->changedOutput(i);
            emit encoders->changedEncoder(i);
        }
    }

    void paint() { monitor->render(&frame); }
};

// Built on the first call and then shared by both benchmarks, which is why each selects its tab
// itself.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_IOMonitorRefreshAll(benchmark::State &state)
{
    Fixture &f = fixture();
    f.show(QStringLiteral("DIN"));
    for (auto _ : state) {
        f.reportEverything();
        // Lets posted updates run before the tab is drawn.
        QCoreApplication::processEvents();
        f.paint();
    }
}
BENCHMARK(BM_IOMonitorRefreshAll)->Unit(benchmark::kMillisecond);

void BM_IOMonitorOneInput(benchmark::State &state)
{
    Fixture &f = fixture();
    f.show(QStringLiteral("DIN"));
    int n = 0;
    for (auto _ : state) {
        // Walks through inputs 0 to 63 and starts again. There is no explicit paint(); drawing
        // happens as far as processEvents() handles it.
        emit f.io->changedInput(n++ % digitalCount);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_IOMonitorOneInput)->Unit(benchmark::kMicrosecond);

} // namespace
