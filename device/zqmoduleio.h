#pragma once

#include "zqmodule.h"

class ZqDevice;

// What the controller's I/O modules share: the action on the emergency-stop
// input, sent with each module's own code, and the time-out actions they
// start with.
class ZqModuleIO : public ZqModule
{
public:
    // `cmdEmgStop` 0: the module keeps no emergency-stop action.
    ZqModuleIO(ZqDevice *device, typeModule kind, quint8 cmdEmgStop);

    unsigned char getActInEmgStop() const { return actInEmgStop; }
    void setActInEmgStop(unsigned char act);
    void backupActions() override;

protected:
    QString writeActInEmgStop(QXmlStreamWriter &writer) const;
    void readActInEmgStop(QXmlStreamReader &reader);

private:
    quint8 cmdEmgStop;
    unsigned char actInEmgStop = 0;
};
