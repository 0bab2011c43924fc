#pragma once

#include "zqfreq.h"
#include "zqmoduleio.h"

class ZqDevice;

// Frequency outputs (module kind 4). The Taviro factory creates none.
class ZqModuleFreq : public ZqModuleIO
{
    Q_OBJECT

public:
    explicit ZqModuleFreq(ZqDevice *device);
    ~ZqModuleFreq() override;

    // Null for an index that selects no output.
    ZqFreq *getOutFreq(int index) const { return outputs.value(index); }
    int getCount() const { return outputs.size(); }

    bool Init(int count);

    void readCommand(const QByteArray &data) override;

public slots:
    void update() override;
    void backup() override;

private:
    QList<ZqFreq *> outputs;
};
