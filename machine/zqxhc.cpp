#include "zqxhc.h"

#include "zqhidapitransport.h"
#include "zqlogmachine.h"

#include <QDataStream>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
// Input report: id, -, first key, second key, feed selector, axis selector,
// wheel delta (signed), check byte.
enum ReportByte { byteId = 0, byteKey1 = 2, byteKey2 = 3, byteFeed = 4, byteAxis = 5, byteWheel = 6, byteCheck = 7 };
const int reportSize = 8;
const quint8 stateReportId = 4;
const quint8 axisOff = 6;
const int stepKey = 15;
const int continuousKey = 14;
// Reports the kernel queued since the last poll are all taken, up to this many.
const int reportsPerPoll = 16;

const int displayReportId = 6;
const int displayPayload = 7;   // block bytes per feature report
const int displayReports = 6;

bool isKeyCheck(int check) { return check >= 16 && check <= 31; }
bool isAxisCode(int code) { return code == axisOff || (code >= 17 && code <= 20); }
bool isFeedCode(int code) { return (code >= 13 && code <= 16) || code == 26 || code == 27; }

// Integer part, then the fraction in ten-thousandths with the sign in bit 15.
void writeDisplayValue(QDataStream &out, float value)
{
    const double whole = std::trunc(double(value));
    const auto fraction = quint16(std::fabs((double(value) - whole) * 10000.0));
    out << quint16(std::fabs(whole)) << quint16(fraction | (value < 0 ? 0x8000 : 0));
}
}

namespace {
ZqXHC::TransportFactory &transportFactory()
{
    static ZqXHC::TransportFactory make;
    return make;
}
}

void ZqXHC::setTransportFactory(TransportFactory make)
{
    transportFactory() = std::move(make);
}

ZqXHC::ZqXHC(QObject *parent)
    : ZqXHC(transportFactory() ? transportFactory()() : std::make_unique<ZqHidApiTransport>(), parent)
{
}

