/*
 * Plays the controller itself: frames from any link arrive in receive(), which answers device
 * commands here and hands the rest to the module of the frame's kind. Replies go through send() to
 * the current link, the one whose frame was handled last. A host that sets the work status becomes
 * the owner, and while there is one, frames from others are diverted before they can reach a
 * module. Ownership ends with another status, a lost heartbeat or a reboot. Links must be added
 * and modules created before frames can be served in full.
 */
#include "zqsimdevice.h"

#include "zqsimaioput.h"
#include "zqsimaxis.h"
#include "zqsimbusmodule.h"
#include "zqsimclock.h"
#include "zqsimconnect.h"
#include "zqsimframelog.h"
#include "zqsimencoder.h"
#include "zqsimioput.h"
#include "zqsimmodbus.h"
#include "zqsimmpg.h"
#include "zqsimoscp.h"
#include "zqsimlink.h"
#include "zqsimmodule.h"
#include "zqsimplanner.h"
#include "zqsimpwm.h"
#include "zqsimspindle.h"
#include "zqsimreader.h"
#include "zqsimuart.h"
#include "zqsimwriter.h"

namespace {
// Commands from the host and replies to it share one numbering. The values travel in the frames,
// so they are fixed by the protocol.
enum DeviceCode : quint8 {
    cmdReset = 1, cmdVersion = 2, cmdProp = 3, cmdModules = 4, cmdUID = 5, cmdStatus = 6,
    cmdSetStatus = 10, cmdReboot = 11, cmdWriteUser = 13, cmdReadUser = 14,
    replyProp = 100, replyModules = 101, replyUID = 102, replyStatus = 103, replyVersion = 104,
    replyUser = 110, replyError = 255
};
const quint8 errorNoModule = 20;
// Only statusWork has an effect on ownership; other values are stored as received. The power-on
// value 0 has no name here.
enum Status : quint8 { statusClose = 1, statusWork = 2 };
const quint8 errorUserRange = 1;
}

ZqSimDevice::ZqSimDevice(ZqSimClock *clock, ZqSimFrameLog *log, QObject *parent)
    : QObject(parent), m_clock(clock), m_log(log)
{
}

void ZqSimDevice::addLink(ZqSimLink *link)
{
    m_links << link;
    connect(link, &ZqSimLink::frameReceived, this, &ZqSimDevice::receive);
}

bool ZqSimDevice::createModules(const QList<quint8> &kinds, QString *error)
{
    // Works in two passes: build the modules in the given order, then tell them that the set is
    // complete. On failure the modules built so far stay in the list and the second pass does not
    // take place.
    for (quint8 kind : kinds) {
        // module() returns the first match, so a second module of the same kind could not be
        // reached.
        if (module(kind)) {
            *error = QStringLiteral("module kind %1 listed twice").arg(kind);
            return false;
        }
        ZqSimModule *m = nullptr;
        switch (kind) {
        case kindConnect: m = new ZqSimConnect(this); break;
        // The element counts of the TQR71B default configuration.
        case kindIOPut: m = new ZqSimIOPut(this, 7, 13); break;
        case kindAxis: m = new ZqSimAxis(this, axisCount, 100000); break;
        case kindPWM: m = new ZqSimPWM(this, 3); break;
        case kindAIOPut: m = new ZqSimAIOPut(this, 4, 2); break;
        case kindEncoder: m = new ZqSimEncoder(this, 4); break;
        case kindMPG: m = new ZqSimMPG(this, 1); break;
        case kindUART: m = new ZqSimUART(this, 2); break;
        case kindModbus: m = new ZqSimModbus(this, 2); break;
        case kindCan: m = new ZqSimBusModule(this, kindCan, QStringLiteral("can"), 2, 2, 1); break;
        case kindOscp: m = new ZqSimOscp(this, 4); break;
        // 64 buffered elements; rapid moves at the axes' 100 kHz.
        case kindPlanner: m = new ZqSimPlanner(this, 64, 100000); break;
        case kindSpindle: m = new ZqSimSpindle(this, 1); break;
        default: m = nullptr; break;
        }
        if (!m) {
            *error = QStringLiteral("unknown module kind %1").arg(kind);
            return false;
        }
        m_modules << m;
    }
    // Runs after the last module exists, so that a module can look up any other here, whatever the
    // order of the list.
    for (ZqSimModule *m : qAsConst(m_modules))
        m->modulesCreated();
    return true;
}

