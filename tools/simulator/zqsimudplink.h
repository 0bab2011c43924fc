#ifndef ZQSIMUDPLINK_H
#define ZQSIMUDPLINK_H

#include "zqsimlink.h"

#include <QHash>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

// The controller's UDP side on port 2020: numbered packets of whole frames,
// a one-byte acknowledgement for each, repeats acknowledged and dropped, and
// one unacknowledged packet of its own in flight per peer, resent until acked.
class ZqSimUdpLink : public ZqSimLink
{
    Q_OBJECT
public:
    ZqSimUdpLink(ZqSimFaults *faults, ZqSimFrameLog *log, QObject *parent);
    ~ZqSimUdpLink() override;

    bool bind(const QHostAddress &address, quint16 port, QString *error);
    void send(const QByteArray &frame) override;
    void restart() override;
    QString peer() const override;
    void select(const QString &peer) override;
    void forge(int counter, const QByteArray &frames) override;

private:
    struct Peer {
        QHostAddress address;
        quint16 port = 0;
        int lastRx = -1;        // no packet accepted yet: nothing counts as a repeat
        quint8 txCounter = 0;
        QByteArray queue;
        QByteArray inFlight;
        int resendMs = 0;
        int tries = 0;
        QTimer resend;
    };

    void readPending();
    void receive(Peer *peer, const QByteArray &datagram);
    Peer *peerAt(const QHostAddress &address, quint16 port);
    static QString key(const QHostAddress &address, quint16 port);
    void flushSoon();
    void compose(Peer *peer);
    void resend(Peer *peer);
    void transmit(Peer *peer, const QByteArray &datagram, bool packet);

    QUdpSocket m_socket;
    QHash<QString, Peer *> m_peers;
    Peer *m_current = nullptr;
    bool m_flushPending = false;
};

#endif
