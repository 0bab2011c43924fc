#pragma once

#include <QByteArray>
#include <QMutex>

#include <functional>

// The frames waiting to go to the controller, back to back: filled from any
// thread, emptied by the link's own. A request already waiting since the
// last command is not queued again. One question may be marked: the link
// learns when the packet that carries it leaves.
class ZqLinkQueue
{
public:
    // A command: requests after it are asked anew.
    void append(const QByteArray &frames);
    // A request: dropped when the same one waits since the last command.
    void appendQuery(const QByteArray &frame);
    // Ahead of everything waiting (the heartbeat's answers).
    void prepend(const QByteArray &frames);
    // A request whose leaving the link follows; one at a time.
    void appendMarked(const QByteArray &frame);
    bool hasMark() const;
    // Only the frames `keep` accepts (each without its length byte) stay.
    void keepOnly(const std::function<bool(const QByteArray &)> &keep);
    // Everything, for a serial port that takes any amount.
    QByteArray takeAll();
    // The frames of the next UDP packet; `markLeft` tells whether the marked
    // question goes with them.
    QByteArray takePacket(bool *markLeft);
    bool isEmpty() const;
    void clear();

private:
    bool waits(const QByteArray &frame) const;
    void taken(int bytes, bool *markLeft);

    mutable QMutex m_lock;
    QByteArray m_out;
    int m_queriesFrom = 0;   // where the requests since the last command begin
    int m_markAt = 0;        // the end of the marked question; 0 none
};