ZqXHC::ZqXHC(std::unique_ptr<ZqHidTransport> transport, QObject *parent)
    : QObject(parent), link(std::move(transport))
{
    for (QTimer *timer : {&pollTimer, &reconnectTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&pollTimer, &QTimer::timeout, this, &ZqXHC::update);
    connect(&reconnectTimer, &QTimer::timeout, this, &ZqXHC::attemptToInit);
}

ZqXHC::~ZqXHC()
{
    link->close();
}

// The ring holds 26 deltas; a new length starts from an empty ring so no
// delta of an earlier spin comes back into the average.
void ZqXHC::setMPGFilter(int length)
{
    length = qBound(1, length, ringSize);
    if (length != filterLength)
        ring.fill(0);
    filterLength = length;
}

double ZqXHC::GetMPGSpeed(unsigned char code)
{
    switch (code) {
    case 13: return 10.0 / 7;
    case 14: return 25.0 / 7;
    case 15: return 50.0 / 7;
    case 16: return 150.0 / 7;
    case 26: return 300.0 / 7;
    case 27:
    case 155: return 500.0 / 7;
    default: return 0;
    }
}

void ZqXHC::attemptToInit()
{
    init(defaultVendorId, defaultProductId, 25);
}

// Absent, the pendant is looked for once a second, quietly: a machine
// without one is normal.
void ZqXHC::init(int vid, int pid, int period)
{
    pollTimer.stop();
    reconnectTimer.stop();
    // A zero period would poll without pause.
    this->period = qMax(1, period);
    if (link->open(quint16(vid), quint16(pid))) {
        pollTimer.start(this->period);
        qCDebug(lcMachine) << "Connected to MPG..";
    } else {
        link->close();
        reconnectTimer.start(reconnectMs);
    }
    mpgMode = !initInStepMode;
}

// The script let go of the pendant: no polls and no attempts until it opens it again.
void ZqXHC::deInit()
{
    pollTimer.stop();
    reconnectTimer.stop();
    link->close();
}

void ZqXHC::update()
{
    quint8 report[reportSize];
    bool velocityStep = true;
    for (int n = 0; n < reportsPerPoll && link->isOpen(); ++n) {
        std::fill(std::begin(report), std::end(report), 0);
        const int size = link->read(report, reportSize, 0);
        if (size < 0) {
            lose();
            return;
        }
        if (size > 0 && report[byteId] == stateReportId) {
            velocityStep = decode(report, size) == Report::Decoded;
        } else if (size > 0 || n == 0) {
            stepKeyEdge = false;
            continuousKeyEdge = false;
            velocityStep = true;
        }
        if (size == 0)
            break;
    }
    if (!link->isOpen())
        return;   // a receiver let go of the pendant
    if (velocityStep)
        updateVelocity();
    pollTimer.start(period);
}

ZqXHC::Report ZqXHC::decode(const quint8 *r, int size)
{
    const int check = r[byteCheck];
    if (size < reportSize || !(check == 0 || isKeyCheck(check))) {
        qCDebug(lcMachine) << "Received packet is damaged. Skip...";
        return Report::Skipped;
    }
    lastAxisByte = r[byteAxis];
    lastFeedByte = r[byteFeed];
    if (std::all_of(r + byteKey1, r + byteCheck, [](quint8 b) { return b == 0; })) {
        goOffline();
        qCDebug(lcMachine) << "MPG was disabled...";
        return Report::Skipped;
    }
    online = true;

    bool keyEvent = false;
    if (r[byteKey1] != firstKey || r[byteKey2] != secondKey) {
        firstKey = r[byteKey1];
        secondKey = r[byteKey2];
        keyEvent = isKeyCheck(check) && check == 32 - firstKey;
    }
    bool axisChange = false;
    if (r[byteAxis] != selectorA && isAxisCode(r[byteAxis])) {
        selectorA = r[byteAxis];
        axisChange = true;
    }
    bool feedChange = false;
    if (r[byteFeed] != selectorX && isFeedCode(r[byteFeed])) {
        selectorX = r[byteFeed];
        feedChange = isKeyCheck(check);
    }
    const auto wheel = qint8(r[byteWheel]);
    // Counted down, so that the velocity step's delta has the wheel's sign.
    if (r[byteAxis] != axisOff && wheel != 0)
        velocityAcc -= wheel;
    updateMode(keyEvent);
    wheelCount += wheel;

    if (keyEvent) {
        emit sendSelectedMode(selectorA, mpgMode, selectorX);
        emit changedButtons(firstKey, secondKey);
    }
    if (axisChange) {
        emit sendSelectedMode(selectorA, mpgMode, selectorX);
        emit changedSelectorA(selectorA);
    }
    if (feedChange) {
        emit sendSelectedMode(selectorA, mpgMode, selectorX);
        emit changedSelectorX(selectorX);
    }
    if (wheel != 0)
        emit changedWhell(wheel);
    return Report::Decoded;
}

// The step key switches to step mode, the continuous key back, each on its press only.
void ZqXHC::updateMode(bool keyEvent)
{
    if (keyEvent && firstKey == stepKey) {
        const bool held = stepKeyEdge;
        stepKeyEdge = true;
        continuousKeyEdge = false;
        if (!held)
            mpgMode = false;
        return;
    }
    stepKeyEdge = false;
    const bool held = continuousKeyEdge;
    continuousKeyEdge = keyEvent && firstKey == continuousKey;
    if (!held && continuousKeyEdge)
        mpgMode = true;
}

// Averages the wheel movement per poll over the filter length into a jog
// velocity percent, -100 to 100.
void ZqXHC::updateVelocity()
{
    if (lastAxisByte == axisOff || !mpgMode) {
        resetVelocity();
        setJogPercent(0);
        return;
    }
    const int delta = previousAcc - velocityAcc;
    if (++ringIndex >= filterLength || ringIndex >= ringSize)
        ringIndex = 0;
    ring[size_t(ringIndex)] = delta;
    const double average = filterLength > 1
        ? std::accumulate(ring.begin(), ring.begin() + filterLength, 0.0) / filterLength
        : ring[0];
    const double v = average * GetMPGSpeed(lastFeedByte) / 100.0;
    setJogPercent(v > 100 ? 100 : v <= -100 ? -100 : int(std::floor(v + 0.5)));
    previousAcc = velocityAcc;
}

void ZqXHC::setJogPercent(int percent)
{
    if (percent == jogVelocity)
        return;
    const bool stop = jogVelocity != 0 && percent == 0;
    jogVelocity = percent;
    jogVelocityPercent = percent;
    if (stop)
        emit changedStopJog();
}

void ZqXHC::resetVelocity()
{
    velocityAcc = 0;
    previousAcc = 0;
    std::fill_n(ring.begin(), filterLength, 0);
}

// Switched off or lost: no selector, and no jog velocity left for a script to follow.
void ZqXHC::goOffline()
{
    online = false;
    selectorA = 0;
    selectorX = 0;
    resetVelocity();
    jogVelocity = 0;
    jogVelocityPercent = 0;
    emit changedStopJog();
}

void ZqXHC::lose()
{
    goOffline();
    qCDebug(lcMachine) << "MPG was lost...";
    link->close();
    reconnectTimer.start(reconnectMs);
}

void ZqXHC::setDisplayData(float XA, float YA, float ZC, float F, float M, float N)
{
    this->XA = XA;
    this->YA = YA;
    this->ZC = ZC;
    this->F = F;
    this->M = M;
    this->N = N;
    sendData();
}

QByteArray ZqXHC::displayBlock() const
{
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint8(0xFE) << quint8(0xFD) << quint8(0x0B) << quint8(0x00);
    for (float value : {XA, YA, ZC, F, M, N})
        writeDisplayValue(out, value);
    for (quint8 code : {0x65, 0x66, 0x67, 0x68})
        out << code << quint8(0);
    out << quint16(0);
    return block;
}

// Six feature reports of seven block bytes each; the last one is short and
// keeps the tail of the one before.
void ZqXHC::sendData()
{
    if (!isInit())
        return;
    const QByteArray block = displayBlock();
    QByteArray report(reportSize, '\0');
    report[0] = char(displayReportId);
    for (int i = 0; i < displayReports; ++i) {
        const QByteArray part = block.mid(i * displayPayload, displayPayload);
        report.replace(1, part.size(), part);
        if (link->sendFeatureReport(report) != reportSize) {
            qCDebug(lcMachine) << "error send data";
            return;
        }
    }
}
