// Chaining and endless rotary axes, the kinematic model and the machine
// dimensions it depends on.
#include "zqgcorrection.h"
#include "zqlogmachine.h"

#include <algorithm>

#include "zqgcode.h"
#include "zqgdrive.h"
#include "zqgmodel.h"

namespace {

constexpr double ZqGPoint::*rotaryAxes[3] = {&ZqGPoint::a, &ZqGPoint::b, &ZqGPoint::c};

bool hasPoints(const ZqElementTraj &e)
{
    return e.type != ZqElementTraj::typeSubProgram;
}

} // namespace

void ZqGCorrection::addRotaryPosition(ZqGPoint &point, QList<ZqElementTraj> &batch) const
{
    qCDebug(lcMachine) << "ZqGCorrection::addRotaryPosition";
    bool endless[3];
    for (int k = 0; k < 3; ++k) {
        const ZqGDrive *d = getDrive("ABC"[k]);
        endless[k] = d && d->getType() == ZqDrive::Rotary && d->isFlag(DRF_INF);
    }
    // A sub-program call has no points of its own: it must not move the chain.
    for (ZqElementTraj &e : batch) {
        if (!hasPoints(e))
            continue;
        e.setStartPoint(point);
        ZqGPoint end = e.getEndPoint();
        for (int k = 0; k < 3; ++k)
            if (endless[k])
                end.*rotaryAxes[k] = ZqDrive::calcRotaryInfEndPosition(point.*rotaryAxes[k], end.*rotaryAxes[k]);
        e.setEndPoint(end);
        point = end;
    }
}

void ZqGCorrection::addCalcGModel(QList<ZqElementTraj> &batch)
{
    qCDebug(lcMachine) << "ZqGCorrection::addCalcGModel";
    QList<ZqElementTraj> out;
    out.reserve(batch.size());
    // The elements of one program line share one state: read its offset once.
    ZqGCodeData state;
    ZqGPoint offset;
    for (int i = 0; i < batch.size(); ++i) {
        ZqElementTraj &e = batch[i];
        if (i == 0 || !e.gcodeData.isSharedWith(state)) {
            state = e.gcodeData;
            ZqGCode(state).getActivSC(&offset);
        }
        model->setOffsetFrame(ZqFrame(offset.x, offset.y, offset.z));
        for (const ZqElementTraj &piece : e.calcModelPoints(nullptr, model, 2.0))
            out << piece;
    }
    batch = out;
}

void ZqGCorrection::updateGModel()
{
    ZqGModelData data = model->getData();
    for (int k = 0; k < 3; ++k) {
        SAxisGModel &axis = data.axis[ZqGModelData::axisA + k];
        const ZqGDrive *d = getDrive("ABC"[k]);
        axis.rotary = !d || d->getType() == ZqDrive::Rotary;
        axis.endless = d && d->isFlag(DRF_INF);
    }
    data.identity = false;
    model->setData(data);
}

void ZqGCorrection::updateMainDimXYZ()
{
    QList<ZqGDrive *> drives;
    for (char g : {'X', 'Y', 'Z'})
        if (ZqGDrive *d = getGDrive(g))
            drives << d;
    if (drives.isEmpty())
        return;
    double m = drives.first()->getDim().unitsPerStepValue;
    for (const ZqGDrive *d : qAsConst(drives))
        m = std::min(m, d->getDim().unitsPerStepValue);
    // A lone drive gets gear 1 and the same sixteenth: the main step is
    // always the length of one count, which the planner's feeds are in.
    for (ZqGDrive *d : qAsConst(drives))
        d->setKGear(float(m / d->getDim().unitsPerStepValue));
    mainDimXYZ = m * 0.0625;
    qCDebug(lcMachine) << "MainDimm" << mainDimXYZ;
}