ZqSimModule *ZqSimDevice::module(quint8 kind) const
{
    for (ZqSimModule *m : m_modules)
        if (m->kind() == kind)
            return m;
    return nullptr;
}

void ZqSimDevice::send(const QByteArray &frame)
{
    if (frame.size() > 255) {
        m_log->event(QStringLiteral("device"), QStringLiteral("frame too long, not sent"));
        return;
    }
    // Null until a host has sent its first frame and again after a reboot; the frame is then
    // dropped without a log entry.
    if (m_current)
        m_current->send(frame);
}

void ZqSimDevice::forge(int counter, const QByteArray &frames)
{
    if (m_current)
        m_current->forge(counter, frames);
}

bool ZqSimDevice::setUserData(int offset, const QByteArray &bytes)
{
    // Data that would run past the end is refused as a whole, not written in part. With 256 bytes,
    // 6 bytes at offset 250 fit and 7 do not.
    if (offset < 0 || offset + bytes.size() > m_userData.size())
        return false;
    m_userData.replace(offset, bytes.size(), bytes);
    return true;
}

void ZqSimDevice::receive(const QByteArray &frame, ZqSimLink *link)
{
    // The sender is identified by its link together with the peer that link reports at this
    // moment.
    const Host host{link, link->peer()};
    if (isOwned() && !(host == m_owner)) {
        answerStranger(frame, host);
        return;
    }
    m_current = link;
    m_log->frame(QStringLiteral("rx"), link->name(), frame);
    // Announced before the length check, so even a frame too short to carry a command counts as a
    // sign of life.
    emit hostActivity();
    if (frame.size() < 3)
        return;
    // Byte 0 is the length, byte 1 the kind; the code and its arguments follow from byte 2, hence
    // the minimum of three bytes.
    const quint8 kind = quint8(frame[1]);
    const QByteArray data = frame.mid(2);
    if (kind == kindDevice) {
        deviceCommand(data);
    } else if (ZqSimModule *m = module(kind)) {
        m->command(data);
    } else {
        reply(replyError, ZqSimWriter().u8(errorNoModule).u8(kind));
    }
}

// A stranger's frame neither feeds the watchdog nor reaches a module; its
// questions are answered to it, and later frames go to the owner again.
void ZqSimDevice::answerStranger(const QByteArray &frame, const Host &host)
{
    m_log->event(host.link->name(), QStringLiteral("in use by %1, from %2: ").arg(m_owner.peer, host.peer)
                                         + ZqSimFrameLog::hex(frame));
    // The listed commands just read, so a stranger cannot change the device through them.
    const bool question = frame.size() >= 3 && quint8(frame[1]) == kindDevice
        && QList<quint8>{cmdVersion, cmdProp, cmdUID, cmdStatus, cmdReadUser}.contains(quint8(frame[2]));
    if (question) {
        // reply() sends to m_current, so it has to point to the asker's link while the question is
        // answered.
        m_current = host.link;
        deviceCommand(frame.mid(2));
    }
    m_current = m_owner.link;
    m_owner.link->select(m_owner.peer);
}

void ZqSimDevice::takeOwner(quint8 status)
{
    // Work claims a free device, and any other status releases an owned one. Work from the present
    // owner changes nothing.
    if (status == statusWork && !isOwned()) {
        m_owner = {m_current, m_current->peer()};
        m_log->event(QStringLiteral("device"), QStringLiteral("owned by ") + m_owner.peer);
    } else if (status != statusWork && isOwned()) {
        m_log->event(QStringLiteral("device"), QStringLiteral("released by ") + m_owner.peer);
        // Cleared after the log entry, which still needs the peer's name.
        m_owner = {};
    }
}

void ZqSimDevice::reply(quint8 code, const QByteArray &args)
{
    send(ZqSimWriter::frame(kindDevice, code, args));
}

QByteArray ZqSimDevice::propertyText() const
{
    QString text = m_identity.model;
    if (!m_identity.firmwareType.isEmpty())
        text += QLatin1Char('.') + m_identity.firmwareType;
    // The cut at 250 leaves room in the frame: 250 characters, the zero byte, and length, kind and
    // code make 254 of at most 255.
    return text.toLatin1().left(250);
}

