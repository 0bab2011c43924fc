#include "zqlinkqueue.h"

#include "zqlinkframe.h"

#include <cstring>
#include <utility>

void ZqLinkQueue::append(const QByteArray &frames)
{
    QMutexLocker lock(&m_lock);
    m_out.append(frames);
    m_queriesFrom = m_out.size();
}

// One packet is in flight at a time: while it waits, the timers' polls would
// queue up behind it without end (a link slowed to a packet in 300 ms gathers
// seconds of them) and a stop sent then would wait behind them all. The same
// request waiting since the last command brings the same answer; one queued
// before a command is answered before the command acts.
void ZqLinkQueue::appendQuery(const QByteArray &frame)
{
    QMutexLocker lock(&m_lock);
    if (!waits(frame))
        m_out.append(frame);
}

bool ZqLinkQueue::waits(const QByteArray &frame) const
{
    for (int at = m_queriesFrom; at < m_out.size() && quint8(m_out.at(at)) != 0; at += quint8(m_out.at(at)))
        if (quint8(m_out.at(at)) == frame.size() && at + frame.size() <= m_out.size()
            && memcmp(m_out.constData() + at, frame.constData(), size_t(frame.size())) == 0)
            return true;
    return false;
}

void ZqLinkQueue::prepend(const QByteArray &frames)
{
    QMutexLocker lock(&m_lock);
    m_out.prepend(frames);
    m_queriesFrom += frames.size();
    if (m_markAt > 0)
        m_markAt += frames.size();
}

void ZqLinkQueue::appendMarked(const QByteArray &frame)
{
    QMutexLocker lock(&m_lock);
    if (!waits(frame))
        m_out.append(frame);
    m_markAt = m_out.size();
}

bool ZqLinkQueue::hasMark() const
{
    QMutexLocker lock(&m_lock);
    return m_markAt > 0;
}

void ZqLinkQueue::keepOnly(const std::function<bool(const QByteArray &)> &keep)
{
    QMutexLocker lock(&m_lock);
    QByteArray kept;
    for (const QByteArray &frame : ZqLinkFrame::cut(m_out))
        if (keep(frame))
            kept += ZqLinkFrame::frame(frame);
    m_out = kept;
    m_queriesFrom = 0;
    m_markAt = 0;
}

QByteArray ZqLinkQueue::takeAll()
{
    QMutexLocker lock(&m_lock);
    const QByteArray out = std::exchange(m_out, QByteArray());
    taken(out.size(), nullptr);
    return out;
}

QByteArray ZqLinkQueue::takePacket(bool *markLeft)
{
    QMutexLocker lock(&m_lock);
    const QByteArray frames = ZqLinkFrame::takePacket(m_out);
    taken(frames.size(), markLeft);
    return frames;
}

// The queue has lost `bytes` from its front.
void ZqLinkQueue::taken(int bytes, bool *markLeft)
{
    m_queriesFrom = qMax(0, m_queriesFrom - bytes);
    const bool left = m_markAt > 0 && (m_markAt -= bytes) <= 0;
    if (left)
        m_markAt = 0;
    if (markLeft)
        *markLeft = left;
}

bool ZqLinkQueue::isEmpty() const
{
    QMutexLocker lock(&m_lock);
    return m_out.isEmpty();
}

void ZqLinkQueue::clear()
{
    QMutexLocker lock(&m_lock);
    m_out.clear();
    m_queriesFrom = 0;
    m_markAt = 0;
}
