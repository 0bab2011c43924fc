#pragma once

#include <QByteArray>
#include <QtEndian>
#include <cstring>

// Bounds-checked little-endian reader of one reply. A read that would pass the
// end of the frame reads nothing, writes a debug line and returns false.
class ZqFrameReader
{
public:
    explicit ZqFrameReader(const QByteArray &frame) : m_data(frame) {}

    template<typename... T>
    bool read(T &...values)
    {
        if (!has((int(sizeof(T)) + ... + 0)))
            return false;
        (take(values), ...);
        return true;
    }
    bool readBytes(int count, QByteArray &bytes);
    bool skip(int count);

    int remaining() const { return m_data.size() - m_pos; }
    const QByteArray &data() const { return m_data; }

private:
    bool has(int count);

    template<typename T>
    void take(T &value)
    {
        static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "plain numbers only");
        if constexpr (std::is_floating_point_v<T>) {
            static_assert(sizeof(T) == 4, "the controller sends 32-bit reals");
            const quint32 raw = qFromLittleEndian<quint32>(m_data.constData() + m_pos);
            std::memcpy(&value, &raw, sizeof value);
        } else {
            value = T(qFromLittleEndian<std::make_unsigned_t<T>>(m_data.constData() + m_pos));
        }
        m_pos += int(sizeof(T));
    }

    QByteArray m_data;
    int m_pos = 0;
};
