/*
 * Runs the axis module: polls each axis, passes state replies on to it, and keeps the settings
 * that span axes. Polling hangs on one single-shot timer that callTrackAxis() starts again at its
 * end. Stop inputs and axis sums are kept here as well as sent, so that backup() can send them to
 * the controller again. The properties reply brings the axis count and the highest pulse
 * frequency; a change of count makes the axes ask for their data.
 */
#include "zqmoduleaxis.h"
#include "zqtextform.h"
#include "zqxmltable.h"
#include "zqlogdevice.h"

#include "zqdevice.h"
#include "zqframereader.h"
#include "zqxml.h"

#include <QXmlStreamWriter>
#include <cfloat>
#include <cmath>

namespace {
const int defaultXmlCount = 4;
// Indexed by typeInputMAXIS, so the order must follow the values of inMAXIS_EMGStop and
// inMAXIS_SDStop.
const char *const inputNotes[] = {"inEMGStop", "inSDStop"};
}

ZqModuleAxis::ZqModuleAxis(ZqDevice *device)
    : ZqModule(device, typeMAxis)
    , pollTimer(this)
{
    // Single shot, so the interval runs from the end of one poll and a slow poll cannot be
    // overtaken by the next.
    pollTimer.setSingleShot(true);
    connect(&pollTimer, &QTimer::timeout, this, &ZqModuleAxis::callTrackAxis);
    pollTimer.start(firstPollMs);
    // Virtual calls in a constructor stop at this class: a subclass's Init() or createElement()
    // has no part in creating this first axis.
    Init(1);
    setActTimeoutHeart(TO_sdStop);
    setActTimeoutConnect(TO_sdStop);
}

bool ZqModuleAxis::Init(int count)
{
    // False also covers an unchanged count and a ready module, so a repeated properties reply
    // sends no new round of queries.
    if (!ZqModule::Init(count))
        return false;
    update();
    return true;
}

ZqIOPut *ZqModuleAxis::getInput(typeInputMAXIS role) const
{
    // The check keeps any other role from indexing past the bound inputs.
    return role == inMAXIS_EMGStop || role == inMAXIS_SDStop ? inputs[role].element() : nullptr;
}

// A number outside the I/O module's inputs binds input 0.
bool ZqModuleAxis::bindInput(typeInputMAXIS role, int n)
{
    const auto changed = role == inMAXIS_EMGStop ? &ZqModuleAxis::changedInEMGStop : &ZqModuleAxis::changedInSDStop;
    const int bound = inputs[role].bind(getDevice(), n, QLatin1String(inputNotes[role]), this,
                                        [this, changed] { emit(this->*changed)(); });
    // Sends the number that was really bound, not the requested one: if n is outside the inputs,
    // the controller is told 0 as well.
    setInputMAxis(typeIOPutAXIS(role), quint8(bound));
    return true;
}

void ZqModuleAxis::setInputMAxis(typeIOPutAXIS role, quint8 n)
{
    send(cmdInput, quint8(role), n);
}

// The controller refuses an axis summed into itself or one it does not
// have: such a sum is sent, for its error, but not kept.
void ZqModuleAxis::addSumAxis(uchar iA, uchar iAsum, float k)
{
    // With four axes, 1 into 1 and 5 into 0 are both left out of the table. A repeated pair is
    // appended again, and a backup then sends it twice.
    if (iA != iAsum && iA < getCount() && iAsum < getCount())
        sums[iA] << qMakePair(quint8(iAsum), k);
    send(cmdAddSum, quint8(iA), quint8(iAsum), k);
}

void ZqModuleAxis::clearSumAxis(uchar iA)
{
    // Forgotten here too, or the next backup would bring the sums back.
    sums.remove(iA);
    send(cmdClearSum, quint8(iA));
}

// Cleared first: a controller that kept them would add them twice.
void ZqModuleAxis::sendSums(quint8 iA)
{
    send(cmdClearSum, iA);
    // value() gives an empty list for an axis without sums, so such an axis gets only the clear.
    for (const auto &sum : sums.value(iA))
        send(cmdAddSum, iA, sum.first, sum.second);
}

void ZqModuleAxis::setPosAxis(uchar iA, long pos)
{
    // Keeps the low 32 bits whatever the width of long: 4294967295 becomes -1, and -1 stays -1.
    if (ZqAxis *axis = getAxis(iA))
        axis->setPos(qint32(quint32(quint64(pos))));
}

void ZqModuleAxis::callDataAxis()
{
    for (ZqElement *axis : elements())
        static_cast<ZqAxis *>(axis)->sendGetDataAxis();
}

