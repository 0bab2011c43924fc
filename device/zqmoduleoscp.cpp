/*
 * Binds oscilloscope channels to data sources in the controller and turns the samples it streams
 * into lists of doubles. Each channel record keeps its source, so that backup() can send the
 * bindings again, and the value last received. Replies bring either the list of available sources
 * or a sample, and both are passed on by signal. The number of channels can change only until the
 * module is ready.
 */
#include "zqmoduleoscp.h"

#include "zqframereader.h"
#include "zqlinkframe.h"
#include "zqxml.h"

namespace {

// Takes exactly sizeof(T) bytes, so T has to match the width on the wire; on a short reply the
// value is left as it was.
template<typename T>
bool readAs(ZqFrameReader &reader, double &value)
{
    T raw;
    if (!reader.read(raw))
        return false;
    value = double(raw);
    return true;
}

// One value of a sample by its type byte; a type above 9 carries no bytes and
// leaves the value as it was.
bool readValue(ZqFrameReader &reader, quint8 type, double &value)
{
    switch (type) {
    case 0: value = 0; return true;
    case 1: return readAs<quint8>(reader, value);
    case 2: return readAs<qint8>(reader, value);
    case 3: return readAs<quint16>(reader, value);
    case 4: return readAs<qint16>(reader, value);
    case 5: return readAs<quint32>(reader, value);
    case 6: return readAs<qint32>(reader, value);
    case 7:
    case 8: return readAs<float>(reader, value);   // type 8 travels in four bytes too
    case 9: return readAs<qint64>(reader, value);
    default: return true;
    }
}

} // namespace

ZqModuleOscp::ZqModuleOscp(ZqDevice *device)
    : ZqModule(device, typeMOscp)
{
    // Queued connections copy signal arguments by their registered type; without this they could
    // not deliver the lists to another thread.
    qRegisterMetaType<QList<double>>();
    qRegisterMetaType<QList<ZqSrcChOscp>>();
    Init(1);
}

bool ZqModuleOscp::setRun(bool run)
{
    sendCommand(ZqLinkFrame::command(cmdRun, quint8(run)));
    return true;
}

bool ZqModuleOscp::setSourceChannel(unsigned char channel, typeElement kind, unsigned char index,
                                    unsigned char item)
{
    if (channel >= m_channels.size())
        return false;
    ZqChOscp &record = m_channels[channel];
    // Recorded before it is sent, so backup() can repeat the binding.
    record.kind = kind;
    record.index = index;
    record.item = item;
    sendCommand(ZqLinkFrame::command(cmdSource, channel, quint8(kind), index, item));
    return true;
}

bool ZqModuleOscp::setSourceChannel(const ZqChOscp &channel)
{
    return setSourceChannel(channel.channel, channel.kind, channel.index, channel.item);
}

bool ZqModuleOscp::getAvaibleSource()
{
    return sendCommand(QByteArray(1, char(cmdSources)));
}

std::optional<ZqChOscp> ZqModuleOscp::getOscp(int index) const
{
    if (index < 0 || index >= m_channels.size())
        return std::nullopt;
    return m_channels.at(index);
}

bool ZqModuleOscp::InitOscp(int count)
{
    count = qMin(count, maxElements);   // a channel number is one byte
    // An unchanged count also gives false, so Init() then sends nothing.
    if (count <= 0 || count == m_channels.size() || isReady())
        return false;
    const int old = m_channels.size();
    // Channels that remain keep their binding; only the added ones need a number.
    m_channels.resize(count);
    for (int i = old; i < count; ++i)
        m_channels[i].channel = quint8(i);
    return true;
}

bool ZqModuleOscp::Init(int count)
{
    if (!InitOscp(count))
        return false;
    update();
    setRun(false);
    return true;
}

void ZqModuleOscp::update()
{
    getAvaibleSource();
}

void ZqModuleOscp::backup()
{
    for (const ZqChOscp &channel : qAsConst(m_channels))
        setSourceChannel(channel);
}

void ZqModuleOscp::readReply(quint8 code, ZqFrameReader &reader)
{
    if (code == replySources)
        readSources(reader);
    else if (code == replySample)
        readSample(reader);
}

void ZqModuleOscp::readSources(ZqFrameReader &reader)
{
    QList<ZqSrcChOscp> sources;
    quint8 kind = 0, item = 0;
    // Sources come in pairs of bytes: five bytes give two sources and the last byte is left over.
    while (reader.remaining() >= 2 && reader.read(kind, item))
        sources.append({typeElement(kind), item});
    {
        // Held only for the assignment. The signal goes out after the release, so a directly
        // connected handler may call getSources() without a deadlock.
        QMutexLocker lock(&m_sourcesMutex);
        m_sources = sources;
    }
    emit changedSource(sources);
}

QList<ZqSrcChOscp> ZqModuleOscp::getSources() const
{
    QMutexLocker lock(&m_sourcesMutex);
    return m_sources;
}

void ZqModuleOscp::readSample(ZqFrameReader &reader)
{
    quint32 time = 0;
    if (!reader.read(time))
        return;
    QList<double> values;
    values.reserve(m_channels.size());
    // Values beyond the last channel are not ours to keep.
    for (ZqChOscp &channel : m_channels) {
        quint8 type = 0;
        // Starts from the previous value, which stays in force for a type that carries no bytes.
        double value = channel.value;
        if (reader.remaining() == 0 || !reader.read(type) || !readValue(reader, type, value))
            break;
        channel.value = value;
        values.append(value);
    }
    // The time arrives in microseconds: 2500000 becomes 2.5 seconds. After a short sample the list
    // holds fewer values than there are channels.
    emit changedValues(time / 1000000.0, values);
}

QString ZqModuleOscp::writeXMLData(QXmlStreamWriter &writer)
{
    ZqXml::writeSize(writer, m_channels.size());
    return QString();
}

void ZqModuleOscp::readXMLData(QXmlStreamReader &reader)
{
    Init(ZqXml::count(reader, 1));
}
