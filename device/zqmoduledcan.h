#pragma once

#include "zqdcan.h"
#include "zqmodule.h"

// The devices on the controller's CAN bus. No data of theirs comes back.
class ZqModuleDCan : public ZqModule
{
    Q_OBJECT
public:
    static constexpr int errorLimit = 200;

    explicit ZqModuleDCan(ZqDevice *device);
    ~ZqModuleDCan() override;

    bool Init(int count);
    int getCount() const { return m_devices.size(); }
    ZqDCan *getDCan(int index) const;

    void readCommand(const QByteArray &data) override;
    void writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

public slots:
    void update() override;
    void backup() override;

private:
    QList<ZqDCan *> m_devices;
};