void ZqSimDevice::deviceCommand(const QByteArray &data)
{
    ZqSimReader r(data);
    const quint8 code = r.u8();
    switch (code) {
    case cmdReset:
        m_log->event(QStringLiteral("device"), QStringLiteral("reset"));
        break;
    case cmdVersion: {
        const quint32 v = m_identity.version;
        reply(replyVersion, ZqSimWriter().u8(v >> 24).u8(v >> 16).u8(v >> 8));
        break;
    }
    case cmdProp:
        // The text is followed by one byte the host does not read: a terminating zero.
        reply(replyProp, propertyText() + QByteArray(1, '\0'));
        break;
    case cmdModules: {
        QByteArray kinds;
        for (ZqSimModule *m : qAsConst(m_modules))
            kinds.append(char(m->kind()));
        reply(replyModules, kinds);
        break;
    }
    case cmdUID:
        reply(replyUID, m_identity.uid);
        break;
    case cmdStatus:
        reply(replyStatus, ZqSimWriter().u8(m_status));
        break;
    case cmdSetStatus: {
        const quint8 s = r.u8();
        // A frame without the status byte leaves status and owner unchanged and gets no reply.
        if (r.ok()) {
            m_status = s;
            takeOwner(s);
        }
        break;
    }
    case cmdReboot:
        // The value is not used, but reading it makes ok() demand that the byte is there.
        r.u8();
        if (r.ok())
            reboot();
        break;
    case cmdWriteUser: {
        const quint8 offset = r.u8();
        const quint8 n = r.u8();
        const QByteArray bytes = r.rest();
        // The announced count must match the bytes that came. The sum is computed as int, so 200 +
        // 100 gives 300 and is refused instead of wrapping round. A successful write sends no
        // reply.
        if (!r.ok() || bytes.size() != n || offset + n > m_userData.size())
            reply(replyError, ZqSimWriter().u8(errorUserRange).u8(kindDevice));
        else
            m_userData.replace(offset, n, bytes);
        break;
    }
    case cmdReadUser: {
        const quint8 offset = r.u8();
        const quint8 n = r.u8();
        // 250 is the most that fits: with offset, count, length, kind and code the frame is
        // exactly 255 bytes.
        if (!r.ok() || offset + n > m_userData.size() || n > 250)
            reply(replyError, ZqSimWriter().u8(errorUserRange).u8(kindDevice));
        else
            reply(replyUser, ZqSimWriter().u8(offset).u8(n).bytes(m_userData.mid(offset, n)));
        break;
    }
    default:
        m_log->event(QStringLiteral("device"), QStringLiteral("unknown command ") + ZqSimFrameLog::hex(data));
        break;
    }
}

void ZqSimDevice::reboot()
{
    m_log->event(QStringLiteral("device"), QStringLiteral("reboot"));
    for (ZqSimLink *l : qAsConst(m_links))
        l->restart();
    // Cleared before the modules restart, so anything they send from powerOn() is dropped. User
    // data and identity survive the reboot.
    m_current = nullptr;
    m_owner = {};
    m_status = 0;
    for (ZqSimModule *m : qAsConst(m_modules))
        m->powerOn();
    // Comes last, when links, status and modules are all back at their starting state.
    emit rebooted();
}

void ZqSimDevice::timeout(bool heartbeat)
{
    m_log->event(QStringLiteral("device"), heartbeat ? QStringLiteral("heartbeat lost")
                                                      : QStringLiteral("connection lost"));
    // The modules take their time-out actions before the ownership is given up.
    for (ZqSimModule *m : qAsConst(m_modules))
        m->timeout(heartbeat);
    // A lapsed heartbeat means the owner is gone: the stopped machine is free
    // for any program, and the owner, should it come back, reads a status
    // that is no longer of work. The link's time-out alone, a board that
    // may have been the one not heard, keeps its owner.
    if (heartbeat && isOwned()) {
        m_status = statusClose;
        takeOwner(m_status);
    }
}

QStringList ZqSimDevice::state() const
{
    QStringList out;
    // Each line begins with a name and a blank, at least for the device; the control command
    // "state" filters on that first word.
    out << QStringLiteral("device model=%1 type=%2 version=%3.%4.%5 status=%6 uid=%7 timeMs=%8")
               .arg(m_identity.model, m_identity.firmwareType)
               .arg(m_identity.version >> 24).arg((m_identity.version >> 16) & 0xFF)
               .arg((m_identity.version >> 8) & 0xFF).arg(m_status)
               .arg(QString::fromLatin1(m_identity.uid.toHex()))
               .arg(m_clock->nowMs());
    for (ZqSimModule *m : m_modules)
        out << m->state();
    return out;
}
