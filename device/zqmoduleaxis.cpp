#include "zqmoduleaxis.h"
#include "zqlogdevice.h"

#include "zqdevice.h"
#include "zqelementxml.h"
#include "zqerrortables.h"
#include "zqframereader.h"
#include "zqmoduleioput.h"
#include "zqxml.h"

#include <QXmlStreamWriter>
#include <cmath>

namespace {
// Axis errors use codes up to 200; above that the code is the module's own.
const quint8 lastAxisError = 200;
const quint8 textError = 255;
const int maxErrorText = 64;
const int defaultXmlCount = 4;
const char *const inputNotes[] = {"inEMGStop", "inSDStop"};
}

ZqModuleAxis::ZqModuleAxis(ZqDevice *device)
    : ZqModule(device)
    , pollTimer(this)
{
    setTypeModule(typeMAxis);
    pollTimer.setSingleShot(true);
    connect(&pollTimer, &QTimer::timeout, this, &ZqModuleAxis::callTrackAxis);
    pollTimer.start(firstPollMs);
    Init(1);
    setActTimeoutHeart(TO_sdStop);
    setActTimeoutConnect(TO_sdStop);
}

ZqModuleAxis::~ZqModuleAxis()
{
    while (!axisList.isEmpty())
        delete axisList.takeLast();
}

bool ZqModuleAxis::Init(int count)
{
    if (!resizeElements(axisList, qMin(count, maxAxes)))
        return false;
    update();
    return true;
}

ZqIOPut *ZqModuleAxis::getInput(typeInputMAXIS role) const
{
    return role == inMAXIS_EMGStop || role == inMAXIS_SDStop ? inputs[role] : nullptr;
}

// A number outside the I/O module's inputs binds input 0.
bool ZqModuleAxis::bindInput(typeInputMAXIS role, int n)
{
    const QString note = QLatin1String(inputNotes[role]);
    disconnect(inputLinks[role]);
    inputs[role]->removeComment(note);
    const ZqDevice *device = getDevice();
    const auto *io = device ? qobject_cast<ZqModuleIOPut *>(device->getModule(typeMIOPut)) : nullptr;
    ZqIOPut *input = io ? io->getInput(n) : nullptr;
    if (!input) {
        n = 0;
        input = io ? io->getInput(0) : nullptr;
    }
    inputs[role] = input ? input : &ZqIOPut::In0;
    if (input)
        input->addComment(note);
    inputLinks[role] = role == inMAXIS_EMGStop
                           ? connect(inputs[role], &ZqIOPut::changed, this, &ZqModuleAxis::changedInEMGStop)
                           : connect(inputs[role], &ZqIOPut::changed, this, &ZqModuleAxis::changedInSDStop);
    setInputMAxis(typeIOPutAXIS(role), quint8(n));
    return true;
}

void ZqModuleAxis::setInputMAxis(typeIOPutAXIS role, quint8 n)
{
    send(cmdInput, quint8(role), n);
}

void ZqModuleAxis::setActTimeoutHeart(typeActionTO action)
{
    ZqModule::setActTimeoutHeart(action);
    send(cmdActHeart, quint8(action));
}

void ZqModuleAxis::setActTimeoutConnect(typeActionTO action)
{
    ZqModule::setActTimeoutConnect(action);
    send(cmdActConnect, quint8(action));
}

void ZqModuleAxis::addSumAxis(uchar iA, uchar iAsum, float k)
{
    send(cmdAddSum, quint8(iA), quint8(iAsum), k);
}

void ZqModuleAxis::clearSumAxis(uchar iA)
{
    send(cmdClearSum, quint8(iA));
}

void ZqModuleAxis::setPosAxis(uchar iA, long pos)
{
    if (ZqAxis *axis = getAxis(iA))
        axis->setPos(qint32(quint32(quint64(pos))));
}

void ZqModuleAxis::update()
{
    for (ZqAxis *axis : qAsConst(axisList))
        axis->update();
}

void ZqModuleAxis::callDataAxis()
{
    for (ZqAxis *axis : qAsConst(axisList))
        axis->sendGetDataAxis();
}

