// Feeds arbitrary datagrams through the UDP receive path of a fresh
// controller device per input: the sender check, the packet counter and its
// window (repeats, late copies, a numbering begun anew), datagrams of every
// size up to past the read limit, and the decoding of the packets taken.
// The input is a run of records, each [control][size low][size high][bytes]:
// control bit 0 sends from another address, bit 1 from another port, bit 2
// ends the socket's notification after this datagram; the size is taken
// modulo 600 and cut to the bytes left.

#include "fuzzstart.h"

namespace {
// Never opened: acknowledgements go nowhere.
const QHostAddress controller(QStringLiteral("127.0.0.1"));
const QHostAddress stranger(QStringLiteral("127.0.0.2"));
constexpr int maxFuzzDatagram = 600;

enum Control : quint8 { fromStranger = 1, fromOtherPort = 2, endNotification = 4 };

class FuzzDevice : public Taviro
{
public:
    using Taviro::Datagram;
    using Taviro::receiveDatagrams;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    startFuzzApplication("fuzz_udp");

    FuzzDevice device;
    device.initUdpSocket(controller);
    addEveryModule(device);

    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    QVector<FuzzDevice::Datagram> notification;
    int at = 0;
    while (at + 3 <= input.size()) {
        const quint8 control = quint8(input.at(at));
        const int length = (quint8(input.at(at + 1)) | quint8(input.at(at + 2)) << 8) % maxFuzzDatagram;
        at += 3;
        FuzzDevice::Datagram datagram;
        datagram.data = input.mid(at, length);
        at += datagram.data.size();
        datagram.sender = control & fromStranger ? stranger : controller;
        datagram.port = control & fromOtherPort ? ZqDevice::controllerPort + 1 : ZqDevice::controllerPort;
        notification << datagram;
        if (control & endNotification) {
            device.receiveDatagrams(notification);
            notification.clear();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    device.receiveDatagrams(notification);
    return 0;
}
