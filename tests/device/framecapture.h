#pragma once

#include "taviro.h"

#include <QByteArrayList>

// A controller device that keeps every command it accepts (kind byte first)
// instead of waiting for a link, so encoders can be checked byte for byte.
class FrameCapture : public Taviro
{
public:
    bool sendCommand(const QByteArray &data) override
    {
        if (!Taviro::sendCommand(data))
            return false;
        sent.append(data);
        return true;
    }
    // Requests for data are captured as sent, each one.
    bool sendQuery(const QByteArray &data) override { return sendCommand(data); }
    // Commands sent since the last call, as hex without the kind byte.
    QStringList take()
    {
        QStringList hex;
        for (const QByteArray &data : qAsConst(sent))
            hex << QString::fromLatin1(data.mid(1).toHex(' '));
        sent.clear();
        return hex;
    }
    QByteArrayList sent;
};
