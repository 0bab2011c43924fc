#ifndef ZQSIMDEVICE_H
#define ZQSIMDEVICE_H

#include <QByteArray>
#include <QList>
#include <QObject>

class ZqSimClock;
class ZqSimFrameLog;
class ZqSimLink;
class ZqSimModule;

// The controller board: its identity, status and user data (module kind 0),
// the dispatch of every received frame to its module, and the way back.
class ZqSimDevice : public QObject
{
    Q_OBJECT
public:
    struct Identity {
        QString model = QStringLiteral("TQR71B");
        QString firmwareType = QStringLiteral("M3");
        quint32 version = 0x02030F00;   // 2.3.15
        QByteArray uid = QByteArray(12, '\0');
    };

    ZqSimDevice(ZqSimClock *clock, ZqSimFrameLog *log, QObject *parent = nullptr);

    void addLink(ZqSimLink *link);
    int axisCount = 4;   // the TQR71B default
    // Builds the modules in the order the module list reports them; false names an unknown kind.
    bool createModules(const QList<quint8> &kinds, QString *error);
    QList<ZqSimModule *> modules() const { return m_modules; }
    ZqSimModule *module(quint8 kind) const;
    template<class T> T *module() const
    {
        for (ZqSimModule *m : m_modules)
            if (T *t = qobject_cast<T *>(m))
                return t;
        return nullptr;
    }

    Identity &identity() { return m_identity; }
    quint8 status() const { return m_status; }
    // The user's bytes, kept across reboots as the board's own memory keeps them.
    QByteArray userData() const { return m_userData; }
    bool setUserData(int offset, const QByteArray &bytes);
    void reboot();

    // Sends a whole frame to the owner, or to whoever spoke last while no
    // program owns the controller.
    void send(const QByteArray &frame);
    // One datagram with this counter and these whole frames, outside the
    // numbering, to the same host.
    void forge(int counter, const QByteArray &frames);
    void receive(const QByteArray &frame, ZqSimLink *link);
    // The host's heartbeat or connection was lost: every module applies its action.
    void timeout(bool heartbeat);

    ZqSimClock *clock() const { return m_clock; }
    ZqSimFrameLog *log() const { return m_log; }
    QStringList state() const;

signals:
    // Any frame from the host; the connection module's watchdog listens.
    void hostActivity();
    void rebooted();

private:
    // A program owns the controller from its status of work until it sets
    // another status or its heartbeat or link lapses. Another program is
    // answered only what identifies the controller: its status (of work,
    // so in use), property text, version, UID and user data, where the
    // owner names itself.
    struct Host
    {
        ZqSimLink *link = nullptr;
        QString peer;
        bool operator==(const Host &other) const { return link == other.link && peer == other.peer; }
    };
    bool isOwned() const { return m_owner.link != nullptr; }
    void answerStranger(const QByteArray &frame, const Host &host);
    void takeOwner(quint8 status);
    void deviceCommand(const QByteArray &data);
    void reply(quint8 code, const QByteArray &args = QByteArray());
    QByteArray propertyText() const;

    ZqSimClock *m_clock;
    ZqSimFrameLog *m_log;
    QList<ZqSimLink *> m_links;
    ZqSimLink *m_current = nullptr;
    Host m_owner;
    QList<ZqSimModule *> m_modules;
    Identity m_identity;
    quint8 m_status = 0;
    QByteArray m_userData = QByteArray(256, '\0');
};

#endif
