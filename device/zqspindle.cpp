#include "zqspindle.h"
#include "zqxmlvalue.h"

#include "zqlinkframe.h"
#include "zqframereader.h"
#include "zqmodule.h"
#include "zqxml.h"

#include <QXmlStreamWriter>
#include <algorithm>

namespace {
const char *const outputNotes[4] = {"outENBSpindle", "outRUNSpindle", "outFWSpindle", "outRESpindle"};
const char *const outputAttributes[4] = {"outENB", "outRUN", "outFW", "outRE"};

QString noted(const char *note, int index)
{
    return QLatin1String(note) + QString::number(index);
}
}

ZqSpindle::ZqSpindle(ZqModule *module)
    : ZqElement(module)
    , m_outputs{ZqIOBinding(false), ZqIOBinding(false), ZqIOBinding(false), ZqIOBinding(false)}
    , m_inReady(true)
{
    setTypeElement(typeESpindle);
}

template<typename... Args>
bool ZqSpindle::send(quint8 code, Args... args)
{
    sendCommand(ZqLinkFrame::command(code, getIndex(), args...));
    return true;
}

bool ZqSpindle::setEnable(bool enable)
{
    m_enabled = enable;
    return send(cmdEnable, quint8(enable));
}

bool ZqSpindle::setElementSOut(typeElement kind, quint8 index)
{
    if (kind != typeEOutput && kind != typeEOutPWM && kind != typeEAxis && kind != typeEAOutput)
        return false;
    send(cmdElementSOut, quint8(kind), index);
    QMutexLocker lock(&m_lock);
    m_kindSOut = kind;
    m_indexSOut = index;
    return true;
}

bool ZqSpindle::resetElementSpindle()
{
    send(cmdResetElement);
    QMutexLocker lock(&m_lock);
    m_kindSOut = typeEEmpty;
    m_indexSOut = 0;
    return true;
}

bool ZqSpindle::setAcc(float acc)
{
    if (!(acc >= 0))
        return false;
    send(cmdAcc, acc);
    QMutexLocker lock(&m_lock);
    m_acc = acc;
    return true;
}

// A falling rate is negative.
bool ZqSpindle::setDec(float dec)
{
    if (!(dec <= 0))
        return false;
    send(cmdDec, dec);
    QMutexLocker lock(&m_lock);
    m_dec = dec;
    return true;
}

bool ZqSpindle::setFastSOut(bool fast)
{
    return send(cmdFastSOut, quint8(fast));
}

bool ZqSpindle::setDisableInReady(bool disable)
{
    send(cmdDisableInReady, quint8(disable));
    m_disableInReady = disable;
    return true;
}

bool ZqSpindle::bindOutput(typeOutputSpindle role, int index)
{
    const ZqModule *module = getModule();
    const int bound = m_outputs[role].bind(module ? module->getDevice() : nullptr, index,
                                           noted(outputNotes[role], getIndex()));
    return setOutput(role, quint8(bound));
}

bool ZqSpindle::setInReady(int index)
{
    const ZqModule *module = getModule();
    const int bound = m_inReady.bind(module ? module->getDevice() : nullptr, index,
                                     noted("inReadySpindle", getIndex()));
    return setInput(inSpindle_Ready, quint8(bound));
}

bool ZqSpindle::setOutput(typeOutputSpindle role, quint8 index)
{
    return send(cmdOutput, quint8(role), index);
}

bool ZqSpindle::setInput(typeInputSpindle role, quint8 index)
{
    return send(cmdInput, quint8(role), index);
}

ZqIOPut *ZqSpindle::getOutput(typeOutputSpindle role) const
{
    return role >= outSpindle_ENB && role <= outSpindle_RE ? m_outputs[role].element() : nullptr;
}

ZqIOPut *ZqSpindle::getInput(typeInputSpindle role) const
{
    return role == inSpindle_Ready ? m_inReady.element() : nullptr;
}

// The table stays sorted; the controller gets the rows in the order they come.
bool ZqSpindle::addDataSpindle(const ZqSpindleData &row)
{
    {
        QMutexLocker lock(&m_lock);
        m_table.insert(std::upper_bound(m_table.begin(), m_table.end(), row, compareSpindleData), row);
    }
    return send(cmdAddData, row.inValue, row.outValue);
}

bool ZqSpindle::clearDataSpindle()
{
    {
        QMutexLocker lock(&m_lock);
        m_table.clear();
    }
    return send(cmdClearData);
}

void ZqSpindle::setDataList(const QList<ZqSpindleData> &rows)
{
    clearDataSpindle();
    for (const ZqSpindleData &row : rows)
        addDataSpindle(row);
}

QList<ZqSpindleData> ZqSpindle::getDataList() const
{
    QMutexLocker lock(&m_lock);
    return m_table;
}

bool ZqSpindle::sendGetData(typeDataSpindle item)
{
    return send(cmdGetData, quint8(item));
}

void ZqSpindle::sendGetData()
{
    sendGetData(dataSpindle_inValue);
    sendGetData(dataSpindle_outValue);
}

