// Feeds arbitrary controller input through the whole receive path of a fresh
// controller device per input: the frame cutter, the device's own replies
// (status, property text, module list, errors that remove modules) and every
// module's replies, in chunks as a serial link delivers them, with the
// deferred deletes of removed modules run between the chunks.

#include "fuzzstart.h"

namespace {
class FuzzDevice : public Taviro
{
public:
    using Taviro::receiveBytes;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication("fuzz_link");

    FuzzDevice device;
    addEveryModule(device);

    // The first byte sets the size of the chunks the rest arrives in.
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int chunk = input.isEmpty() ? 1 : qMax(1, int(quint8(input.at(0))));
    for (int at = 1; at < input.size(); at += chunk) {
        device.receiveBytes(input.mid(at, chunk));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return 0;
}
