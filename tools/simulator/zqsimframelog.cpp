/*
 * Collects frames and events as time-stamped text records, up to a fixed number, and formats them
 * when asked. Both entry points end in add(), which takes the time from the clock.
 */
#include "zqsimframelog.h"

#include "zqsimclock.h"

// Bounded so a simulator left running for hours does not grow without end.
static const size_t maxRecords = 200000;

void ZqSimFrameLog::frame(const QString &dir, const QString &link, const QByteArray &bytes)
{
    add(dir, link, hex(bytes));
}

void ZqSimFrameLog::event(const QString &link, const QString &text)
{
    add(QStringLiteral("ev"), link, text);
}

void ZqSimFrameLog::add(const QString &dir, const QString &link, const QString &text)
{
    if (m_records.size() >= maxRecords)
        m_records.pop_front();
    m_records.push_back(Record{m_clock->nowUs(), dir, link, text});
}

QStringList ZqSimFrameLog::lines(const QString &filter) const
{
    QStringList out;
    for (const Record &r : m_records) {
        // The filter must equal the direction or the link name; "ev" selects events.
        if (!filter.isEmpty() && r.dir != filter && r.link != filter)
            continue;
        // Microseconds become milliseconds: 1234567 prints as 1234.567.
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(QString::number(r.us / 1000.0, 'f', 3), r.dir, r.link, r.text);
    }
    return out;
}

QString ZqSimFrameLog::hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}
