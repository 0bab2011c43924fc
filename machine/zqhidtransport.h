#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

// The USB HID device under the pendant, opened by vendor and product id.
class ZqHidTransport
{
public:
    virtual ~ZqHidTransport() = default;

    // False when no such device answers; nothing is left open then.
    virtual bool open(quint16 vendorId, quint16 productId) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // One input report of at most `size` bytes: its length, 0 when none came
    // within timeoutMs (0: do not wait), -1 when the device failed.
    virtual int read(quint8 *data, int size, int timeoutMs) = 0;
    // One feature report, its report id in byte 0: the bytes sent, -1 on failure.
    virtual int sendFeatureReport(const QByteArray &report) = 0;
    // Every HID device present, one line each, for diagnostics.
    virtual QStringList devices() const = 0;
};
