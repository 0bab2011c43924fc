#pragma once

#include "zqelement.h"
#include "zqlinkframe.h"

#include <QByteArray>
#include <QMutex>

#include <atomic>

class QDataStream;

// One serial port of the controller board: its settings, and the bytes it
// received, held until a caller (usually a script) takes them.
class ZqUART : public ZqElement
{
    Q_OBJECT
public:
    enum typeDataUART : quint8 {
        dataUART_baudrate = 0,
    };
    Q_ENUM(typeDataUART)

    enum code : quint8 {
        cmdTransmit = 0x01,   // [index][data]
        cmdEnable = 0x03,     // [index][u8]
        cmdDelayFrame = 0x04, // [index][u16]
        cmdBaudrate = 0x80,   // [0][index][u32]: the zero byte stands before the index
        cmdGetData = 0x81,    // [index][kind]
    };

    static constexpr int maxRecive = 999;
    // Kind, code and index share the frame with the data.
    static constexpr int maxTransmitFrame = ZqLinkFrame::maxCommand - 3;

    explicit ZqUART(ZqModule *module);

    quint32 getBaudrate() const { return m_baudrate; }
    quint16 getDelayFrame() const { return m_delayFrame; }

    // Longer data goes out as several frames, in order.
    bool transmitData(const QByteArray &data);
    bool setEnable(bool enable);
    bool setDelayFrame(quint16 delay);
    bool setBaudrate(quint32 baudrate);
    bool sendGetData(typeDataUART kind = dataUART_baudrate);

    // False when the chunk did not fit and was dropped whole; the operator is told.
    bool setReciveData(const QByteArray &data);
    void clearReciveData();
    QByteArray takeReciveData();
    bool isEmptyReciveData() const;
    QString getReciveStr(int len);
    // Big-endian integers of 1, 2 or 4 bytes.
    qint32 getReciveBytes(int n, bool *ok = nullptr);
    quint32 getReciveUBytes(int n, bool *ok = nullptr);
    // Little-endian IEEE reals.
    float getReciveFloat(bool *ok = nullptr);
    double getReciveDouble(bool *ok = nullptr);

    void setData(QDataStream &stream);

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

signals:
    void changed(int index);

public slots:
    void update() override { sendGetData(); }
    // A controller that restarted has lost the rate and the frame delay; the
    // port is switched on by whoever uses it.
    void backup() override;

private:
    bool takeFront(int n, QByteArray &bytes);   // caller holds m_bufLock
    template<typename T>
    T takeReal(bool *ok);

    quint32 m_baudrate = 9600;
    quint16 m_delayFrame = 12;
    std::atomic<bool> m_enabled{false};
    QByteArray m_recive;
    mutable QMutex m_bufLock;
};
