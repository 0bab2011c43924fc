#ifndef ZQSIMMODULE_H
#define ZQSIMMODULE_H

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

class ZqSimClock;
class ZqSimDevice;
class ZqSimReader;

// Module kinds on the wire.
enum ZqSimKind : quint8 {
    kindDevice = 0, kindAxis = 1, kindMPG = 2, kindPWM = 3, kindIOPut = 5, kindPlanner = 6,
    kindEncoder = 8, kindConnect = 9, kindCan = 11, kindAIOPut = 13, kindUART = 14,
    kindModbus = 15, kindSpindle = 16, kindOscp = 17
};

// Element kinds, as oscilloscope sources and remote elements name them.
enum ZqSimElement : quint8 {
    elemInput = 1, elemOutput = 2, elemPWM = 3, elemEncoder = 4, elemAInput = 5,
    elemAxis = 6, elemAOutput = 10, elemPlanner = 13
};

// What the controller does with a module's elements when the heartbeat or the
// connection times out.
enum ZqSimTimeoutAction : quint8 { actNothing = 0, actToDefault = 1, actSoftStop = 2, actEmgStop = 3 };

// One module of the controller. Commands arrive without length and kind bytes,
// the first byte being the command code; the common codes are handled here.
class ZqSimModule : public QObject
{
    Q_OBJECT
public:
    ZqSimModule(ZqSimDevice *device, quint8 kind, const QString &name);

    quint8 kind() const { return m_kind; }
    QString name() const { return m_name; }

    void command(const QByteArray &data);
    // Every module of the device exists: a module may now connect to the others.
    virtual void modulesCreated() {}
    // Power-on state: every setting and element back to the factory values.
    virtual void powerOn() {}
    // The host's heartbeat or connection was lost.
    virtual void timeout(bool heartbeat);
    virtual QStringList state() const;

    quint8 actHeart = actNothing;
    quint8 actConnect = actNothing;

protected:
    // The arguments of the properties reply 0xFE: the element counts.
    virtual QByteArray properties() const = 0;
    // A module reset (0xFE): outputs back to their idle state.
    virtual void reset() {}
    // Each own command code with the least number of argument bytes it needs;
    // shorter commands are logged and not executed.
    void setCommands(std::initializer_list<std::pair<quint8, int>> commands);
    virtual void handle(quint8 code, ZqSimReader &r) = 0;
    virtual void applyTimeoutAction(quint8 action) { if (action != actNothing) reset(); }

    void reply(quint8 code, const QByteArray &args = QByteArray());
    void error(quint8 code, quint8 index);
    // Answers an element index outside the list with error 254 and returns false.
    bool validIndex(quint8 index, int count);
    ZqSimClock *clock() const;

    ZqSimDevice *m_device;

private:
    quint8 m_kind;
    QString m_name;
    QHash<quint8, int> m_commands;
};

#endif
