#include "zqgdrive.h"

#include <QMutexLocker>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

ZqGDrive::ZqGDrive(const QString &name, ZqModuleAxis *module) : ZqDrive(name, module)
{
    setRealPosition(0);
}

void ZqGDrive::setGName(const QString &letter)
{
    GName = QString("X,Y,Z,A,B,C").split(',').contains(getName()) ? getName() : letter.toUpper();
    emit changedGName();
}

void ZqGDrive::setBacklash(double backlash)
{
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
    if (p > viewPosition && p - halfBacklash > viewPosition)
        viewPosition = p - halfBacklash;
    if (viewPosition > p && p + halfBacklash < viewPosition)
        viewPosition = p + halfBacklash;
    return viewPosition;
}

bool ZqGDrive::setRealPosition(double x)
{
    const double p = position();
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
    return movAbs(x > r ? x + halfBacklash : x - halfBacklash, false);
}

void ZqGDrive::waitAfterMotion()
{
    getViewPosition();
}

void ZqGDrive::setMovTouch(int step, float speed, bool smooth)
{
    QMutexLocker lock(&mutexDrive);
    if (!setAuto()) {
        message(tr("movement setup error"), -10);
        return;
    }
    stepAuto = step;
    touchMode = smooth ? 1 : 2;
    touchFeed = speed;
}

void ZqGDrive::updateAuto()
{
    if (flags.get(DRF_AUTO) && touchMode != 0)
        updateMillDriveAuto();
    else
        ZqDrive::updateAuto();
}

// A touch is recognised by its own mode: it sets no search kind.
bool ZqGDrive::updateMillDriveAuto()
{
    if (!flags.get(DRF_AUTO) || flags.get(DRF_PAUSE) || (touchMode != 1 && touchMode != 2))
        return false;
    return updateTouch();
}

bool ZqGDrive::updateTouch()
{
    if (touchMode != 1 && touchMode != 2)
        return true;
    ZqAxis *a = mainAxis();
    switch (stepAuto) {
    case 0: case 1: {
        if (!a)
            return true;
        touchStartPosition = position();
        pad.Load("main");
        pad.setSpeed(touchFeed / 60);
        // Sent, not stored: the configured action comes back when the touch ends.
        a->sendActIn(ZqAxis::AXIS_inORG, touchMode == 1 ? ZqIOPut::actInSdStop : ZqIOPut::actInEmgStop);
        touchActionSent = true;
        for (ZqAxis *x : qAsConst(axisList))
            x->setInLatch(x->getInput(ZqAxis::AXIS_inORG)->getIndex());
        const int prepared = setMovAbs(stepAuto == 1 ? maxPos : minPos, false);
        stepAuto = 3;
        if (prepared != 1 || !startMotion(-1))
            reset();
        break;
    }
    case 3:
        if (isLatchR() || isLatchF()) {
            stepAuto = 4;
            if (!isMotion())
                reset();
        } else if (!isMotion()) {
            reset();
            message(tr("no sensor signal (inORG)"), -212);
        }
        break;
    case 4:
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
    touchMode = 0;
    if (touchActionSent) {
        touchActionSent = false;
        if (ZqAxis *a = mainAxis())
            a->sendActIn(ZqAxis::AXIS_inORG, a->getActIn(ZqAxis::AXIS_inORG));
    }
    ZqDrive::resetAuto();
}

void ZqGDrive::writeXMLData(QXmlStreamWriter &w)
{
    w.writeAttribute("Backlash", QString::number(2 * halfBacklash, 'g', 6));
    w.writeAttribute("GName", GName);
    ZqDrive::writeXMLData(w);
}

bool ZqGDrive::readXMLData(QXmlStreamReader &r)
{
    ZqDrive::readXMLData(r);
    halfBacklash = 0;
    setBacklash(double(r.attributes().value("Backlash").toFloat()));
    setGName(r.attributes().value("GName").toString());
    return setRealPosition(position());
}
