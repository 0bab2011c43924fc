#pragma once

#include <QtGlobal>

// The USB HID device under the pendant, opened by vendor and product id.
class ZqHidTransport
{
public:
    virtual ~ZqHidTransport() = default;
    virtual bool open(quint16 vendorId, quint16 productId) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
};

// A program built without HID support: there is never a pendant.
class ZqNoHidTransport : public ZqHidTransport
{
public:
    bool open(quint16, quint16) override { return false; }
    bool isOpen() const override { return false; }
    void close() override {}
};
