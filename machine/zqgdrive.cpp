/*
 * Adds backlash handling, a sensor-seeking touch move and two stored attributes to the base drive.
 * Half the backlash is the shared quantity: it offsets the real position by the last direction,
 * holds the view position back until the play is taken up, and widens the targets of setMotBl. A
 * touch is armed by setMovTouch, advanced one step per updateAuto call, and undone by resetAuto,
 * which also puts the sensor input's action back.
 */
#include "zqgdrive.h"
#include "zqtextform.h"
#include "zqxmltable.h"

#include "zqgmachine.h"

#include <QMutexLocker>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

ZqGDrive::ZqGDrive(const QString &name, ZqModuleAxis *module) : ZqDrive(name, module)
{
    setRealPosition(0);
}

void ZqGDrive::setGName(const QString &letter)
{
    // A drive named "X" keeps "X" whatever letter is passed, while one named "X2" given "u"
    // becomes "U".
    GName = QString("X,Y,Z,A,B,C").split(',').contains(getName()) ? getName() : letter.toUpper();
    emit changedGName();
}

void ZqGDrive::setBacklash(double backlash)
{
    // A negative backlash is ignored and the former value stays.
    if (backlash >= 0)
        halfBacklash = backlash / 2;
}

double ZqGDrive::getRealPosition() const
{
    if (halfBacklash == 0)
        return position();
    return flags.get(DRF_PLUSDIR) ? position() - halfBacklash : position() + halfBacklash;
}

double ZqGDrive::getViewPosition()
{
    const double p = position();
    if (halfBacklash == 0)
        return p;
    // The view moves only when the motor position leaves a band of half the backlash around it.
    // With half 0.1 and view 0, position 0.05 changes nothing, 1 gives 0.9, and going back to 0.7
    // gives 0.8. The result depends on earlier calls, so a reversal between two calls goes unseen.
    if (p > viewPosition && p - halfBacklash > viewPosition)
        viewPosition = p - halfBacklash;
    if (viewPosition > p && p + halfBacklash < viewPosition)
        viewPosition = p + halfBacklash;
    return viewPosition;
}

bool ZqGDrive::setRealPosition(double x)
{
    const double p = position();
    // The real position cannot be further from the motor position than half the backlash; 0.001
    // allows for rounding.
    if (x - 0.001 > p + halfBacklash || p - halfBacklash > x + 0.001) {
        message(tr("Error set real position."), -1);
        return false;
    }
    viewPosition = x;
    return true;
}

int ZqGDrive::setMovBl(double distance)
{
    return setMovAbs(getRealPosition() + distance, false);
}

int ZqGDrive::setMotBl(double x)
{
    const double r = getRealPosition();
    if (x == r)
        return 0;
    QMutexLocker lock(&mutexDrive);
    // Overshoots by half the backlash so that getRealPosition lands on x: with half 0.1, a plus
    // move to 12 sends the motor to 12.1, which reads back as 12.
    return movAbs(x > r ? x + halfBacklash : x - halfBacklash, false);
}

// After planner motion the last read may be one taken in motion.
bool ZqGDrive::waitPositionAtRest()
{
    return !GMachine || GMachine->waitReadAtRest(this);
}

void ZqGDrive::waitAfterMotion()
{
    getViewPosition();
}

void ZqGDrive::setMovTouch(int step, float speed, bool smooth)
{
    QMutexLocker lock(&mutexDrive);
    // A first step that starts no move would leave the drive in auto mode.
    if ((step != 0 && step != 1) || !setAuto()) {
        message(tr("movement setup error"), -10);
        return;
    }
    stepAuto = step == 1 ? AutoStep::TouchToMax : AutoStep::TouchToMin;
    touchMode = smooth ? TouchMode::SmoothStop : TouchMode::EmgStop;
    touchFeed = speed;
}

void ZqGDrive::updateAuto()
{
    if (flags.get(DRF_AUTO) && touchMode != TouchMode::None)
        updateMillDriveAuto();
    else
        ZqDrive::updateAuto();
}

