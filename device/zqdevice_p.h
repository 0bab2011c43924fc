#pragma once

// The device's own state, shared by the files the class is split into; no
// other part of the program includes it.

#include "zqdevice.h"
#include "zqpacketwindow.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QSerialPort>
#include <QTimer>
#include <QThread>
#include <QUdpSocket>
#include <QVector>

#include <atomic>

// What the link thread took for the device's thread, in order: an
// acknowledgement of the packet in flight, or the frames of one packet
// (serial: of one read) of the controller.
struct ZqLinkArrival
{
    bool acknowledged = false;
    QVector<QByteArray> frames;
    QVector<qint64> heartAnswered;   // when the link thread answered a heartbeat request in it (ms)
};

class ZqDevicePrivate
{
public:
    enum linkFlag : quint32 {
        flagOpen = 1,
        flagReceived = 2,
        flagHeartReconnect = 4,   // no operation sets it: a heartbeat time-out reopens nothing
        flagWaitAck = 8,
    };

    // A status report of a reset waits for the controller's UID and a
    // second report before anything is done about it.
    enum class Confirm { None, Asked, UidSeen };

    // A held reply waits for a status report; a request lost (a controller that
    // restarted with it) is asked again after this.
    static constexpr int confirmRetryMs = 500;
    // A controller in use by another program is asked this often whether it is free.
    static constexpr int inUsePollMs = 1000;

    using Arrival = ZqLinkArrival;

    ZqDevicePrivate();
    ~ZqDevicePrivate();
    static ZqDevicePrivate *get(ZqDevice *device) { return device->d.get(); }
    void stopLink();
    // Monotonic milliseconds, the clock of the link's times.
    static qint64 nowMs();

    // Lock order, never reversed: read lock before packet lock (receiving),
    // output lock before packet lock (sending), connect lock before packet
    // lock (recovery), read lock before output lock (clearBuf).
    mutable QMutex m_readLock;
    QMutex m_outLock;
    QMutex m_packetLock;
    QMutex m_connectLock;
    QByteArray m_out;
    int m_queriesFrom = 0;   // where m_out's frames since the last command begin

    // The link's own thread reads the port or socket, acknowledges, answers
    // the controller's heartbeat and sends, and nothing else: the frames it
    // takes are read in the device's thread. The port, the socket and their
    // timers live there, children of m_link; it runs from the first opening.
    QThread m_linkThread;
    QObject *m_link;
    QSerialPort *m_serial;
    QUdpSocket *m_udp;
    QTimer *m_sendTimer;
    QTimer *m_resendTimer;
    QTimer *m_reopenTimer;     // retries opening a lost serial port
    QString m_portName;
    QHostAddress m_address;
    std::atomic<bool> m_serialOpen{false};
    std::atomic<bool> m_udpOpen{false};
    std::atomic<quint32> m_flags{0};
    std::atomic<qint64> m_lastHeardMs{0};   // when the link thread last took the controller's packet
    std::atomic<qint64> m_lastAckMs{0};     // when it last had an acknowledgement of the packet in flight

    // The link thread's own (packet lock).
    QByteArray m_serialIn;     // received serial bytes not yet cut into frames
    QByteArray m_packet;
    quint8 m_sendCount = 0;
    ZqPacketWindow m_window;
    // Packets of a numbering not yet taken, acknowledged and kept.
    QList<QByteArray> m_heldPackets;
    // The status asked after a stray: the bytes of the output up to its end,
    // then the counter of the packet that carried it (-1 none).
    int m_questionAt = 0;
    int m_questionPacket = -1;
    // A refusal seen on the connected socket stops its read notices until a
    // datagram is read: the send timer reads then.
    bool m_readStalled = false;
    quint16 m_resendInterval = 0;
    bool m_pingReported = false;   // until the next acknowledgement
    int m_sendFailures = 0;
    bool m_serialLost = false;
    QVector<Arrival> m_arrivals;
    qint64 m_arrivalsSince = 0;   // when the oldest arrival not yet taken came (ms); 0 none

    // Counts the packets (serial: the reads) the device's thread read, to
    // tell frames of one from a later one.
    quint32 m_packetSerial = 0;
    ZqDevice::typeInterface m_interface = ZqDevice::interfaceNone;

    QString m_uid;
    ZqVersion m_version;
    ZqDevice::statusDevice m_status = ZqDevice::statusEmpty;
    QString m_name;
    QString m_typeFW;
    QString m_prop;
    bool m_closing = false;
    bool m_inClose = false;
    // Settings sent again after a reset, and no report of work since.
    bool m_restoring = false;
    Confirm m_confirm = Confirm::None;
    quint32 m_confirmSerial = 0;   // the packet of the report that is being confirmed
    // Replies carrying settings (kind byte first) received since the last
    // status report: a controller reset in between would have sent its
    // power-on values. A report of work takes them, a reset drops them.
    QList<QByteArray> m_held;
    QTimer m_confirmTimer;   // asks for the status again while replies wait
    std::atomic<bool> m_inUse{false};
    bool m_ownerAsked = false;   // the owner's area was asked, to name this computer there
    bool m_firstStatus = false;   // the next status report is the first since opening
    QTimer m_inUseTimer;
    // The restore's frames, gathered to join the queue as one run, and
    // other threads' commands sent meanwhile, which follow it. Written
    // under m_outLock.
    bool m_gathering = false;
    QByteArray m_gathered;
    QByteArray m_afterGathered;

    QList<ZqModule *> m_modules;
    // The kinds of the controller's last module list: its own word that it
    // has them, which a later "no module" does not take back.
    QSet<quint8> m_listed;
};
