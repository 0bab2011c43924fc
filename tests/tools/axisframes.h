#pragma once

// The little-endian arguments of raw frames, and the axis commands more than
// one of the simulator's tests sends, as the hex text UdpHost takes.

#include "udphost.h"

#include <QtEndian>

#include <cstring>

inline QString hexOf(const QByteArray &b)
{
    return UdpHost::hex(b);
}

inline QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Floats travel as 32-bit IEEE.
inline QByteArray lef(float f)
{
    quint32 bits;
    memcpy(&bits, &f, 4);
    return le32(bits);
}

// A move of the axis to pos counts at feed counts/s.
inline QString movPos(int axis, qint32 pos, float feed)
{
    return hexOf(QByteArray::fromHex("0D010102") + char(axis) + le32(quint32(pos)) + lef(feed));
}

// The axis's profile: acceleration, deceleration, start and top speed, kind.
inline QString mpar(int axis, float a, float d, float vs, float vm, int kind)
{
    return hexOf(QByteArray::fromHex("150110") + char(axis) + lef(a) + lef(d) + lef(vs) + lef(vm) + char(kind));
}
