#ifndef ZQSIMOSCP_H
#define ZQSIMOSCP_H

#include "zqsimmodule.h"

#include <QVector>

// The oscilloscope: channels bound to element values, sampled every 10 ms of
// simulated time while running, one sample frame each with the µs since the
// previous sample (since the start for the first).
class ZqSimWriter;

class ZqSimOscp : public ZqSimModule
{
    Q_OBJECT
public:
    ZqSimOscp(ZqSimDevice *device, int channels);

    void powerOn() override;
    QStringList state() const override;

protected:
    QByteArray properties() const override;
    void handle(quint8 code, ZqSimReader &r) override;
    void reset() override;

private:
    struct Channel { quint8 kind = 0; quint8 index = 0; quint8 item = 255; };
    void setRun(bool run);
    void sample();
    void appendValue(ZqSimWriter &w, const Channel &c) const;

    QVector<Channel> m_channels;
    bool m_run = false;
    int m_timer = 0;
    qint64 m_lastSampleUs = 0;
};

#endif
