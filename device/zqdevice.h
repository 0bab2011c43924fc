#pragma once

#include "zqdamagedfile.h"
#include "zqdeviceinfo.h"
#include "zqmodule.h"
#include "zqversion.h"

#include <QHostAddress>
#include <QSerialPort>

#include <functional>
#include <memory>

class ZqDevicePrivate;
class ZqModuleConnect;
class QXmlStreamReader;

// The link to one motion controller over a USB serial port or UDP: the frame
// queue, packet numbering with acknowledgement and resend, reply dispatch,
// the opening sequence, the module list and the controller's configuration file.
class ZqDevice : public ZqModule
{
    Q_OBJECT
public:
    enum typeInterface {
        interfaceNone = 0,
        interfaceSerial = 1,
        interfaceEthernet = 2,
    };
    Q_ENUM(typeInterface)

    // Fits one byte: the controller may report any value.
    enum statusDevice : quint8 {
        statusEmpty = 0,
        statusClose = 1,   // set when the program closes the link
        statusWork = 2,    // set once the property text has arrived
    };

    enum code : quint8 {
        cmdReset = 1,
        cmdVersion = 2,
        cmdProp = 3,
        cmdModules = 4,
        cmdUID = 5,
        cmdStatus = 6,
        cmdSetStatus = 10,
        cmdReboot = 11,
        cmdWriteUser = 13,
        cmdReadUser = 14,
        replyLoader = 10,
        replyProp = 100,
        replyModules = 101,
        replyUID = 102,
        replyStatus = 103,
        replyVersion = 104,
        replyUser = 110,
        replyError = 255,
    };

    static constexpr quint16 controllerPort = 2020;
    static constexpr quint8 errorNoModule = 20;   // the controller has no module of the kind
    static constexpr int maxUserData = 250;   // whole user-data frame within 255 bytes
    // Where the owning program names its host in the user data, when they
    // hold nothing else.
    static constexpr uchar ownerOffset = 192;
    static constexpr int ownerSize = 64;
    // Another program uses the controller: only its identity is asked.
    bool isInUse() const;
    // This program took the controller: its status set and its mark read back.
    bool isOwner() const;
    // The property text, version and UID have come since the link opened.
    bool isIdentified() const;
    // The controller had not restarted when the link opened (a program had
    // closed it or let it go): its counts are where its axes stand.
    bool keptRunning() const;
    // Whether the controller is still this program's, after this program
    // or the link was held up: a check of its status and owner's mark.
    void checkOwner();
    static ZqVersion minVersion;
    static ZqVersion maxVersion;

    explicit ZqDevice(QObject *parent = nullptr);
    ~ZqDevice() override;

    // Link.
    bool initSerialPort(const QString &portName);
    bool initUdpSocket(const QHostAddress &address);
    typeInterface getTypeInterface() const;
    void setTypeInterface(const typeInterface &type);
    QString getPortName() const;
    QHostAddress getAddress() const;
    bool isOpen() const;
    // A reply has arrived since the link was opened; modules poll only then.
    bool isConnected() const;
    bool openConnect();
    bool waitForReady(int ms);
    // How long ago the link took the controller's last packet (with
    // `acknowledgements`, or an acknowledgement of a packet in flight), as
    // its own thread saw it; -1 when nothing since the link opened.
    qint64 sinceHeardMs(bool acknowledgements = false) const;
    // The heartbeat's period: the link stops answering the heartbeat once the
    // device's thread has read nothing for five of them (at least 1 s).
    void setHeartPeriod(quint16 periodMs);
    void clearBuf();

    // Identity.
    QString getName() const;
    QString getTypeFW() const;
    QString getProp() const;
    QString getUID96() const;
    ZqVersion getVersion() const;
    statusDevice getStatus() const;
    void setVersion(ZqVersion version);
    void setUID96(const QString &uid);
    static bool isValidName(const QString &name);

    // Device commands.
    void callProp() override;
    void setStatus(statusDevice status);
    void reboot(uchar value);
    bool writeDataUser(uchar offset, uchar n, const uchar *data);
    bool readDataUser(uchar offset, uchar n);
    void off();

    // Modules.
    ZqModule *getModule(typeModule kind) const;
    QList<ZqModule *> getModules() const;
    ZqModuleConnect *getModuleConnect() const;
    void addModule(ZqModule *module);
    virtual ZqModule *createModule(const QString &name);
    virtual ZqModule *createModule(typeModule kind);
    virtual void callPropModules();

    // Configuration file.
    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;
    // A failure is told to the operator, or, when the caller takes its
    // message in *failure, left to the caller to tell.
    bool writeToFile(const QString &fileName, QString *failure = nullptr);
    // False when the file cannot be opened. A file that reads only in part
    // (not well-formed, cut short, without a ZqDevice element) is reported to
    // the operator, or, when the caller takes it in *problem, left to the
    // caller to report.
    bool initFromFile(const QString &fileName, ZqFileProblem *problem = nullptr);
    static QString defaultConfigFile();

