#pragma once

#include "zqhidtransport.h"

struct hid_device_;

// The pendant through hidapi's hidraw back end. Reads and feature reports go
// through two handles on the same device, so a display write never waits
// behind a read.
class ZqHidApiTransport : public ZqHidTransport
{
public:
    ZqHidApiTransport();
    ~ZqHidApiTransport() override;

    bool open(quint16 vendorId, quint16 productId) override;
    bool isOpen() const override { return readHandle && featureHandle; }
    void close() override;
    int read(quint8 *data, int size, int timeoutMs) override;
    int sendFeatureReport(const QByteArray &report) override;
    QStringList devices() const override;

private:
    hid_device_ *readHandle = nullptr;
    hid_device_ *featureHandle = nullptr;
};
