#pragma once

#include "zqmodule.h"

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QVector>

#include <optional>

class ZqFrameReader;

// One oscilloscope channel and the source it samples.
struct ZqChOscp
{
    quint8 channel = 0;
    ZqElement::typeElement kind = ZqElement::typeEEmpty;   // typeEEmpty: no source
    quint8 item = 255;   // data item of the source's kind; 255: none chosen
    quint8 index = 0;    // source element within its module
    double value = 0;    // in the last sample
};

// One source the controller offers: an element kind and one of its data items.
struct ZqSrcChOscp
{
    ZqElement::typeElement kind = ZqElement::typeEEmpty;
    quint8 item = 0;
    bool operator==(const ZqSrcChOscp &other) const { return kind == other.kind && item == other.item; }
};
Q_DECLARE_METATYPE(ZqSrcChOscp)

// The controller's sampling oscilloscope: channels, each bound to a source,
// and the samples it streams while running. Keeps no history.
class ZqModuleOscp : public ZqModule
{
    Q_OBJECT
public:
    enum code : quint8 {
        cmdRun = 0x01,          // [u8]
        cmdSource = 0x02,       // [channel][kind][index][item]
        cmdSources = 0x04,
        replySample = 0x04,     // [time u32 us]([type][value])...
        replySources = 0x05,    // ([kind][item])...
    };

    explicit ZqModuleOscp(ZqDevice *device);

    bool setRun(bool run);
    bool setSourceChannel(unsigned char channel, typeElement kind, unsigned char index,
                          unsigned char item);
    bool setSourceChannel(const ZqChOscp &channel);
    bool getAvaibleSource();

    int getCount() const { return m_channels.size(); }
    std::optional<ZqChOscp> getOscp(int index) const;
    // Read by the dialogs from their own thread.
    QList<ZqSrcChOscp> getSources() const;

    bool InitOscp(int count);
    bool Init(int count) override;

    QString writeXMLData(QXmlStreamWriter &writer) override;
    void readXMLData(QXmlStreamReader &reader) override;

signals:
    void changedValues(double time, QList<double> values);
    void changedSource(QList<ZqSrcChOscp> sources);

public slots:
    void update() override;
    void backup() override;

protected:
    void readReply(quint8 code, ZqFrameReader &reader) override;

private:
    void readSources(ZqFrameReader &reader);
    void readSample(ZqFrameReader &reader);

    QVector<ZqChOscp> m_channels;
    mutable QMutex m_sourcesMutex;
    QList<ZqSrcChOscp> m_sources;
};
