/*
 * Appends integers low byte first by shifting, so the result does not depend on the host's byte
 * order.
 */
#include "zqsimwriter.h"

#include <cstring>

ZqSimWriter &ZqSimWriter::put(quint64 v, int n)
{
    for (int i = 0; i < n; ++i)
        m_data.append(char((v >> (8 * i)) & 0xFF));
    return *this;
}

ZqSimWriter &ZqSimWriter::f32(float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    return u32(bits);
}

QByteArray ZqSimWriter::frame(quint8 kind, quint8 code, const QByteArray &args)
{
    QByteArray f;
    f.reserve(3 + args.size());
    // args may hold at most 252 bytes, or the length exceeds one byte.
    f.append(char(3 + args.size()));
    f.append(char(kind));
    f.append(char(code));
    f.append(args);
    return f;
}
