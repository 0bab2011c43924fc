#pragma once

#include "zqmoduleio.h"
#include "zqmpg.h"

class ZqDevice;
class ZqFrameReader;

// The controller's hand wheels (module kind 2).
class ZqModuleMPG : public ZqModuleIO
{
    Q_OBJECT

public:
    explicit ZqModuleMPG(ZqDevice *device);
    ~ZqModuleMPG() override;

    // Null for an index that selects no hand wheel.
    ZqMPG *getMPG(int index) const { return wheels.value(index); }
    int getCount() const { return wheels.size(); }

    bool Init(int count);

    void readCommand(const QByteArray &data) override;
    void writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

public slots:
    void update() override;
    void backup() override;

private:
    void readError(ZqFrameReader &reader);
    void readSelection(ZqFrameReader &reader);

    QList<ZqMPG *> wheels;
};
