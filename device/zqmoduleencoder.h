#pragma once

#include "zqencoder.h"
#include "zqmoduleio.h"

class ZqDevice;

// The controller's encoder counters (module kind 8).
class ZqModuleEncoder : public ZqModuleIO
{
    Q_OBJECT

public:
    explicit ZqModuleEncoder(ZqDevice *device);
    ~ZqModuleEncoder() override;

    // Null for an index that selects no counter.
    ZqEncoder *getEncoder(int index) const { return counters.value(index); }
    int getCount() const { return counters.size(); }

    bool Init(int count);

    void readCommand(const QByteArray &data) override;
    void writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

signals:
    void changedEncoder(int n);

public slots:
    void update() override;
    void backup() override;

private:
    QList<ZqEncoder *> counters;
};
