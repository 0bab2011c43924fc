/*
 * Builds integers from bytes, lowest first, so 0x34 0x12 reads as 0x1234; floats reuse the same 32
 * bits.
 */
#include "zqsimreader.h"

#include <cstring>

quint64 ZqSimReader::take(int n)
{
    if (remaining() < n) {
        m_ok = false;
        // Jumping to the end makes later, shorter reads fail too.
        m_pos = m_data.size();
        return 0;
    }
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v |= quint64(quint8(m_data[m_pos + i])) << (8 * i);
    m_pos += n;
    return v;
}

float ZqSimReader::f32()
{
    const quint32 bits = u32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

QByteArray ZqSimReader::rest()
{
    const QByteArray r = m_data.mid(m_pos);
    m_pos = m_data.size();
    return r;
}
