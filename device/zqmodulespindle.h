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

    ZqSpindle *getSpindle(int index) const { return elementAt<ZqSpindle>(index); }
    int getCount() const { return getElementCount(); }
    // Sizes the list; Init also asks the spindles for their values.
    bool Init(int count) override;
    bool InitSpindle(int count) { return ZqModule::Init(count); }
    void stopElements() override;

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;
    bool carriesSetting(const QByteArray &data) const override;

public slots:
    void update() override;
    void backup() override;

protected:
    ZqElement *createElement() override { return new ZqSpindle(this); }
    void readReply(quint8 code, ZqFrameReader &reader) override;

private:
    enum code : quint8 { replyData = 0x80 };
    static constexpr int pollMs = 100;
    static constexpr int restartMs = 1000;

    QTimer m_poll;
};
