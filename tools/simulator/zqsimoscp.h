#ifndef ZQSIMOSCP_H
#define ZQSIMOSCP_H

#include "zqsimmodule.h"

#include <QVector>

class ZqSimWriter;

// The sampling oscilloscope. Each channel samples one of the sources the board
// offers; while running, one sample of every channel goes out each period,
// stamped with the board's time in microseconds.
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
    void reset() override { run(false); }

private:
    struct Channel { quint8 kind = 0; quint8 index = 0; quint8 item = 255; };

    void run(bool on);
    void sample();
    void appendValue(ZqSimWriter &w, const Channel &c) const;

    QVector<Channel> m_channels;
    bool m_running = false;
    int m_timer = 0;
};

#endif
