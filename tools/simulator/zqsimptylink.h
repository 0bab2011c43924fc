#ifndef ZQSIMPTYLINK_H
#define ZQSIMPTYLINK_H

#include "zqsimlink.h"

#include <QSocketNotifier>
#include <QTimer>

// The controller's USB serial side, played on a pseudo-terminal: frames back
// to back in both directions. Programs open the slave path like a serial port.
class ZqSimPtyLink : public ZqSimLink
{
    Q_OBJECT
public:
    ZqSimPtyLink(ZqSimFaults *faults, ZqSimFrameLog *log, QObject *parent);
    ~ZqSimPtyLink() override;

    bool open(QString *error);
    QString path() const { return m_path; }
    void send(const QByteArray &frame) override;
    void restart() override;

private:
    void readMaster();
    void watchHangup();
    void append(const QByteArray &bytes);
    void writeOut();

    int m_master = -1;
    QString m_path;
    bool m_peerOpen = false;
    QByteArray m_in;
    QByteArray m_out;
    QSocketNotifier *m_readNotifier = nullptr;
    QTimer m_hangupPoll;
    QTimer m_writeRetry;
};

#endif
