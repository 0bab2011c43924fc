#ifndef ZQSIMLINK_H
#define ZQSIMLINK_H

#include <QByteArray>
#include <QList>
#include <QObject>

class ZqSimFaults;
class ZqSimFrameLog;

// One way into the controller: hands whole received frames (length byte
// included) on and sends frames back to whoever spoke last.
class ZqSimLink : public QObject
{
    Q_OBJECT
public:
    ZqSimLink(const QString &name, ZqSimFaults *faults, ZqSimFrameLog *log, QObject *parent);

    QString name() const { return m_name; }
    virtual void send(const QByteArray &frame) = 0;
    // A rebooting board loses what waits to be sent and its packet counters.
    virtual void restart() = 0;

    // Cuts whole frames from the front of buffer; a partial frame stays.
    // A length of 0 cannot be resynchronised on, so the buffer is discarded.
    static QList<QByteArray> cut(QByteArray &buffer);

signals:
    void frameReceived(const QByteArray &frame, ZqSimLink *link);

protected:
    void deliver(QByteArray &buffer);

    ZqSimFaults *m_faults;
    ZqSimFrameLog *m_log;

private:
    QString m_name;
};

#endif
