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
    ~ZqModulePWM() override;

    // Null for an index that selects no output.
    ZqPWM *getOut(int index) const { return outputs.value(index); }
    int getCount() const { return outputs.size(); }

    bool InitOut(int count);
    bool Init(int count);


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
    bool connected = false;
    // One pending poll: scheduling again replaces it.
    QTimer poll;
};
