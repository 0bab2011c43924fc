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
#include <QUdpSocket>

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

    explicit ZqDevicePrivate(ZqDevice *q)
        : m_serial(q)
        , m_udp(q)
        , m_resendTimer(q)
        , m_sendTimer(q)
        , m_reopenTimer(q)
        , m_confirmTimer(q)
        , m_inUseTimer(q)
    {
    }

    // Lock order, never reversed: read lock before packet lock (receiving),
    // output lock before packet lock (sending), connect lock before packet
    // lock (recovery), read lock before output lock (clearBuf).
    mutable QMutex m_readLock;
    QMutex m_outLock;
    QMutex m_packetLock;
    QMutex m_connectLock;
    QByteArray m_out;
    int m_queriesFrom = 0;   // where m_out's frames since the last command begin
    QByteArray m_in;
    QSerialPort m_serial;
    QHostAddress m_address;
    QUdpSocket m_udp;
    quint32 m_flags = 0;
    QByteArray m_packet;
    QTimer m_resendTimer;
    quint8 m_sendCount = 0;
    ZqPacketWindow m_window;
    // Packets of a numbering not yet taken, acknowledged and kept.
    QList<QByteArray> m_heldPackets;
    // The status asked after a stray: the bytes of the output up to its end,
    // then the counter of the packet that carried it (-1 none).
    int m_questionAt = 0;
    int m_questionPacket = -1;
    // Counts the packets (serial: the reads) taken, to tell frames of one from a later one.
    quint32 m_packetSerial = 0;
    // A refusal seen on the connected socket stops its read notices until a
    // datagram is read: the send timer reads then.
    bool m_readStalled = false;
    QTimer m_sendTimer;
    quint16 m_resendInterval = 0;
    bool m_pingReported = false;   // packet lock; until the next acknowledgement
    int m_sendFailures = 0;
    QTimer m_reopenTimer;     // retries opening a lost serial port
    bool m_serialLost = false;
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
    bool m_inUse = false;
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