// A touch is recognised by its own mode: it sets no search kind.
bool ZqGDrive::updateMillDriveAuto()
{
    // A paused touch keeps its step and continues from it later.
    if (!flags.get(DRF_AUTO) || flags.get(DRF_PAUSE) || touchMode == TouchMode::None)
        return false;
    return updateTouch();
}

bool ZqGDrive::updateTouch()
{
    if (touchMode == TouchMode::None)
        return true;
    ZqAxis *a = mainAxis();
    switch (stepAuto) {
    case AutoStep::TouchToMin: case AutoStep::TouchToMax: {
        if (!a)
            return true;
        touchStartPosition = position();
        pad.Load("main");
        pad.setSpeed(touchFeed / 60);
        // Sent, not stored: the configured action comes back when the touch ends.
        a->sendActIn(ZqAxis::AXIS_inORG,
                     touchMode == TouchMode::SmoothStop ? ZqIOPut::actInSdStop : ZqIOPut::actInEmgStop);
        touchActionSent = true;
        for (ZqAxis *x : qAsConst(axisList))
            x->setInLatch(x->getInput(ZqAxis::AXIS_inORG)->getIndex());
        const int prepared = setMovAbs(stepAuto == AutoStep::TouchToMax ? maxPos : minPos, false);
        // The move aims at the travel limit; the sensor is expected to end it earlier.
        stepAuto = AutoStep::TouchSearch;
        if (prepared != 1 || !startMotion(-1))
            reset();
        break;
    }
    case AutoStep::TouchSearch:
        // The latch is tested before the motion, so a drive the sensor has already stopped is not
        // reported as having found no signal.
        if (isLatchR() || isLatchF()) {
            stepAuto = AutoStep::TouchStop;
            if (!isMotion())
                reset();
        } else if (!isMotion()) {
            reset();
            message(tr("no sensor signal (inORG)"), -212);
        }
        break;
    case AutoStep::TouchStop:
        if (!isMotion())
            reset();
        break;
    default:
        break;
    }
    return true;
}

void ZqGDrive::resetAuto()
{
    touchMode = TouchMode::None;
    // Only a touch that replaced the input's action restores it; other resets send nothing.
    if (touchActionSent) {
        touchActionSent = false;
        if (ZqAxis *a = mainAxis())
            a->sendActIn(ZqAxis::AXIS_inORG, a->getActIn(ZqAxis::AXIS_inORG));
    }
    ZqDrive::resetAuto();
}

namespace {

using GAttr = ZqXmlAttr<ZqGDrive>;
using Text = std::optional<QString>;

// Written before the drive's own attributes, taken after them: the G-name
// of a drive named X to C is its name.
const GAttr gdriveAttrs[] = {
    {"Backlash", ZqXmlValue::Kind::Real, 0, DBL_MAX, [](ZqGDrive &d, const ZqXmlTaken &v) { d.setBacklash(v.number()); },
     [](const ZqGDrive &d) -> Text { return ZqTextForm::exact(2 * d.getHalfBacklash(), 'g', 6); }, true},
    {"GName", ZqXmlValue::Kind::Text, 0, 0, [](ZqGDrive &d, const ZqXmlTaken &v) { d.setGName(v.text); },
     [](const ZqGDrive &d) -> Text { return d.getGName(); }, true},
};

} // namespace

QString ZqGDrive::writeXMLData(QXmlStreamWriter &w)
{
    // Attributes must precede any child element in the stream, so these go before the base drive's
    // data.
    const QString problem = ZqXmlTable::write(w, gdriveAttrs, *this);
    const QString drive = ZqDrive::writeXMLData(w);
    return problem.isEmpty() ? drive : problem;
}

bool ZqGDrive::checkXMLData(QXmlStreamReader &r)
{
    return ZqXmlTable::check(r, gdriveAttrs) && ZqDrive::checkXMLData(r);
}

bool ZqGDrive::readXMLData(QXmlStreamReader &r)
{
    // Everything is checked first, so a refused element leaves the drive unchanged.
    if (!checkXMLData(r))
        return false;
    ZqDrive::readXMLData(r);
    ZqXmlTable::take(r.attributes(), gdriveAttrs, *this);
    // Restarts the view at the loaded position, dropping what it held before.
    return setRealPosition(position());
}
