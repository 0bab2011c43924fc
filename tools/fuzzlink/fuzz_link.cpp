// Feeds arbitrary controller input through the frame cutter and hands every
// frame to the module of its kind, as the receive path does.

#include "taviro.h"
#include "zqlinkframe.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_link";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Taviro *device = [] {
        qputenv("QT_LOGGING_RULES", "*.debug=false");
        auto *created = new Taviro;
        for (int kind = 1; kind <= 17; ++kind)
            created->createModule(ZqModule::typeModule(kind));
        return created;
    }();

    QByteArray input(reinterpret_cast<const char *>(data), int(size));
    for (const QByteArray &frame : ZqLinkFrame::cut(input)) {
        if (ZqModule *module = device->getModule(ZqModule::typeModule(quint8(frame.at(0)))))
            module->readCommand(frame.mid(1));
    }
    return 0;
}
