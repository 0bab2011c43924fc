/*
 * Keeps a copy of one spindle's settings, sends each change to the controller and takes in the
 * values it reports. Setters check their argument, send it and store it; backup() feeds the stored
 * copies through the same setters. Replies to sendGetData() arrive in setData(), which stores them
 * and emits signals. The XML side is driven by attribute tables that pair a name and range with a
 * taker and a writer, and a whole element is checked before its first setting is applied. m_lock
 * guards the table, rates and speed output, and is not held while sending.
 */
#include "zqspindle.h"
#include "zqtextform.h"
#include "zqxmltable.h"

#include "zqlinkframe.h"
#include "zqframereader.h"
#include "zqmodule.h"
#include "zqxml.h"

#include <QCoreApplication>
#include <QHash>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {
const char *const outputNotes[4] = {"outENBSpindle", "outRUNSpindle", "outFWSpindle", "outRESpindle"};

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

// The result of sendCommand() is not passed on. A false from a setter such as setAcc() therefore
// means that the argument was refused, not that the link failed.
template<typename... Args>
bool ZqSpindle::send(quint8 code, Args... args)
{
    sendCommand(ZqLinkFrame::command(code, getIndex(), args...));
    return true;
}

bool ZqSpindle::setEnable(bool enable)
{
    // Remembered so that backup() can repeat the last enable or disable.
    m_enabled = enable;
    return send(cmdEnable, quint8(enable));
}

// Only these four kinds can be driven by the speed. The empty kind is refused too, so removing the
// element goes through resetElementSpindle().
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

// The test is written as !(acc >= 0) because every comparison with NaN is false, so NaN is refused
// along with negative rates. A refused rate is neither sent nor stored: after 50, a call with -1
// leaves 50 in place.
bool ZqSpindle::setAcc(float acc)
{
    // An infinite rate is no rate the controller or its file takes.
    if (!(acc >= 0) || !std::isfinite(acc))
        return false;
    send(cmdAcc, acc);
    QMutexLocker lock(&m_lock);
    m_acc = acc;
    return true;
}

// A falling rate is negative.
bool ZqSpindle::setDec(float dec)
{
    // The mirror of the test in setAcc(): -50 and 0 pass, while 50 and NaN are refused.
    if (!(dec <= 0) || !std::isfinite(dec))
        return false;
    send(cmdDec, dec);
    QMutexLocker lock(&m_lock);
    m_dec = dec;
    return true;
}

// Nothing is stored here. isFastSOut() reads the flags the controller last reported, so it follows
// this call only once a flags reply has come in through setData().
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

// The role indexes m_outputs directly, so it must be one of the four enum values. The index sent
// is the one bind() returns, which need not be the one asked for, and it goes out as a single
// byte.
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
    // The enum can hold any int, so a role such as -1 or 4 gets null here instead of an access
    // outside the four bindings.
    return role >= outSpindle_ENB && role <= outSpindle_RE ? m_outputs[role].element() : nullptr;
}

ZqIOPut *ZqSpindle::getInput(typeInputSpindle role) const
{
    return role == inSpindle_Ready ? m_inReady.element() : nullptr;
}

