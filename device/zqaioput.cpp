/*
 * Sends the commands of one analog channel and takes in the controller's replies. The direction
 * flag picks the input or the output command, and setData stores the reported value and enable
 * bit. The filter is kept here and in the XML file but is not sent.
 */
#include "zqaioput.h"
#include "zqtextform.h"
#include "zqxmltable.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqframereader.h"
#include "zqmodule.h"
#include "zqxml.h"

#include <cfloat>
#include <cmath>

#include <QXmlStreamWriter>

ZqAIOPut::ZqAIOPut(ZqModule *module, QString comment, bool input)
    : ZqElement(module)
{
    setTypeElement(input ? typeEAInput : typeEAOutput);
    addComment(comment);
    flags.set(flagInput, input);
    setObjectName(QStringLiteral("AIO"));
    // These three signals also raise changed. The index is read when the signal fires, so it need
    // not be final during construction.
    const auto reemit = [this] { emit changed(getIndex()); };
    connect(this, &ZqAIOPut::changedValue, this, reemit);
    connect(this, &ZqAIOPut::changedEnable, this, reemit);
    connect(this, &ZqAIOPut::changedInv, this, reemit);
}

void ZqAIOPut::makeInput()
{
    // Type and flag change together, because the commands are chosen by the flag.
    setTypeElement(typeEAInput);
    flags.set(flagInput, true);
}

void ZqAIOPut::setInv(bool inv)
{
    // Stored without waiting for a reply; setData ignores this bit in flag reports.
    flags.set(flagInv, inv);
    sendCommand(ZqLinkFrame::command(isInput() ? cmdSetInput : cmdSetOutput, getIndex(),
                                 quint8(dataAIOPut_inv), inv));
    emit changedInv(inv);
}

bool ZqAIOPut::setValue(float value)
{
    if (isInput())
        return false;
    return sendCommand(ZqLinkFrame::command(cmdSetOutput, getIndex(), quint8(dataAIOPut_value), value));
}

void ZqAIOPut::sendGetData(typeDataAIOPut item)
{
    sendCommand(ZqLinkFrame::command(isInput() ? cmdGetInput : cmdGetOutput, getIndex(), quint8(item)));
}

void ZqAIOPut::sendGetData()
{
    sendGetData(dataAIOPut_flag);
    sendGetData(dataAIOPut_value);
}

void ZqAIOPut::setFilter(float filter)
{
    if (filter >= 0 && std::isfinite(filter))   // false for NaN as well
        this->filter = filter;
}

void ZqAIOPut::setData(ZqFrameReader &reader)
{
    // A reply is the item byte followed by a float or a flag byte. A failed read changes nothing.
    quint8 item = 0;
    if (!reader.read(item))
        return;
    if (item == dataAIOPut_value) {
        float reported = 0;
        if (!reader.read(reported))
            return;
        value = reported;
        emit changedValue(reported);
    } else if (item == dataAIOPut_flag) {
        quint8 reported = 0;
        if (!reader.read(reported))
            return;
        qCDebug(lcDevice) << "dataAIOPut_flag";
        // A report of 0x0C contains 0x08 and so means enabled; its 0x04 is ignored.
        const bool enable = reported & flagEnable;
        if (enable != isEnable()) {
            flags.set(flagEnable, enable);
            emit changedEnable(enable);
        }
    }
}

void ZqAIOPut::update()
{
    sendGetData();
}

void ZqAIOPut::backup()
{
    setInv(isInv());
    if (!isInput())
        setValue(getValue());
}

namespace {

// The table limits the number to the float range only; setFilter then ignores a negative one and
// keeps the former filter.
const ZqXmlAttr<ZqAIOPut> analogAttrs[] = {
    {"filter", ZqXmlValue::Kind::Real, -FLT_MAX, FLT_MAX,
     [](ZqAIOPut &a, const ZqXmlTaken &v) { a.setFilter(float(v.number())); },
     [](const ZqAIOPut &a) -> std::optional<QString> { return ZqTextForm::exact(a.getFilter(), 'g', 6); }},
};

} // namespace

QString ZqAIOPut::writeXMLData(QXmlStreamWriter &writer)
{
    return ZqXmlTable::write(writer, analogAttrs, *this);
}

void ZqAIOPut::readXMLData(QXmlStreamReader &reader)
{
    ZqXmlTable::read(reader, analogAttrs, *this);
}
