#ifndef ZQSIMFRAMELOG_H
#define ZQSIMFRAMELOG_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <deque>

class ZqSimClock;

// Every frame the controller executed or sent and every link event, stamped
// with the simulated time. Read back through the control channel.
class ZqSimFrameLog
{
public:
    explicit ZqSimFrameLog(const ZqSimClock *clock) : m_clock(clock) {}

    void frame(const QString &dir, const QString &link, const QByteArray &bytes);
    void event(const QString &link, const QString &text);
    QStringList lines(const QString &filter = QString()) const;
    void clear() { m_records.clear(); }

    static QString hex(const QByteArray &bytes);

private:
    struct Record { qint64 us; QString dir; QString link; QString text; };
    void add(const QString &dir, const QString &link, const QString &text);

    const ZqSimClock *m_clock;
    // Drops its oldest one at a time: a block dropped at once stalled the
    // controller's time for milliseconds, its buffer running on meanwhile.
    std::deque<Record> m_records;
};

#endif
