#pragma once

#include "zqmodule.h"
#include "zqspindle.h"

#include <QTimer>

class ZqDevice;

// The controller's spindles (module kind 16). Polls each spindle's values
// every 100 ms while the link is up, through one timer that every start
// (construction, a new count, a backup) re-arms.
class ZqModuleSpindle : public ZqModule
{
    Q_OBJECT
public:
    explicit ZqModuleSpindle(ZqDevice *device);
    ~ZqModuleSpindle() override;

    ZqSpindle *getSpindle(int index) const { return index < 0 ? nullptr : m_spindles.value(index); }
    int getCount() const { return m_spindles.size(); }
    bool Init(int count);
    bool InitSpindle(int count);

    void setActTimeoutHeart(typeActionTO action) override;
    void setActTimeoutConnect(typeActionTO action) override;

    void readCommand(const QByteArray &data) override;
    void writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

public slots:
    void update() override;
    void backup() override;

private:
    enum code : quint8 { cmdActTOHeart = 12, cmdActTOConnect = 13, replyData = 0x80 };
    static constexpr int pollMs = 100;
    static constexpr int restartMs = 1000;

    QList<ZqSpindle *> m_spindles;
    QTimer m_poll;
};
