#pragma once

// The device's own state, shared by the files the class is split into; no
// other part of the program includes it.

#include "zqdevice.h"
#include "zqlink.h"
#include "zqlinkqueue.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QTimer>
#include <QThread>
#include <QVector>

#include <atomic>
#include <optional>

class ZqDevicePrivate
{
public:
    enum linkFlag : quint32 {
        flagOpen = 1,
        flagReceived = 2,
        flagHeartReconnect = 4,   // no operation sets it: a heartbeat time-out reopens nothing
    };

    // Whose the controller is. Until the controller is known free and this
    // program's mark read back from it, only questions of identity go out.
    enum class Owner { Unknown, Claiming, Owned, InUse };

    // A held reply waits for a status report, a check for its answer; a
    // request lost (a controller that restarted with it) is asked again after this.
    static constexpr int confirmRetryMs = 500;
    // A controller in use by another program is asked this often whether it is free.
    static constexpr int inUsePollMs = 1000;

    // What of the controller's identity came since the link opened.
    enum identityPart : quint8 { identityProp = 1, identityVersion = 2, identityUid = 4, identityAll = 7 };

    ZqDevicePrivate();
    ~ZqDevicePrivate();
    static ZqDevicePrivate *get(ZqDevice *device) { return device->d.get(); }
    // The link's object is deleted in its own thread, which then ends.
    void stopLink();

    // Lock order, never reversed: read lock before the output lock.
    mutable QMutex m_readLock;
    // The restore's gathering and the frames held until the controller is
    // this program's.
    QMutex m_outLock;
    QMutex m_connectLock;   // serialises opening, closing and reconnecting

    // One queue each way: frames to the link, arrivals from it. The link's
    // thread runs from the first opening.
    ZqLinkQueue m_queue;
    QThread m_linkThread;
    ZqLink *m_link;
    QString m_portName;
    QHostAddress m_address;
    std::atomic<quint32> m_flags{0};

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
    // A check asked: the controller's UID, status and the owner's area,
    // between two readings of its user data at places chosen at random.
    // Only what comes between their echoes answers it: no forged packet can
    // hold them, and the controller may split its answer over packets.
    bool m_checking = false;
    bool m_recording = false;   // the first echo came, the second not yet
    quint8 m_checkOffset[2] = {0, 0};
    quint8 m_checkCount[2] = {0, 0};
    struct Answers
    {
        std::optional<quint8> status;
        QString uid;
        QByteArray area;
    };
    Answers m_answers;
    // The restore's last question: its echo tells that every setting went back.
    bool m_restoreAsked = false;
    quint8 m_restoreOffset = 0;
    quint8 m_restoreCount = 0;
    // Replies carrying settings (kind byte first) received since the last
    // status report: a controller reset in between would have sent its
    // power-on values. A report of work takes them, a reset drops them.
    QList<QByteArray> m_held;
    QTimer m_confirmTimer;   // asks for the status again while replies wait
    std::atomic<Owner> m_owner{Owner::Unknown};
    // Discovery's devices only ask who the controller is.
    bool m_claims = true;
    bool m_firstStatus = false;   // the next status report is the first since opening
    quint8 m_statusAtOpening = 0;   // the controller's status as the link opened
    bool m_identified = false;   // property text, version and UID in since opening
    quint8 m_identityIn = 0;   // which of them (bits)
    // The claim: this program's mark, new for each, and whether it was
    // written, and whether settings go back once the controller is taken.
    QByteArray m_mark;
    bool m_markWritten = false;
    bool m_markKept = false;     // the area holds a user's data: no mark, no check of it
    bool m_restoreOnClaim = false;
    bool m_wasInUse = false;
    QTimer m_inUseTimer;
    // Frames other than questions queued before the controller was taken:
    // sent once it is, dropped when it is another program's (m_outLock).
    QByteArray m_pendingOwned;
    // The restore's frames, gathered to join the queue as one run, and
    // other threads' commands sent meanwhile, which follow it (m_outLock).
    bool m_gathering = false;
    QByteArray m_gathered;
    QByteArray m_afterGathered;

    QList<ZqModule *> m_modules;
    // The kinds of the controller's last module list: its own word that it
    // has them, which a later "no module" does not take back.
    QSet<quint8> m_listed;
};
