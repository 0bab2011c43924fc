#ifndef ZQSIMREADER_H
#define ZQSIMREADER_H

#include <QByteArray>

// Bounds-checked little-endian reader of one command's arguments. Reading past
// the end yields 0 and clears ok(), so a short command is refused, never overread.
class ZqSimReader
{
public:
    explicit ZqSimReader(const QByteArray &data, int pos = 0) : m_data(data), m_pos(pos) {}

    quint8 u8() { return quint8(take(1)); }
    quint16 u16() { return quint16(take(2)); }
    qint16 i16() { return qint16(take(2)); }
    quint32 u32() { return quint32(take(4)); }
    qint32 i32() { return qint32(take(4)); }
    float f32();
    QByteArray rest();

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    int remaining() const { return qMax(0, m_data.size() - m_pos); }

private:
    quint64 take(int n);

    QByteArray m_data;
    int m_pos;
    bool m_ok = true;
};

#endif