void ZqSpindle::setData(ZqFrameReader &reader)
{
    quint8 item = 0;
    if (!reader.read(item))
        return;
    float value = 0;
    switch (item) {
    case dataSpindle_inValue:
        if (reader.read(value)) {
            m_inValue = value;
            emit changedInValue(value);
        }
        break;
    case dataSpindle_outValue:
        if (reader.read(value)) {
            m_outValue = value;
            emit changedOutValue(value);
        }
        break;
    case dataSpindle_flags: {
        quint8 flags = 0;
        if (!reader.read(flags))
            return;
        const bool run = flags & flagRun;
        if (run != isRun())
            emit changedRun(run);
        m_flags.setFlags(flags);
        break;
    }
    default:
        break;
    }
}

float ZqSpindle::getAcc() const
{
    QMutexLocker lock(&m_lock);
    return m_acc;
}

float ZqSpindle::getDec() const
{
    QMutexLocker lock(&m_lock);
    return m_dec;
}

ZqElement::typeElement ZqSpindle::getTypeElementSOut() const
{
    QMutexLocker lock(&m_lock);
    return m_kindSOut;
}

quint8 ZqSpindle::getIndexElementSOut() const
{
    QMutexLocker lock(&m_lock);
    return m_indexSOut;
}

void ZqSpindle::update()
{
    sendGetData(dataSpindle_inValue);
    sendGetData(dataSpindle_outValue);
    sendGetData(dataSpindle_flags);
}

// After the rates and the table, what the controller file keeps: the output
// the speed drives, the fast change, the output and input bindings; then the
// enable the machine gave last.
void ZqSpindle::backup()
{
    setAcc(getAcc());
    setDec(getDec());
    setDataList(getDataList());
    setElementSOut(getTypeElementSOut(), getIndexElementSOut());   // none set: refused
    setFastSOut(isFastSOut());
    for (int role = outSpindle_ENB; role <= outSpindle_RE; ++role)
        bindOutput(typeOutputSpindle(role), m_outputs[role].index());
    setInReady(m_inReady.index());
    setEnable(m_enabled);
}

void ZqSpindle::writeXMLData(QXmlStreamWriter &writer)
{
    QMutexLocker lock(&m_lock);
    writer.writeAttribute(QStringLiteral("SOut"),
                          QString::number(m_kindSOut) + QLatin1Char(',') + QString::number(m_indexSOut));
    writer.writeAttribute(QStringLiteral("accSOut"), QString::number(m_acc, 'g', 6));
    writer.writeAttribute(QStringLiteral("decSOut"), QString::number(m_dec, 'g', 6));
    writer.writeAttribute(QStringLiteral("fastChangeSOut"), isFastSOut() ? QStringLiteral("1") : QStringLiteral("0"));
    for (int role = 0; role < 4; ++role)
        writer.writeAttribute(QLatin1String(outputAttributes[role]), QString::number(m_outputs[role].index()));
    writer.writeAttribute(QStringLiteral("inReady"), QString::number(m_inReady.index()));
    for (int i = 0; i < m_table.size(); ++i) {
        writer.writeStartElement(QStringLiteral("data"));
        writer.writeAttribute(QStringLiteral("i"), QString::number(i));
        writer.writeAttribute(QStringLiteral("inValue"), QString::number(m_table.at(i).inValue, 'f', 5));
        writer.writeAttribute(QStringLiteral("outValue"), QString::number(m_table.at(i).outValue, 'f', 5));
        writer.writeEndElement();
    }
}

// Every setting read goes to the controller at once; one not of its kind or
// range stops the reading as damage (ZqXmlValue).
void ZqSpindle::readXMLData(QXmlStreamReader &reader)
{
    clearDataSpindle();
    float real = 0;
    bool flag = false;
    quint8 index = 0;
    if (ZqXmlValue::real(reader, "accSOut", &real))
        setAcc(real);
    if (ZqXmlValue::real(reader, "decSOut", &real))
        setDec(real);
    if (ZqXmlValue::flag(reader, "fastChangeSOut", &flag))
        setFastSOut(flag);
    for (int role = 0; role < 4; ++role)
        if (ZqXmlValue::whole(reader, outputAttributes[role], &index))
            bindOutput(typeOutputSpindle(role), index);
    if (ZqXmlValue::whole(reader, "inReady", &index))
        setInReady(index);
    QVector<double> pair;
    if (ZqXmlValue::reals(reader, "SOut", 2, 2, &pair, 0, 255))
        setElementSOut(typeElement(int(pair.at(0))), quint8(pair.at(1)));
    ZqXml::forEachChild(reader, [&](const QString &name) {
        if (name != QLatin1String("data"))
            return;
        float in = 0;
        float out = 0;
        const bool hasIn = ZqXmlValue::real(reader, "inValue", &in);
        const bool hasOut = ZqXmlValue::real(reader, "outValue", &out);
        if (!reader.hasError())
            addDataSpindle({hasIn ? in : 0, hasOut ? out : 0});
    });
}
