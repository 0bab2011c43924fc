#pragma once

// A pendant on a script: what the test queues is what the next reads get,
// one entry a read.
//
//     auto *hid = new FakeHidTransport;             // the pendant owns it
//     ZqXHC xhc{std::unique_ptr<ZqHidTransport>(hid)};
//     hid->queue("04 00 01 00 0d 11 00 1f");        // one report, in hex
//     hid->queueError();                             // the device fails
//     hid->present = false;                          // unplugged: opens fail

#include "zqhidtransport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QVector>

#include <algorithm>
#include <cstring>

class FakeHidTransport : public ZqHidTransport
{
public:
    bool present = true;
    int sendResult = -2;            // what a feature report returns; -2: its size
    QList<QByteArray> reads;        // a null entry is a read error
    QList<QByteArray> sent;         // feature reports, in order
    QVector<qint64> openTimes;      // ms of each open attempt since construction
    quint16 vendorId = 0, productId = 0;

    FakeHidTransport() { clock.start(); }

    void queue(const char *hex) { reads.append(QByteArray::fromHex(hex)); }
    void queueError() { reads.append(QByteArray()); }
    bool drained() const { return reads.isEmpty(); }

    bool open(quint16 vid, quint16 pid) override
    {
        openTimes.append(clock.elapsed());
        vendorId = vid;
        productId = pid;
        opened = present;
        return opened;
    }
    bool isOpen() const override { return opened; }
    void close() override { opened = false; }
    int read(quint8 *data, int size, int) override
    {
        if (!opened)
            return -1;
        if (reads.isEmpty())
            return 0;
        const QByteArray next = reads.takeFirst();
        if (next.isNull())
            return -1;
        const int n = std::min(size, int(next.size()));
        std::memcpy(data, next.constData(), size_t(n));
        return n;
    }
    int sendFeatureReport(const QByteArray &report) override
    {
        if (!opened)
            return -1;
        sent.append(report);
        return sendResult == -2 ? report.size() : sendResult;
    }
    QStringList devices() const override { return present ? QStringList{"10ce:eb93 pendant"} : QStringList(); }

private:
    QElapsedTimer clock;
    bool opened = false;
};