// The table stays sorted; the controller gets the rows in the order they come.
bool ZqSpindle::addDataSpindle(const ZqSpindleData &row)
{
    // A calibration's division by nothing must not reach the controller or its file.
    if (!std::isfinite(row.inValue) || !std::isfinite(row.outValue))
        return false;
    {
        // upper_bound needs the table already sorted and returns the place after any equal row.
        // With 0 and 1000 held, 500 goes in at position 1, and a second 1000 goes behind the
        // first. The block ends the lock before the row is sent.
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

// Replaces the table on both sides. Rows with a value that is not finite are left out without
// stopping the rest, as the result of addDataSpindle() is not looked at.
void ZqSpindle::setDataList(const QList<ZqSpindleData> &rows)
{
    clearDataSpindle();
    for (const ZqSpindleData &row : rows)
        addDataSpindle(row);
}

QList<ZqSpindleData> ZqSpindle::getDataList() const
{
    // The caller gets its own list, so backup() can hand it to setDataList(), which clears m_table
    // before adding the rows.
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

// The first byte names the item and decides how the rest is read. A reply too short for its value
// leaves the stored one untouched and emits nothing, and an unknown item is ignored.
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
        // The comparison has to come before setFlags(), since isRun() reads the stored flags. Only
        // a change of the run bit is signalled: going from 0x08 to 0x0C emits nothing, going from
        // 0x0C to 0x04 emits changedRun(false).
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

// Only requests go out here; the values change later, when setData() gets the replies. The flags
// are asked for as well, which sendGetData() without an argument does not do.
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
    // Each getter releases m_lock before the setter takes it. Holding it across both would
    // deadlock, as QMutex is not recursive by default.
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

namespace {

using SpindleAttr = ZqXmlAttr<ZqSpindle>;
using Text = std::optional<QString>;
using Kind = ZqXmlValue::Kind;

// The element the speed drives: its kind, then its index; kind 0 is none.
QString speedOutputProblem(const QString &text)
{
    // The check for two numbers comes first, and the loop touches the parts only while no problem
    // is found, so at(0) and at(1) exist. After a problem, kind stays 0, which passes the last
    // test and keeps the first message.
    QString why = ZqXmlValue::realsProblem(text, 2, 2, 0, 255);
    const QStringList parts = text.split(QLatin1Char(','));
    for (int i = 0; i < 2 && why.isEmpty(); ++i)
        why = ZqXmlValue::wholeProblem(parts.at(i), 0, 255);
    const int kind = why.isEmpty() ? parts.at(0).trimmed().toInt() : 0;
    if (kind != ZqElement::typeEEmpty && kind != ZqElement::typeEOutput && kind != ZqElement::typeEOutPWM
        && kind != ZqElement::typeEAxis && kind != ZqElement::typeEAOutput)
        why = QCoreApplication::translate("ZqSpindle", "no element kind a spindle drives");
    return why;
}

QString rate(float v)
{
    return ZqTextForm::exact(v, 'g', 6);
}

template<ZqSpindle::typeOutputSpindle role>
constexpr SpindleAttr outputAttr(const char *name)
{
    return {name, Kind::Whole, 0, 255,
            [](ZqSpindle &s, const ZqXmlTaken &v) {
                // The setters stand in the order of typeOutputSpindle, because role is the index
                // into this array. As a template parameter, role is a constant that the lambdas
                // can use without capturing it.
                constexpr bool (ZqSpindle::*set[])(int) = {&ZqSpindle::setOutENB, &ZqSpindle::setOutRUN,
                                                           &ZqSpindle::setOutFW, &ZqSpindle::setOutRE};
                (s.*set[role])(v.whole());
            },
            [](const ZqSpindle &s) -> Text { return QString::number(s.getOutput(role)->getIndex()); }};
}

// Written first, taken last (after the rates and bindings), as the
// controller has always been sent it.
QString speedOutputText(const ZqSpindle &s)
{
    return QString::number(s.getTypeElementSOut()) + QLatin1Char(',') + QString::number(s.getIndexElementSOut());
}
// This entry has a writer but no taker, and speedOutputTaken the reverse. Together they let one
// attribute hold different places in the written and the taken order.
const SpindleAttr speedOutputWritten = {"SOut", Kind::Form, 0, 0, nullptr,
                                        [](const ZqSpindle &s) -> Text { return speedOutputText(s); }, false,
                                        speedOutputProblem};
// The text has passed speedOutputProblem() by the time it is taken, so both parts are there. Kind
// 0 is skipped: "0,0" sends nothing and leaves the current element in place.
const SpindleAttr speedOutputTaken = {
    "SOut", Kind::Form, 0, 0,
    [](ZqSpindle &s, const ZqXmlTaken &v) {
        const QStringList parts = v.text.split(QLatin1Char(','));
        const int kind = parts.at(0).trimmed().toInt();
        if (kind != ZqElement::typeEEmpty)
            s.setElementSOut(ZqElement::typeElement(kind), quint8(parts.at(1).trimmed().toInt()));
    },
    nullptr, false, speedOutputProblem};
// The range matches what setAcc() accepts. Its result is dropped here, so a value outside has to
// be caught by the check, where it becomes a reader error.
const SpindleAttr accAttr = {"accSOut", Kind::Real, 0, FLT_MAX,
                             [](ZqSpindle &s, const ZqXmlTaken &v) { s.setAcc(float(v.number())); },
                             [](const ZqSpindle &s) -> Text { return rate(s.getAcc()); }};
// The upper bound is 0 because setDec() takes only rates that are zero or negative.
const SpindleAttr decAttr = {"decSOut", Kind::Real, -FLT_MAX, 0,
                             [](ZqSpindle &s, const ZqXmlTaken &v) { s.setDec(float(v.number())); },
                             [](const ZqSpindle &s) -> Text { return rate(s.getDec()); }};
const SpindleAttr fastAttr = {"fastChangeSOut", Kind::Flag, 0, 1,
                              [](ZqSpindle &s, const ZqXmlTaken &v) { s.setFastSOut(v.flag()); },
                              [](const ZqSpindle &s) -> Text { return QString::number(int(s.isFastSOut())); }};

// Written and read in this order.
const SpindleAttr spindleAttrs[] = {
    speedOutputWritten, accAttr, decAttr, fastAttr,
    outputAttr<ZqSpindle::outSpindle_ENB>("outENB"),
    outputAttr<ZqSpindle::outSpindle_RUN>("outRUN"),
    outputAttr<ZqSpindle::outSpindle_FW>("outFW"),
    outputAttr<ZqSpindle::outSpindle_RE>("outRE"),
    {"inReady", Kind::Whole, 0, 255, [](ZqSpindle &s, const ZqXmlTaken &v) { s.setInReady(v.whole()); },
     [](const ZqSpindle &s) -> Text { return QString::number(s.getInput(ZqSpindle::inSpindle_Ready)->getIndex()); }},
    speedOutputTaken,
};
// An older file keeps these on the planner's element, for the spindle the planner drives.
const SpindleAttr plannerSpindleAttrs[] = {
    speedOutputTaken, accAttr, decAttr, fastAttr, outputAttr<ZqSpindle::outSpindle_ENB>("outENBSpindle"),
};

// One row of the speed table.
const ZqXmlAttr<ZqSpindleData> rowAttrs[] = {
    {"inValue", Kind::Real, -FLT_MAX, FLT_MAX, [](ZqSpindleData &r, const ZqXmlTaken &v) { r.inValue = float(v.number()); },
     [](const ZqSpindleData &r) -> Text { return ZqTextForm::exact(r.inValue, 'f', 5); }},
    {"outValue", Kind::Real, -FLT_MAX, FLT_MAX,
     [](ZqSpindleData &r, const ZqXmlTaken &v) { r.outValue = float(v.number()); },
     [](const ZqSpindleData &r) -> Text { return ZqTextForm::exact(r.outValue, 'f', 5); }},
};

} // namespace

QString ZqSpindle::writeXMLData(QXmlStreamWriter &writer)
{
    // The settings are attributes, and QXmlStreamWriter accepts those only before the first child,
    // so they precede the data rows.
    QString first = ZqXmlTable::write(writer, spindleAttrs, *this);
    // Working on a copy keeps m_lock free during the writing and the row numbers consistent if the
    // table changes meanwhile.
    const QList<ZqSpindleData> table = getDataList();
    for (int i = 0; i < table.size(); ++i) {
        writer.writeStartElement(QStringLiteral("data"));
        writer.writeAttribute(QStringLiteral("i"), QString::number(i));
        const QString why = ZqXmlTable::write(writer, rowAttrs, table.at(i));
        if (!why.isEmpty())
            ZqXmlTable::note(first, QStringLiteral("data %1: %2").arg(i).arg(why));
        writer.writeEndElement();
    }
    return first;
}

// Every setting read goes to the controller at once, once the whole element
// with its rows has been checked.
void ZqSpindle::readXMLData(QXmlStreamReader &reader)
{
    // Copied now, because reading the rows moves the reader past the start element that holds
    // these attributes.
    const QXmlStreamAttributes attributes = reader.attributes();
    QList<ZqSpindleData> rows;
    // Both checks run before anything is applied, so a bad setting or row leaves the spindle and
    // the controller as they were. An element without rows passes and ends with an empty table.
    if (!checkXMLSettings(reader, false) || !readXMLRows(reader, QStringLiteral("data"), "i", &rows))
        return;
    clearDataSpindle();
    takeXMLSettings(attributes, false);
    for (const ZqSpindleData &row : qAsConst(rows))
        addDataSpindle(row);
}

bool ZqSpindle::checkXMLSettings(QXmlStreamReader &reader, bool planner)
{
    return planner ? ZqXmlTable::check(reader, plannerSpindleAttrs) : ZqXmlTable::check(reader, spindleAttrs);
}

void ZqSpindle::takeXMLSettings(const QXmlStreamAttributes &attributes, bool planner)
{
    if (planner)
        ZqXmlTable::take(attributes, plannerSpindleAttrs, *this);
    else
        ZqXmlTable::take(attributes, spindleAttrs, *this);
}

bool ZqSpindle::readXMLRows(QXmlStreamReader &reader, const QString &tag, const char *numberName,
                            QList<ZqSpindleData> *rows)
{
    // This entry has neither taker nor writer: the number is only checked and compared with those
    // seen. It does not order the rows; addDataSpindle() sorts them by inValue.
    const ZqXmlAttr<ZqSpindleData> number[] = {{numberName, Kind::Whole, 0, INT_MAX, nullptr, nullptr}};
    QHash<int, qint64> seen;
    ZqXml::forEachChild(reader, [&](const QString &name) {
        if (name != tag || !ZqXmlTable::check(reader, number))
            return;
        const QString text = reader.attributes().value(QLatin1String(numberName)).toString();
        // A second row numbered 3 raises an error that names the line remembered for the first
        // one.
        if (!text.isEmpty() && seen.contains(text.toInt())) {
            reader.raiseError(QCoreApplication::translate("ZqSpindle", "the row %1 %2 of the speed table is given twice "
                                                                      "(first at line %3)")
                                  .arg(tag, text)
                                  .arg(seen.value(text.toInt())));
            return;
        }
        seen.insert(text.toInt(), reader.lineNumber());
        ZqSpindleData row{0, 0};
        if (ZqXmlTable::read(reader, rowAttrs, row))
            rows->append(row);
    });
    // Rows read before an error stay in the list, so a caller must drop it on false, as
    // readXMLData() does.
    return !reader.hasError();
}
