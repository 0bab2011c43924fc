/*
 * Splits received bytes into whole frames and passes them on in order. A derived link hands its
 * buffer to deliver(), which takes out the complete frames with cut() and emits each one.
 */
#include "zqsimlink.h"

#include "zqsimframelog.h"

ZqSimLink::ZqSimLink(const QString &name, ZqSimFaults *faults, ZqSimFrameLog *log, QObject *parent)
    : QObject(parent), m_faults(faults), m_log(log), m_name(name)
{
}

QList<QByteArray> ZqSimLink::cut(QByteArray &buffer)
{
    QList<QByteArray> frames;
    while (!buffer.isEmpty()) {
        // The cast keeps lengths above 127 positive where char is signed.
        const int len = quint8(buffer[0]);
        if (len == 0) {
            buffer.clear();
            break;
        }
        // Length byte 8 with only 5 bytes present: the frame waits for the rest.
        if (len > buffer.size())
            break;
        frames << buffer.left(len);
        buffer.remove(0, len);
    }
    return frames;
}

void ZqSimLink::deliver(QByteArray &buffer)
{
    if (!buffer.isEmpty() && buffer.at(0) == 0)
        m_log->event(m_name, QStringLiteral("length 0, input discarded"));
    // Every frame is its sender's: answering a stranger's question selects
    // the owner again for what follows it.
    const QString from = peer();
    for (const QByteArray &f : cut(buffer)) {
        select(from);
        emit frameReceived(f, this);
    }
}
