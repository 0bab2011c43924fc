#pragma once

#include "zqaxis.h"
#include "zqiobinding.h"
#include "zqmodule.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QTimer>

class ZqFrameReader;

// The controller's axis module (kind 1): the axes, the maximal step frequency,
// the emergency and smooth stop inputs, summed axes, and the 30 ms poll of
// position error, position and feed. Scripts know it as MAXIS.
class ZqModuleAxis : public ZqModule
{
    Q_OBJECT
public:
    enum typeInputMAXIS { inMAXIS_EMGStop = 0, inMAXIS_SDStop = 1 };
    Q_ENUM(typeInputMAXIS)
    // The role byte of command 20.
    enum typeIOPutAXIS { ioMAXIS_EMGStop = 0, ioMAXIS_SDStop = 1 };
    Q_ENUM(typeIOPutAXIS)

    enum code : quint8 {
        cmdInput = 20,
        cmdAddSum = 37,
        cmdClearSum = 38,
        replyData = 0x80,
        replyState = 0xCA,
    };

    static constexpr int pollMs = 30;
    static constexpr int firstPollMs = 1000;

    explicit ZqModuleAxis(ZqDevice *device);

    ZqAxis *getAxis(int index) const { return elementAt<ZqAxis>(index); }
    int getCount() const { return getElementCount(); }
    // Sizes the list to what the controller reports; refused while ready.
    bool Init(int count) override;
    void stopElements() override;

    ZqIOPut *getInput(typeInputMAXIS role) const;
    // The input number bound to the role, as the file keeps it.
    int getInputIndex(typeInputMAXIS role) const { return inputs[role].index(); }
    bool setInEMGStop(int n) { return bindInput(inMAXIS_EMGStop, n); }
    bool setInSDStop(int n) { return bindInput(inMAXIS_SDStop, n); }
    void setInputMAxis(typeIOPutAXIS role, quint8 n);

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

    Q_INVOKABLE float getFmax() const { return Fmax; }
    Q_INVOKABLE void addSumAxis(uchar iA, uchar iAsum, float k);
    Q_INVOKABLE void addSumAxis(uchar iA, uchar iAsum) { addSumAxis(iA, iAsum, 1); }
    Q_INVOKABLE void clearSumAxis(uchar iA);
    Q_INVOKABLE void setPosAxis(uchar iA, long pos);

signals:
    void changedInEMGStop();
    void changedInSDStop();

public slots:
    void backup() override;

private slots:
    void callDataAxis();
    void callTrackAxis();

protected:
    ZqElement *createElement() override { return new ZqAxis(this); }
    bool readProp(ZqFrameReader &reader) override;
    void readReply(quint8 code, ZqFrameReader &reader) override;

private:
    bool bindInput(typeInputMAXIS role, int n);
    template<typename... Args>
    void send(quint8 code, Args... args)
    {
        sendCommand(ZqLinkFrame::command(code, args...));
    }

    void sendSums(quint8 iA);

    float Fmax = 0;
    // The axes summed into each axis, with their factors, as last sent: a
    // controller reset forgets them, and a gantry's second motor would then
    // no longer follow its first.
    QMap<quint8, QList<QPair<quint8, float>>> sums;
    ZqIOBinding inputs[2] = {ZqIOBinding(true), ZqIOBinding(true)};
    // One timer carries the poll, so a reconnection never starts a second chain.
    QTimer pollTimer;
};
