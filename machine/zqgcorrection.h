#pragma once

#include <QList>

#include "zqelementtraj.h"
#include "zqgpoint.h"

class ZqGDrive;
class ZqGModel;
class ZqMachine;

// The corrections a translated batch goes through before the planner: arcs
// cut at their quadrant points, chaining and endless rotary axes, the
// kinematic model, backlash take-up and corner smoothing. Functions over
// element lists with no thread or lock of their own: the machine owns one
// and calls it from its pipeline, which serialises the calls. Drives are
// looked up in the machine's drive list at every call, so an edited drive
// takes effect with the next batch.
class ZqGCorrection
{
public:
    ZqGCorrection(const ZqMachine *machine, ZqGModel *model);

    double getFeedVBacklash() const { return feedVBacklash; }
    // Feed of inserted take-up moves; 0 keeps the feed of the element they
    // precede. Negative values are refused.
    bool setFeedVBacklash(double feed);
    // Per axis, the offset the last motion left in force: plus the drive's
    // stored backlash after a positive move, minus it after a negative one.
    ZqGPoint getBacklashOffset() const { return backlashOffset; }
    void setBacklashOffset(const ZqGPoint &offset) { backlashOffset = offset; }
    // Length of one controller count of the X, Y and Z drives.
    double getMainDimXYZ() const { return mainDimXYZ; }

    // The whole chain after the height map and the script elements: arcs
    // cut, chained from trajPoint, then the model and backlash, or backlash
    // and smoothing; the corrected elements are appended to queue, whose
    // last element takes part as the one before the batch.
    void addCorrections(QList<ZqElementTraj> batch, QList<ZqElementTraj> &queue, ZqGPoint &trajPoint,
                        bool useGModel);

    // The pieces of an arc, first first; empty for any other element.
    QList<ZqElementTraj> addCirclePoints(const ZqElementTraj &arc) const;
    // Each element starts where the one before ends (the first at point);
    // endless rotary A, B, C take the shortest way. point moves to the end.
    void addRotaryPosition(ZqGPoint &point, QList<ZqElementTraj> &batch) const;
    // Every element replaced by what the kinematic model makes of it, with
    // the offset of the element's own coordinate system.
    void addCalcGModel(QList<ZqElementTraj> &batch);
    // Lines and arcs shifted by the backlash offset, take-up moves where an
    // axis reverses; an arc moves the way its tangents at start and end add up.
    void addBacklash(QList<ZqElementTraj> &batch, QList<ZqElementTraj> &queue);
    // G64 P corners between lines blended by one U-line (uLine) or by 19
    // lines along the same parabola.
    void addSmooth(QList<ZqElementTraj> &batch, QList<ZqElementTraj> &queue, bool uLine);

    // Rotary and endless flags of the model's A, B and C from the drives.
    void updateGModel();
    // Gear factors that make the X, Y and Z counts equally long, and the
    // main step from them.
    void updateMainDimXYZ();

    static constexpr int parabolaSegments = 19;

private:
    struct Backlash;
    ZqGDrive *getDrive(char name) const;
    ZqGDrive *getGDrive(char gname) const;
    void planeFlags(int plane, bool &cutCos, bool &cutSin) const;
    Backlash backlashAxes() const;
    ZqGPoint absorbInPrevious(ZqElementTraj &previous, ZqGPoint &delta);
    ZqElementTraj takeUp(const ZqElementTraj &e, const ZqGPoint &from, const ZqGPoint &to);
    int blendCorner(QList<ZqElementTraj> &batch, int i, bool uLine);

    const ZqMachine *machine;
    ZqGModel *model;
    double feedVBacklash = 100;
    ZqGPoint backlashOffset;
    double mainDimXYZ = 0.001;
};
