#pragma once

#include "zqdamagedfile.h"
#include "zqdeviceinfo.h"
#include "zqmodule.h"
#include "zqversion.h"

#include <QHostAddress>
#include <QMutex>
#include <QSet>
#include <QSerialPort>
#include <QTimer>
#include <QUdpSocket>

#include <functional>

class ZqModuleConnect;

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
    // Where the owning program writes its host name in the user data.
    static constexpr uchar ownerOffset = 192;
    static constexpr uchar ownerSize = 64;
    // Another program uses the controller: only its identity is asked.
    bool isInUse() const { return m_inUse; }
    static ZqVersion minVersion;
    static ZqVersion maxVersion;

    explicit ZqDevice(QObject *parent = nullptr);
    ~ZqDevice() override;

    // Link.
    bool initSerialPort(const QString &portName);
    bool initUdpSocket(const QHostAddress &address);
    typeInterface getTypeInterface() const { return m_interface; }
    void setTypeInterface(const typeInterface &type) { m_interface = type; }
    QString getPortName() const { return m_serial.portName(); }
    QHostAddress getAddress() const { return m_address; }
    bool isOpen() const { return m_flags & flagOpen; }
    // A reply has arrived since the link was opened; modules poll only then.
    bool isConnected() const { return m_flags & flagReceived; }
    bool openConnect();
    bool waitForReady(int ms);
    void clearBuf();

    // Identity.
    QString getName() const { return m_name; }
    QString getTypeFW() const { return m_typeFW; }
    QString getProp() const { return m_prop; }
    QString getUID96() const { return m_uid; }
    ZqVersion getVersion() const { return m_version; }
    statusDevice getStatus() const { return m_status; }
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
    QList<ZqModule *> getModules() const { return m_modules; }
    ZqModuleConnect *getModuleConnect() const;
    void addModule(ZqModule *module);
    virtual ZqModule *createModule(const QString &name);
    virtual ZqModule *createModule(typeModule kind);
    virtual void callPropModules();

    // Configuration file.
    void writeXMLData(QXmlStreamWriter &writer) override;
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

protected:
    // Bytes as the serial link delivers them: gathered, cut into frames and
    // decoded, as from the port (the link fuzzer feeds it).
    void receiveBytes(const QByteArray &bytes);
    // Datagrams as the UDP socket delivers them in one notification: the
    // sender check, the counter and the decoding (the UDP fuzzer feeds it).
    struct Datagram
    {
        QByteArray data;
        QHostAddress sender;
        quint16 port = 0;
    };
    void receiveDatagrams(const QVector<Datagram> &datagrams);

private slots:
    void reconnectSerialPort();
    void reconnectEthernet();
    void sendEthData();
    void updateReady();
    virtual void readSlot();
    void onErrorSerialPort(QSerialPort::SerialPortError error);

public slots:
    // Sends the queued frames now when no packet is in flight, instead of
    // at the next tick; the device's own thread only.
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
    enum linkFlag : quint32 {
        flagOpen = 1,
        flagReceived = 2,
        flagHeartReconnect = 4,   // no operation sets it: a heartbeat time-out reopens nothing
        flagWaitAck = 8,
    };

    bool sendDevice(const QByteArray &command);
    static bool isIdentityQuestion(const QByteArray &data);
    void askOpening();
    bool readStatusInUse(quint8 status);
    void writeOwner();
    void reportInUse(const QByteArray &owner);
    void receiveSerial();
    // What one receive run brought besides frames.
    struct Arrival
    {
        bool accepted = false;   // an acknowledgement or a packet taken from the controller
        bool acknowledged = false;
        bool counterJumped = false;
        bool lateCopy = false;
        bool outOfWindow = false;
    };
    bool receiveDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16 port, Arrival &arrival);
    void transmitPacket();
    void markReceived();
    void decodeInput();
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
    void clearInput();
    bool isSent();
    bool isUdpOpen() const { return m_udp.state() == QAbstractSocket::ConnectedState; }
    void readStalledSocket();
    void reportSendFailure(bool failed);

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
    quint8 m_recvCount = 255;
    // A packet numbered outside the window, acknowledged but not taken: the
    // controller's next one after it shows a numbering begun anew.
    int m_counterCandidate = -1;
    bool m_numbered = false;   // a packet was taken since the socket opened
    // A refusal seen on the connected socket stops its read notices until a
    // datagram is read: the send timer reads then.
    bool m_readStalled = false;
    // The packet taken last with each counter, and when (in packets taken),
    // to know a late copy of one of them.
    struct Taken
    {
        QByteArray datagram;
        quint32 serial = 0;
    };
    QVector<Taken> m_taken = QVector<Taken>(256);
    quint32 m_takenSerial = 0;
    bool isLateCopy(const QByteArray &datagram) const;
    QTimer m_sendTimer;
    quint16 m_resendInterval = 0;
    bool m_pingReported = false;   // packet lock; until the next acknowledgement
    int m_sendFailures = 0;
    QTimer m_reopenTimer;     // retries opening a lost serial port
    bool m_serialLost = false;
    typeInterface m_interface = interfaceNone;

    QString m_uid;
    ZqVersion m_version;
    statusDevice m_status = statusEmpty;
    QString m_name;
    QString m_typeFW;
    QString m_prop;
    bool m_closing = false;
    bool m_inClose = false;
    // Settings sent again after a reset, and no report of work since.
    bool m_restoring = false;
    // A status report of a reset waits for the controller's UID and a
    // second report before anything is done about it.
    enum class Confirm { None, Asked, UidSeen };
    Confirm m_confirm = Confirm::None;
    // Replies carrying settings (kind byte first) received since the last
    // status report: a controller reset in between would have sent its
    // power-on values. A report of work takes them, a reset drops them.
    QList<QByteArray> m_held;
    QTimer m_confirmTimer;   // asks for the status again while replies wait
    bool m_inUse = false;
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

Q_DECLARE_METATYPE(ZqDevice::statusDevice)
