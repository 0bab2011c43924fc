#include "zqgcorrection.h"

#include "zqgdrive.h"
#include "zqgmodel.h"
#include "zqmachine.h"

ZqGCorrection::ZqGCorrection(const ZqMachine *machine, ZqGModel *model) : machine(machine), model(model)
{
}

bool ZqGCorrection::setFeedVBacklash(double feed)
{
    if (!(feed >= 0))
        return false;
    feedVBacklash = feed;
    return true;
}

// By drive name, any case; only a G-drive counts.
ZqGDrive *ZqGCorrection::getDrive(char name) const
{
    const QLatin1String wanted(&name, 1);
    const QList<ZqDrive *> drives = machine->getDriveList();
    for (ZqDrive *d : drives)
        if (d->getName().compare(wanted, Qt::CaseInsensitive) == 0)
            return qobject_cast<ZqGDrive *>(d);
    return nullptr;
}

// By G-code axis letter X .. C: the first G-drive of the list with that G-name.
ZqGDrive *ZqGCorrection::getGDrive(char gname) const
{
    const QLatin1String wanted(&gname, 1);
    const QList<ZqDrive *> drives = machine->getDriveList();
    for (ZqDrive *d : drives) {
        ZqGDrive *g = qobject_cast<ZqGDrive *>(d);
        if (g && g->getGName() == wanted)
            return g;
    }
    return nullptr;
}

void ZqGCorrection::addCorrections(QList<ZqElementTraj> batch, QList<ZqElementTraj> &queue, ZqGPoint &trajPoint,
                                   bool useGModel)
{
    QList<ZqElementTraj> out;
    out.reserve(batch.size());
    for (const ZqElementTraj &e : qAsConst(batch)) {
        if (e.type == ZqElementTraj::typeArc)
            out += addCirclePoints(e);
        else
            out << e;
    }
    ZqElementTraj::removeEmpty(out);
    addRotaryPosition(trajPoint, out);
    if (useGModel) {
        addCalcGModel(out);
        addBacklash(out, queue);
    } else {
        addBacklash(out, queue);
        addSmooth(out, queue, true);
    }
    // Every change of points clears the travel distance, so what is still
    // set was computed on the final points; the planner reads them all.
    for (ZqElementTraj &e : out)
        if (e.movDistance == 0)
            e.calcPoints(nullptr, model, 0);
    queue += out;
}
