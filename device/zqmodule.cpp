/*
 * Implements the part of the protocol and configuration that the kinds of controller module share.
 * Outgoing data gets the module's kind byte in front and goes to the device; incoming replies
 * enter at readCommand(), which splits them into element counts, errors and replies for the
 * subclass. What differs between kinds is looked up in the ZqModuleKind row of m_typeModule. The
 * ready flag ties this together: the element list may be resized only until the counts have been
 * read, so sizing has to come before setReady(true).
 */
#include "zqmodule.h"
#include "zqlogdevice.h"

#include "zqdevice.h"
#include "zqframereader.h"
#include "zqlinkframe.h"
#include "zqmodulekind.h"
#include "zqxml.h"
#include "zqxmltable.h"

#include <QMetaEnum>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
// In an error reply this code is followed by text instead of an element index, for kinds whose row
// sets textError.
const quint8 textError = 255;   // carries the controller's own text, no index
const int maxErrorText = 64;
}

ZqModule::ZqModule(ZqDevice *device, typeModule kind)
    : ZqElement(device)
    , m_typeModule(kind)
    , m_device(device)
{
}

ZqModule::~ZqModule()
{
    // Each element leaves the list before it is deleted, so the list holds no dangling pointer
    // while destructors run.
    while (!m_elements.isEmpty())
        delete m_elements.takeLast();
}

QString ZqModule::getTypeModuleStr() const
{
    // A value without an enum key gives an empty string, because valueToKey() returns null for it.
    return QString::fromLatin1(QMetaEnum::fromType<typeModule>().valueToKey(m_typeModule));
}

void ZqModule::setDevice(ZqDevice *device)
{
    m_device = device;
}

bool ZqModule::sendCommand(const QByteArray &data)
{
    // The kind byte alone is no command, so empty data is refused rather than sent.
    if (!m_device || data.isEmpty())
        return false;
    return m_device->sendCommand(char(m_typeModule) + data);
}

bool ZqModule::sendQuery(const QByteArray &data)
{
    if (!m_device || data.isEmpty())
        return false;
    return m_device->sendQuery(char(m_typeModule) + data);
}

// Request and reply codes cross over: cmdProp is 0xFF and its answer is replyProp, 0xFE, while an
// incoming 0xFF is an error.
void ZqModule::callProp()
{
    sendCommand(QByteArray(1, char(cmdProp)));
}

void ZqModule::reset()
{
    sendCommand(QByteArray(1, char(cmdReset)));
}

void ZqModule::setReady(bool ready)
{
    // Listeners hear changes only; a second properties reply leaves a ready module silent.
    if (m_ready == ready)
        return;
    m_ready = ready;
    emit changedReady(ready);
}

void ZqModule::storeActTimeouts(typeActionTO heart, typeActionTO connect)
{
    m_actHeart = heart;
    m_actConnect = connect;
}

void ZqModule::setActTimeoutHeart(typeActionTO action)
{
    m_actHeart = action;
    // A zero code in the row means that this kind has no such command: the action is then kept
    // here without being sent.
    if (const quint8 code = ZqModuleKind::of(m_typeModule).cmdActHeart)
        sendCommand(ZqLinkFrame::command(code, quint8(action)));
}

void ZqModule::setActTimeoutConnect(typeActionTO action)
{
    m_actConnect = action;
    if (const quint8 code = ZqModuleKind::of(m_typeModule).cmdActConnect)
        sendCommand(ZqLinkFrame::command(code, quint8(action)));
}

void ZqModule::sendActTimeouts()
{
    // Goes through the virtual setters with the values already stored, so a subclass's override
    // also takes part in the resend.
    setActTimeoutHeart(m_actHeart);
    setActTimeoutConnect(m_actConnect);
}

void ZqModule::backupActions()
{
    sendActTimeouts();
}

bool ZqModule::Init(int count)
{
    // A count of 300 becomes 255, giving indexes 0 to 254. A base module creates no elements, so
    // growing its list returns false.
    return resizeElements(m_elements, qMin(count, maxElements), [this] { return createElement(); });
}

void ZqModule::update()
{
    for (ZqElement *element : qAsConst(m_elements))
        element->update();
}

void ZqModule::backup()
{
    for (ZqElement *element : qAsConst(m_elements))
        element->backup();
}

// ---- replies ------------------------------------------------------------

void ZqModule::readCommand(const QByteArray &data)
{
    ZqFrameReader reader(data);
    quint8 code = 0;
    if (!reader.read(code))
        return;
    // Ready is set only after a complete properties reply. A shorter one leaves the module
    // resizable and the next reply can still size it.
    if (code == replyProp) {
        if (readProp(reader))
            setReady(true);
    } else if (code == replyError) {
        readError(reader);
    } else {
        readReply(code, reader);
    }
}

bool ZqModule::readProp(ZqFrameReader &reader)
{
    quint8 count = 0;
    if (!reader.read(count))
        return false;
    // The result is ignored on purpose of the return value: an unchanged count makes Init() return
    // false, yet the reply was read and the module becomes ready.
    Init(count);
    return true;
}

