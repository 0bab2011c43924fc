#pragma once

#include "taviro.h"

#include <QStringList>

// A controller device that keeps the commands its modules send instead of
// queueing them, as "kind code args" hex text.
class CaptureDevice : public Taviro
{
public:
    bool sendCommand(const QByteArray &data) override
    {
        sent << QString::fromLatin1(data.toHex(' '));
        return true;
    }
    bool sendQuery(const QByteArray &data) override { return sendCommand(data); }

    QStringList take()
    {
        const QStringList out = sent;
        sent.clear();
        return out;
    }

    // The module of a kind, created through the factory as the controller's
    // module list would, with its properties request already taken.
    template<class M>
    M *module(typeModule kind)
    {
        M *m = static_cast<M *>(createModule(kind));
        sent.clear();
        return m;
    }

    QStringList sent;
};

inline QByteArray hexBytes(const QString &text)
{
    return QByteArray::fromHex(text.toLatin1());
}
