#pragma once

#include "zqmoduleio.h"
#include "zqpwm.h"

#include <QTimer>

class ZqDevice;

// The controller's PWM outputs (module kind 3), polled every 100 ms while
// the controller is connected.
class ZqModulePWM : public ZqModuleIO
{
    Q_OBJECT

public:
    explicit ZqModulePWM(ZqDevice *device);

    // Null for an index that selects no output.
    ZqPWM *getOut(int index) const { return elementAt<ZqPWM>(index); }
    int getCount() const { return getElementCount(); }

    // Sizes the list; Init also asks the outputs for their data.
    bool InitOut(int count) { return ZqModule::Init(count); }
    bool Init(int count) override;
    void stopElements() override;

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;
    bool carriesSetting(const QByteArray &data) const override;

signals:
    void changedOutPWM(int n);

public slots:
    void update() override;
    void backup() override;

protected:
    ZqElement *createElement() override;
    void readReply(quint8 code, ZqFrameReader &reader) override;

private:
    bool connected = false;
    // One pending poll: scheduling again replaces it.
    QTimer poll;
};
