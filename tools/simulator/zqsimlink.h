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
    // The host that spoke last on this link, and the one sends go to.
    virtual QString peer() const { return name(); }
    virtual void select(const QString &peer) { Q_UNUSED(peer) }
    // One datagram of whole frames outside the numbering to the selected
    // host: a stranger's, for the tests; counter -1 - N takes the one N after
    // the one the link would use next. A link without numbering sends the
    // frames as they are.
    virtual void forge(int counter, const QByteArray &frames)
    {
        Q_UNUSED(counter)
        send(frames);
    }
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
