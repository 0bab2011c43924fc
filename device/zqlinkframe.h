#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QVector>

// The controller's frame: [length][module kind][code][little-endian arguments],
// the length byte counting the whole frame. Reals travel as 32-bit floats.
class ZqLinkFrame
{
public:
    static constexpr int maxFrame = 255;
    static constexpr int maxCommand = maxFrame - 1;   // kind, code and arguments
    static constexpr int maxPacketPayload = 255;      // whole output buffer in one datagram
    static constexpr int maxPacketSplit = 254;        // frames taken when the buffer is larger

    // [code][args...] in the controller's byte order; the caller picks each
    // argument's width by its type (quint8, qint16, quint32, float ...).
    template<typename... Args>
    static QByteArray command(quint8 code, Args... args)
    {
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream.setByteOrder(QDataStream::LittleEndian);
        stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
        stream << code;
        ((stream << args), ...);
        return out;
    }

    // Length byte in front of a command that already starts with its kind byte.
    // Empty or over-long data gives an empty frame.
    static QByteArray frame(const QByteArray &data);

    // Cuts every whole frame off the front of the buffer and returns them
    // without their length bytes. An incomplete frame stays in the buffer; a
    // length byte of 0 throws the whole buffer away.
    static QVector<QByteArray> cut(QByteArray &buffer);

    // Takes the frames of the next UDP packet off the front of the output buffer.
    static QByteArray takePacket(QByteArray &output);
};