void ZqModuleAxis::callTrackAxis()
{
    const ZqDevice *device = getDevice();
    if (device && device->isConnected()) {
        for (ZqAxis *axis : qAsConst(axisList)) {
            axis->getData(ZqAxis::dataAxis_posError);
            axis->getData(ZqAxis::dataAxis_pos);
            axis->getData(ZqAxis::dataAxis_Fsum);
        }
    }
    pollTimer.start(pollMs);
}

// The poll resumes one second after the settings went out again; it restarts
// the one timer, so every reconnection keeps a single 30 ms cycle.
void ZqModuleAxis::backup()
{
    for (ZqAxis *axis : qAsConst(axisList))
        axis->backup();
    setInSDStop(inputs[inMAXIS_SDStop]->getIndex());
    setInEMGStop(inputs[inMAXIS_EMGStop]->getIndex());
    pollTimer.start(firstPollMs);
}

void ZqModuleAxis::readCommand(const QByteArray &data)
{
    ZqFrameReader reader(data);
    quint8 code = 0;
    if (!reader.read(code))
        return;
    switch (code) {
    case replyProp: {
        quint8 count = 0;
        qint32 frequency = 0;
        if (!reader.read(count, frequency))
            return;
        Fmax = float(frequency);
        Init(count);
        setReady(true);
        break;
    }
    case replyState: {
        quint8 index = 0, state = 0, flags = 0;
        qint32 position = 0;
        float feed = 0;
        if (!reader.read(index, state, flags, position, feed))
            return;
        if (ZqAxis *axis = getAxis(index))
            axis->setDataAxis(state, flags, position, std::fabs(feed));
        else
            qCDebug(lcDevice) << "Error indexAxis" << index;
        break;
    }
    case replyData: {
        quint8 index = 0;
        if (!reader.read(index))
            return;
        if (ZqAxis *axis = getAxis(index))
            axis->setData(reader);
        break;
    }
    case replyError:
        readError(reader);
        break;
    default:
        break;
    }
}

void ZqModuleAxis::readError(ZqFrameReader &reader)
{
    quint8 code = 0, detail = 0;
    if (!reader.read(code))
        return;
    if (code <= lastAxisError) {
        if (reader.read(detail))
            setElementError(axisList, code, detail, errorAxis);
    } else if (code == textError) {
        QByteArray text;
        reader.readBytes(qMin(maxErrorText, reader.remaining()), text);
        emit sendMessage(this, QString::fromLatin1(text.left(text.indexOf('\0'))), -int(code));
    } else if (reader.read(detail)) {
        emit sendMessage(this, getErrorStr(errorModule, code) + QStringLiteral(" code:") + QString::number(detail),
                         -int(code));
    }
}

void ZqModuleAxis::writeXMLData(QXmlStreamWriter &writer)
{
    ZqModule::writeXMLData(writer);
    ZqElementXml::writeSize(writer, axisList.size());
    writer.writeAttribute(QStringLiteral("inEMGStop"), QString::number(inputs[inMAXIS_EMGStop]->getIndex()));
    writer.writeAttribute(QStringLiteral("inSDStop"), QString::number(inputs[inMAXIS_SDStop]->getIndex()));
    writer.writeAttribute(QStringLiteral("Fmax"), QString::number(Fmax, 'g', 6));
    ZqElementXml::writeChildren(writer, QStringLiteral("Axis"), axisList);
}

void ZqModuleAxis::readXMLData(QXmlStreamReader &reader)
{
    ZqModule::readXMLData(reader);
    Init(ZqXml::count(reader, defaultXmlCount));
    const QString emg = ZqXml::attr(reader, QStringLiteral("inEMGStop"));
    if (!emg.isEmpty())
        setInEMGStop(emg.toInt());
    const QString sd = ZqXml::attr(reader, QStringLiteral("inSDStop"));
    if (!sd.isEmpty())
        setInSDStop(sd.toInt());
    ZqElementXml::readChildren(reader, QString::fromLatin1(metaObject()->className()), QStringLiteral("Axis"),
                               axisList);
}
