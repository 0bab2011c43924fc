// Feeds arbitrary controller input through the whole receive path of a fresh
// controller device per input: the frame cutter, the device's own replies
// (status, property text, module list, errors that remove modules) and every
// module's replies, in chunks as a serial link delivers them, with the
// deferred deletes of removed modules run between the chunks.

#include "taviro.h"
#include "zqmodulefreq.h"
#include "zqmodulefw.h"

#include <QCoreApplication>

namespace {
class FuzzDevice : public Taviro
{
public:
    using Taviro::receiveBytes;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_link";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = [] {
        qputenv("QT_LOGGING_RULES", "*.debug=false");
        return new QCoreApplication(argc, argv);
    }();
    Q_UNUSED(app);

    FuzzDevice device;
    // Every module kind from the start, with the two this controller's factory
    // makes none of; the input may remove some and list others.
    for (int kind = 1; kind <= 17; ++kind)
        device.createModule(ZqModule::typeModule(kind));
    device.addModule(new ZqModuleFreq(&device));
    device.addModule(new ZqModuleFW(&device));

    // The first byte sets the size of the chunks the rest arrives in.
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int chunk = input.isEmpty() ? 1 : qMax(1, int(quint8(input.at(0))));
    for (int at = 1; at < input.size(); at += chunk) {
        device.receiveBytes(input.mid(at, chunk));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}