void ZqModuleAxis::callTrackAxis()
{
    // Runs before the connection check, so move echoes expire while the device is disconnected
    // too.
    for (ZqElement *axis : elements())
        static_cast<ZqAxis *>(axis)->expireMoveEcho();
    const ZqDevice *device = getDevice();
    if (device && device->isConnected()) {
        for (ZqElement *element : elements()) {
            auto *axis = static_cast<ZqAxis *>(element);
            axis->getData(ZqAxis::dataAxis_posError);
            axis->getData(ZqAxis::dataAxis_pos);
            axis->getData(ZqAxis::dataAxis_Fsum);
        }
    }
    // Restarted whether or not anything was asked; without this the polling would not resume after
    // a connection returns.
    pollTimer.start(pollMs);
}

// The poll resumes one second after the settings went out again; it restarts
// the one timer, so every reconnection keeps a single 30 ms cycle.
void ZqModuleAxis::backup()
{
    ZqModule::backup();
    // The kept input numbers pass through the same setters that the configuration uses.
    setInSDStop(inputs[inMAXIS_SDStop].index());
    setInEMGStop(inputs[inMAXIS_EMGStop].index());
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        sendSums(it.key());
    pollTimer.start(firstPollMs);
}

void ZqModuleAxis::stopElements()
{
    for (int i = 0; i < getElementCount(); ++i)
        getAxis(i)->emgStop();
}

bool ZqModuleAxis::readProp(ZqFrameReader &reader)
{
    quint8 count = 0;
    qint32 frequency = 0;
    // A short reply leaves the frequency and the axes as they were. On a ready module the
    // frequency is still renewed, although Init() refuses a new count.
    if (!reader.read(count, frequency))
        return false;
    Fmax = float(frequency);
    Init(count);
    return true;
}

void ZqModuleAxis::readReply(quint8 code, ZqFrameReader &reader)
{
    if (code == replyData) {
        readElementData<ZqAxis>(reader);
        return;
    }
    quint8 index = 0, state = 0, flags = 0;
    qint32 position = 0;
    float feed = 0;
    // A state reply counts only when all five values were read; a partial one changes no axis.
    if (code != replyState || !reader.read(index, state, flags, position, feed))
        return;
    if (ZqAxis *axis = getAxis(index))
        axis->setDataAxis(state, flags, position, std::fabs(feed));
    else
        qCDebug(lcDevice) << "Error indexAxis" << index;
}

namespace {

using Text = std::optional<QString>;

// The role is a template parameter, so the lambdas can use it without capturing anything.
template<ZqModuleAxis::typeInputMAXIS role>
constexpr ZqXmlAttr<ZqModuleAxis> inputAttr(const char *name)
{
    // The limit is 255 because the input number is sent as one byte.
    return {name, ZqXmlValue::Kind::Whole, 0, 255,
            [](ZqModuleAxis &m, const ZqXmlTaken &v) {
                if (role == ZqModuleAxis::inMAXIS_EMGStop)
                    m.setInEMGStop(v.whole());
                else
                    m.setInSDStop(v.whole());
            },
            [](const ZqModuleAxis &m) -> Text { return QString::number(m.getInputIndex(role)); }};
}

// The highest pulse frequency is the controller's: written for the
// reader of the file, never taken from it.
const ZqXmlAttr<ZqModuleAxis> axisModuleAttrs[] = {
    inputAttr<ZqModuleAxis::inMAXIS_EMGStop>("inEMGStop"),
    inputAttr<ZqModuleAxis::inMAXIS_SDStop>("inSDStop"),
    {"Fmax", ZqXmlValue::Kind::Real, 0, FLT_MAX, nullptr,
     [](const ZqModuleAxis &m) -> Text { return ZqTextForm::exact(m.getFmax(), 'g', 6); }},
};

} // namespace

QString ZqModuleAxis::writeXMLData(QXmlStreamWriter &writer)
{
    QString first = ZqModule::writeXMLData(writer);
    // The size and the table's attributes must precede writeElements(), since no attribute can be
    // added to the module's element once a child has begun.
    ZqXml::writeSize(writer, getCount());
    ZqXmlTable::note(first, ZqXmlTable::write(writer, axisModuleAttrs, *this));
    ZqXmlTable::note(first, writeElements(writer));
    return first;
}

void ZqModuleAxis::readXMLData(QXmlStreamReader &reader)
{
    ZqModule::readXMLData(reader);
    // Sizing comes before readElements(), which skips indexes without an axis. A ready module
    // keeps its count: with four axes and a file of six, children 4 and 5 are skipped.
    Init(ZqXml::count(reader, defaultXmlCount));
    ZqXmlTable::read(reader, axisModuleAttrs, *this);
    readElements(reader);
}
