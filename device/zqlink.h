#pragma once

#include "zqdevice.h"
#include "zqlinkqueue.h"
#include "zqpacketwindow.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSerialPort>
#include <QVector>

#include <atomic>

class QTimer;
class QUdpSocket;

// What the link took for the device's thread, in order: an
// acknowledgement of the packet in flight, or the frames of one packet
// (serial: of one read) of the controller.
struct ZqLinkArrival
{
    bool acknowledged = false;
    QVector<QByteArray> frames;
    QVector<qint64> heartAnswered;   // when the link answered a heartbeat request in it (ms)
};

// The link's own object, in a thread of its own: it reads the port or the
// socket, judges the controller's packets by their counters, acknowledges
// them, answers the heartbeat and sends what the device queued, and
// nothing else. What the frames mean is read in the device's thread, which
// may be held up by other work: the controller's heartbeat must not wait
// for it. The device queues frames into one queue and takes arrivals from
// another; everything else of the link is called in the link's thread.
class ZqLink : public QObject
{
    Q_OBJECT
public:
    using Datagram = ZqDevice::Datagram;

    explicit ZqLink(ZqLinkQueue *queue);
    ~ZqLink() override;

    // The link's thread.
    bool open(ZqDevice::typeInterface kind, const QString &portName, const QHostAddress &address);
    void close();
    void sendQueued();
    // The serial port's last frames written before it closes.
    void flushSerial(int ms);
    void reopenSerialPort();
    // The network link was reset: the packet in flight is given up.
    void forgetPacket();
    static void raisePriority();

    // Any thread.
    QVector<ZqLinkArrival> takeArrivals();
    bool isSerialOpen() const { return m_serialOpen; }
    bool isUdpOpen() const { return m_udpOpen; }
    // Nothing queued and no packet waits for its acknowledgement.
    bool isSent() const;
    qint64 sinceHeardMs(bool acknowledgements) const;
    // Whether the link may answer the controller's heartbeat (open, and
    // the controller no other program's).
    void setAnswering(bool answering) { m_answering = answering; }
    // The device's thread reading nothing this long hangs (ms).
    void setHeldUpMs(int ms) { m_heldUpMs = ms; }
    // The controller answered since the link opened: a packet that goes
    // unacknowledged is then told.
    void setHeard(bool heard) { m_heard = heard; }

    // The caller's thread, as the fuzzers drive the link.
    void receiveSerial(const QByteArray &bytes);
    void receiveUdp(const QVector<Datagram> &datagrams);

    // For the tests' eyes.
    QUdpSocket *socket() const { return m_udp; }
    bool isAsking() const;
    quint16 resendInterval() const;
    int sendFailures() const;

signals:
    // The first arrival since the device's thread last took them.
    void arrived();
    void told(const QString &text, int code);
    // Reopening the serial port failed, a retry is due; it opened again.
    void reopenFailed();
    void reopened();

private:
    // What one notification of the socket brought besides packets taken.
    struct Reception
    {
        bool acknowledged = false;   // the packet in flight arrived
        bool stray = false;          // a packet outside the window
        int answers = 0;             // heartbeat requests answered
    };
    void readPending();
    bool udpConnected() const;
    void readStalledSocket();
    void receiveAcknowledgement(quint8 counter, Reception &reception);
    void receivePacket(const QByteArray &datagram, Reception &reception);
    static bool carriesStatus(const QByteArray &payload);
    int answerHeart(ZqLinkArrival &arrival);
    void queueArrival(ZqLinkArrival &&arrival);
    void sendHeartAnswers(int answers);
    void askAfterStray();
    void transmitPacket();
    void resend();
    void reportSendFailure(bool failed);
    void onSerialError(QSerialPort::SerialPortError error);
    bool openUdp(const QHostAddress &address);

    ZqLinkQueue *m_queue;
    QSerialPort *m_serial;
    QUdpSocket *m_udp;
    QTimer *m_sendTimer;
    QTimer *m_resendTimer;
    QTimer *m_reopenTimer;   // retries opening a lost serial port
    QTimer *m_strayTimer;    // the next question after strays, when they came too fast
    QHostAddress m_address;
    std::atomic<bool> m_serialOpen{false};
    std::atomic<bool> m_udpOpen{false};
    std::atomic<bool> m_answering{false};
    std::atomic<bool> m_heard{false};
    std::atomic<int> m_heldUpMs{1000};
    std::atomic<qint64> m_lastHeardMs{0};   // when the controller's last packet was taken
    std::atomic<qint64> m_lastAckMs{0};     // when the packet in flight was last acknowledged

    // The link thread's own, under m_lock: the fuzzers' thread reads through
    // the same code, and the tests look.
    mutable QMutex m_lock;
    QByteArray m_serialIn;   // received serial bytes not yet cut into frames
    QByteArray m_packet;     // the packet in flight, kept for resending
    bool m_waitAck = false;
    quint8 m_sendCount = 0;
    ZqPacketWindow m_window;
    QList<QByteArray> m_heldPackets;   // of a numbering not yet taken, acknowledged and kept
    int m_questionPacket = -1;         // the packet that carried the status asked after a stray
    qint64 m_strayAskedMs = 0;         // when that question was last queued
    // A refusal seen on the connected socket stops its read notices until a
    // datagram is read: the send timer reads then. The socket and the port
    // tell their errors from inside a write, which may hold m_lock: these
    // two are set without it.
    std::atomic<bool> m_readStalled{false};
    std::atomic<bool> m_serialLost{false};
    quint16 m_resendInterval = 0;
    bool m_pingReported = false;   // until the next acknowledgement
    int m_sendFailures = 0;
    QVector<ZqLinkArrival> m_arrivals;
    qint64 m_arrivalsSince = 0;   // when the oldest arrival not yet taken came (ms); 0 none
};
