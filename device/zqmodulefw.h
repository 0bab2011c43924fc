#pragma once

#include "zqmodule.h"

// Reads the controller's firmware image and writes a new one, block by
// block, following the loader's mode. No factory of this program creates it.
class ZqModuleFW : public ZqModule
{
    Q_OBJECT
public:
    enum code : quint8 {
        cmdStartRead = 1,
        cmdRead = 2,
        cmdStartWrite = 3,
        cmdWrite = 4,
        cmdReset = 5,
        cmdProp = 6,
        replyData = 100,
        replyProp = 101,
        replyEvent = 200,
    };
    enum mode { modeIdle = 0, modeRead = 1, modeWrite = 2 };

    explicit ZqModuleFW(ZqDevice *device);

    bool startReadFW(quint8 selector);
    bool readFW();
    bool startWriteFW(const QByteArray &image, quint8 selector);
    bool writeFW();

    QByteArray getImage() const { return m_image; }
    quint8 getBlockSize() const { return m_blockSize; }
    qint32 getSizeFW() const { return m_sizeFW; }
    int getMode() const { return m_mode; }

signals:
    void changedActiv(bool active);
    void endReadFW();
    void endWriteFW();
    void changedProgress(int percent);

public slots:
    void reset() override;
    void callProp() override;

protected:
    // The loader's error reply carries its code alone; it reaches the operator
    // through the common error path.
    void readReply(quint8 code, ZqFrameReader &reader) override;

private:
    void readEvent(ZqFrameReader &reader);
    void reportProgress(quint32 done);

    quint8 m_blockSize = 0;
    qint32 m_sizeFW = 0;
    int m_mode = modeIdle;
    QByteArray m_image;
    int m_writePos = 0;
};
