/*
 * Builds and splits length-prefixed frames: received bytes are cut into payloads, and queued
 * output is divided into packets by walking the same prefixes.
 */
#include "zqlinkframe.h"
#include "zqlogdevice.h"


QByteArray ZqLinkFrame::frame(const QByteArray &data)
{
    // 254 bytes give a length of 255; one more would wrap the length byte to 0.
    if (data.isEmpty() || data.size() > maxCommand)
        return QByteArray();
    QByteArray out;
    out.reserve(data.size() + 1);
    out.append(char(data.size() + 1));
    out.append(data);
    return out;
}

QVector<QByteArray> ZqLinkFrame::cut(QByteArray &buffer)
{
    QVector<QByteArray> frames;
    int pos = 0;
    while (pos < buffer.size()) {
        const int length = quint8(buffer.at(pos));
        // A zero length would never advance pos; frames already cut are still returned.
        if (length == 0) {
            qCDebug(lcDevice) << "ZqLinkFrame::cut" << "size==0 !!!";
            buffer.clear();
            return frames;
        }
        if (length > buffer.size() - pos)
            break;
        if (length > 1)
            frames.append(buffer.mid(pos + 1, length - 1));
        pos += length;
    }
    buffer.remove(0, pos);
    return frames;
}

QByteArray ZqLinkFrame::takePacket(QByteArray &output)
{
    if (output.size() <= maxPacketPayload) {
        QByteArray all;
        all.swap(output);
        return all;
    }
    // The first frame always goes, so a packet never stalls on its size.
    int taken = quint8(output.at(0));
    // Taking nothing would leave the output stuck at this zero byte.
    if (taken == 0)
        taken = 1;
    while (taken < output.size()) {
        const int next = quint8(output.at(taken));
        // With more than 255 bytes queued, frames of 200 and 54 leave together; after 200, one of
        // 55 waits.
        if (next == 0 || taken + next > maxPacketSplit)
            break;
        taken += next;
    }
    const QByteArray packet = output.left(taken);
    output.remove(0, taken);
    return packet;
}