bool ZqModule::readError(ZqFrameReader &reader)
{
    const ZqModuleKind &row = ZqModuleKind::of(m_typeModule);
    quint8 code = 0;
    if (!reader.read(code))
        return false;
    if (row.textError && code == textError) {
        // The text takes at most 64 bytes and ends at the first zero byte, if there is one. It is
        // reported with the negated code, -255.
        QByteArray text;
        reader.readBytes(qMin(maxErrorText, reader.remaining()), text);
        const int end = text.indexOf('\0');
        emit sendMessage(this, QString::fromLatin1(end < 0 ? text : text.left(end)), -int(code));
        return true;
    }
    // Stays 0 for kinds whose error reply has no index byte, so their element errors go to
    // errorElement(0).
    quint8 index = 0;
    if (row.indexed && !reader.read(index))
        return false;
    qCDebug(lcDevice) << getTypeModuleStr() << "error" << code << index;
    // Codes up to lastElementError belong to an element, higher ones to the module: with a limit
    // of 5, code 5 goes to the element and 6 becomes a module message. An element error whose
    // index selects nothing is dropped, but still counts as read.
    if (row.elementErrors && code <= row.lastElementError) {
        if (ZqElement *element = errorElement(index))
            element->setError(-int(code), getErrorStr(*row.elementErrors, code));
        return true;
    }
    // The tail is added even to an empty table text, so an unknown code still shows a number:
    // index 3 gives " code:3" with tailIndex, code 7 gives " code7" with tailCode.
    QString text = moduleErrorText(code, index);
    if (row.moduleTail == ZqModuleKind::tailIndex)
        text += QStringLiteral(" code:") + QString::number(index);
    else if (row.moduleTail == ZqModuleKind::tailCode)
        text += QStringLiteral(" code") + QString::number(code);
    emit sendMessage(this, text, row.moduleSign == ZqModuleKind::positive ? int(code) : -int(code));
    return true;
}

QString ZqModule::moduleErrorText(quint8 code, quint8) const
{
    const QString *table = ZqModuleKind::of(m_typeModule).moduleErrors;
    return table ? getErrorStr(*table, code) : QString();
}

// ---- configuration ------------------------------------------------------

namespace {

// The enum values bound what the configuration may hold, 0 to 3. Reading goes through the setters,
// so an action taken from a file is also sent.
const ZqXmlAttr<ZqModule> actionAttrs[] = {
    {"actTOHeart", ZqXmlValue::Kind::Whole, ZqModule::TO_empty, ZqModule::TO_emgStop,
     [](ZqModule &m, const ZqXmlTaken &v) { m.setActTimeoutHeart(ZqModule::typeActionTO(v.whole())); },
     [](const ZqModule &m) -> std::optional<QString> { return QString::number(m.getActTimeoutHeart()); }},
    {"actTOConnect", ZqXmlValue::Kind::Whole, ZqModule::TO_empty, ZqModule::TO_emgStop,
     [](ZqModule &m, const ZqXmlTaken &v) { m.setActTimeoutConnect(ZqModule::typeActionTO(v.whole())); },
     [](const ZqModule &m) -> std::optional<QString> { return QString::number(m.getActTimeoutConnect()); }},
};

} // namespace

QString ZqModule::writeXMLData(QXmlStreamWriter &writer)
{
    return ZqXmlTable::write(writer, actionAttrs, *this);
}

void ZqModule::readXMLData(QXmlStreamReader &reader)
{
    ZqXmlTable::read(reader, actionAttrs, *this);
}

bool ZqModule::checkXMLActions(QXmlStreamReader &reader)
{
    return ZqXmlTable::check(reader, actionAttrs);
}

void ZqModule::takeXMLActions(const QXmlStreamAttributes &attributes)
{
    ZqXmlTable::take(attributes, actionAttrs, *this);
}

QString ZqModule::writeElements(QXmlStreamWriter &writer) const
{
    const QString tag = QLatin1String(ZqModuleKind::of(m_typeModule).elementTag);
    QString first;
    for (ZqElement *element : m_elements) {
        writer.writeStartElement(tag);
        writer.writeAttribute(QStringLiteral("index"), QString::number(element->getIndex()));
        const QString why = element->writeXMLData(writer);
        // A refused value does not stop the loop: the remaining elements are still written, and
        // the caller learns of the first problem.
        if (!why.isEmpty())
            ZqXmlTable::note(first, QStringLiteral("%1 %2: %3").arg(tag).arg(element->getIndex()).arg(why));
        writer.writeEndElement();
    }
    return first;
}

void ZqModule::readElements(QXmlStreamReader &reader, const QString &alias)
{
    const QString tag = QLatin1String(ZqModuleKind::of(m_typeModule).elementTag);
    const QStringList tags = alias.isEmpty() ? QStringList{tag} : QStringList{tag, alias};
    ZqXml::forEachIndexed(reader, tags, [&](int index) {
        // Children with an index beyond the list are skipped, so the list must have its size
        // before this runs.
        if (ZqElement *element = getElement(index))
            element->readXMLData(reader);
    });
}

QString ZqModule::getErrorStr(const QString &table, int code)
{
    const QStringList items = table.split(QLatin1Char(','));
    // The table alternates codes and texts: in "1,first,2,second" code 2 gives "(second)". A text
    // must not contain a comma, which would shift the pairs after it; a last code without text is
    // ignored.
    for (int i = 0; i + 1 < items.size(); i += 2) {
        if (items.at(i).toInt() == code)
            return QLatin1Char('(') + items.at(i + 1) + QLatin1Char(')');
    }
    return QString();
}