    // Discovery.
    static QList<ZqDeviceInfo> availableDevices();   // every serial port, every broadcast address
    static QList<QHostAddress> broadcastAddresses();     // of every IPv4 interface that has one
    static QList<ZqDeviceInfo> availableDevices(const QStringList &ports,
                                                const QList<QHostAddress> &targets);
    ZqDeviceInfo getInfo() const;
    void setInfo(const ZqDeviceInfo &info);

    // Replies are decoded with the device's read and packet locks held, and
    // every signal of a module or element emitted while a reply is handled
    // (these of the device included) runs its directly connected receivers
    // inside them. Such a receiver may send commands; it must not close the
    // link, wait for readiness or otherwise process events, and it must not
    // wait on another thread that waits on the device. Connect those queued.
signals:
    void readDataDevice();
    void createdModules();
    void reconnected();
    void changedConnect(bool connected);
    void changedModules(int count);
    void changedProp(QString prop);
    void changedStatus(ZqDevice::statusDevice status);
    void changedUID96(QString uid);
    void changedVersion(ZqVersion version);
    void changedVersionProtocol(ushort version);
    // The controller reported a reset, before its message is sent; restored:
    // its first report of work after the settings went back to it.
    void controllerReset();
    void controllerRestored();
    // The controller stopped the machine and let the program go, as after a
    // lapse of its heartbeat; its settings go back as after a reset.
    void controllerDropped();
    // Another program has the controller (true), or no longer (false).
    void changedInUse(bool inUse);

public:
    // One datagram the UDP socket delivered.
    struct Datagram
    {
        QByteArray data;
        QHostAddress sender;
        quint16 port = 0;
    };

protected:
    // Bytes as the serial link delivers them: gathered, cut into frames and
    // decoded, as from the port (the link fuzzer feeds it).
    void receiveBytes(const QByteArray &bytes);
    // Datagrams as the UDP socket delivers them in one notification: the
    // sender check, the counter and the decoding (the UDP fuzzer feeds it).
    void receiveDatagrams(const QVector<Datagram> &datagrams);

private slots:
    void reconnectSerialPort();
    void reconnectEthernet();
    void updateReady();

public slots:
    // Sends the queued frames now when no packet is in flight, instead of
    // at the link's next tick; from any thread.
    void sendData();
    void removeModules();
    void callModules();
    void callVersion();
    void reconnectTOHeart();
    void reconnectTOConnect();
    void closeConnect();
    void update() override;
    void backup() override;
    // Queues one frame; `data` starts with the module kind. Refused when empty
    // or longer than one frame can carry.
    bool sendCommand(const QByteArray &data) override;
    bool sendQuery(const QByteArray &data) override;
    void callStatus() override;
    void reset() override;

private slots:
    void callUID();

private:
    friend class ZqDevicePrivate;

    bool sendDevice(const QByteArray &command);
    void sendClaim(const QByteArray &command);
    void queueFrame(const QByteArray &frame);
    static bool isIdentityQuestion(const QByteArray &data);
    void askOpening();
    void queueAsOneRun(const std::function<void()> &queue);
    // Whose the controller is.
    bool readStatusInUse(quint8 status);
    void claim();
    void readOwnerArea(const QByteArray &area);
    bool isOthersMark(const QByteArray &area) const;
    void readClaim(quint8 status, const QByteArray &area);
    void claimed();
    void enterInUse(const QByteArray &area);
    void reportInUse(const QByteArray &area);
    void askCheck();
    void readEcho(quint8 offset, quint8 count);
    void readOwnerCheck(quint8 status, const QByteArray &area);
    void noteIdentity(quint8 part);
    // The link's own object, in its own thread.
    void connectLink();
    void startLink();
    void inLinkThread(const std::function<void()> &work);
    // The device's thread.
    void takeArrivals();
    void markReceived();
    void decodeFrame(const QByteArray &frame);
    void decodeDevice(const QByteArray &frame);
    void readPropText(const QByteArray &frame);
    void takeName(const QString &name);
    void reportUnusableName(const QString &name);
    QString saveFile(const QString &fileName);
    static ZqFileProblem readProblem(const QXmlStreamReader &reader, bool deviceElement);
    void readModuleList(const QByteArray &frame);
    void readStatus(quint8 status);
    void reportReset(quint8 status);
    void reportDropped();
    void readUID(const QString &uid);
    // Replies that carry settings, from the last status report on.
    bool isHeldKind(quint8 kind) const;
    void holdReply(const QByteArray &frame);
    void releaseHeld();
    void dropHeld();
    bool readError(ZqFrameReader &reader) override;
    void readNoModule(quint8 kind);
    void removeModule(typeModule kind);
    void readXMLModules(QXmlStreamReader &reader, bool wasReady);
    static void processEventsFor(int ms, const std::function<bool()> &done = {});

    const std::unique_ptr<ZqDevicePrivate> d;
};

Q_DECLARE_METATYPE(ZqDevice::statusDevice)
