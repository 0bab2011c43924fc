#ifndef ZQSIMWRITER_H
#define ZQSIMWRITER_H

#include <QByteArray>

// Builds the arguments of one reply, little-endian, reals as 32-bit IEEE.
class ZqSimWriter
{
public:
    ZqSimWriter &u8(quint32 v) { return put(v, 1); }
    ZqSimWriter &u16(quint32 v) { return put(v, 2); }
    ZqSimWriter &i16(qint32 v) { return put(quint32(v), 2); }
    ZqSimWriter &u32(quint32 v) { return put(v, 4); }
    ZqSimWriter &i32(qint32 v) { return put(quint32(v), 4); }
    ZqSimWriter &u64(quint64 v) { return put(v, 8); }
    ZqSimWriter &f32(float v);
    ZqSimWriter &bytes(const QByteArray &b) { m_data += b; return *this; }

    const QByteArray &data() const { return m_data; }
    operator QByteArray() const { return m_data; }

    // A whole frame: length byte (counting itself), module kind, reply code, arguments.
    static QByteArray frame(quint8 kind, quint8 code, const QByteArray &args = QByteArray());

private:
    ZqSimWriter &put(quint64 v, int n);

    QByteArray m_data;
};

#endif
