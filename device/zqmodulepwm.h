#pragma once

#include "zqmodule.h"
#include "zqpwm.h"

#include <QTimer>

class ZqDevice;

// The controller's PWM outputs (module kind 3), polled every 100 ms while
// the controller is connected.
class ZqModulePWM : public ZqModule
{
    Q_OBJECT

public:
    explicit ZqModulePWM(ZqDevice *device);
    ~ZqModulePWM() override;

    // Null for an index that selects no output.
    ZqPWM *getOut(int index) const { return outputs.value(index); }
    int getCount() const { return outputs.size(); }

    bool InitOut(int count);
    bool Init(int count);

    unsigned char getActInEmgStop() const { return actInEmgStop; }
    void setActInEmgStop(unsigned char act);
    void setActTimeoutHeart(typeActionTO act) override;
    void setActTimeoutConnect(typeActionTO act) override;

    void readCommand(const QByteArray &data) override;
    void writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

signals:
    void changedOutPWM(int n);

public slots:
    void update() override;
    void backup() override;

private:
    QList<ZqPWM *> outputs;
    unsigned char actInEmgStop = 0;
    bool connected = false;
    // One pending poll: scheduling again replaces it.
    QTimer poll;
};
