/*
 * Keeps a grid of probed heights and shifts the Z of program moves by the surface interpolated
 * from it. addHeighMapPoints walks a list of moves and tracks in state where correction begins and
 * ends; the moves in between go through addHeighMapMidPoints, which can cut them into pieces that
 * follow the surface. One non-recursive mutex guards the grid and its count of unmeasured points,
 * and signals go out after it is released, because a slot may read the map back. Heights come from
 * heightLocked, which expects the mutex held and gives the default value while the map is disabled
 * or unusable.
 */
#include "zqheightmap.h"
#include "zqlogprogram.h"

#include <QMutexLocker>

#include <cmath>

namespace {

constexpr double twoPi = 2 * M_PI;

// Catmull-Rom cubic convolution through p1 (t = 0) and p2 (t = 1).
double cubic(double p0, double p1, double p2, double p3, double t)
{
    // The outer points only shape the slopes: 0, 0, 1, 1 at t = 0.5 gives 0.5. Four equal values
    // give that value for any t, even outside 0 to 1.
    return p1 + t / 2 * ((p2 - p0) + t * ((2 * p0 - 5 * p1 + 4 * p2 - p3) + t * (3 * (p1 - p2) + p3 - p0)));
}

// Bounds the value while it is still a double, since casting one beyond the int range is
// undefined. With n = 5, -3 gives 0 and 7 gives 4.
int clampIndex(double i, int n)
{
    return int(qBound(0.0, i, double(n - 1)));
}

const char *stateName(ZqHeightMap::stateHMap s)
{
    // Indexed by the enum value, so the order must match stateHMap.
    static const char *names[] = {"start", "middle", "end", "disable"};
    return names[s];
}

} // namespace

ZqHeightMap::ZqHeightMap(QObject *parent) : QObject(parent)
{
    clear();
}

// The caller holds the mutex. Corners, Zoffset and interpolation steps stay as they were.
void ZqHeightMap::resetGrid()
{
    map.data.clear();
    map.Zshow = 0;
    unmeasured = 0;
    modified = true;
}

// The change runs with the mutex held, so it must not call a method that locks it. The signal goes
// out even if the record ends up the same.
template<class Change>
void ZqHeightMap::changeShown(Change change)
{
    {
        QMutexLocker lock(&mutex);
        change(map);
        modified = true;
    }
    emit changedShown();
}

void ZqHeightMap::clear()
{
    {
        QMutexLocker lock(&mutex);
        resetGrid();
    }
    emit changed();
    emit changedShown();
}

void ZqHeightMap::create(int x, int y)
{
    // Runs before the lock below, since clear takes the same mutex. Listeners see an empty map
    // first and get both signals twice.
    clear();
    {
        QMutexLocker lock(&mutex);
        const int nx = qMax(0, x);
        const int ny = qMax(0, y);
        // NaN marks a point as not measured: create(3, 4) starts with unmeasured at 12, and
        // setValue has to bring that to 0 before the map can be used.
        map.data = QVector<QVector<double>>(nx, QVector<double>(ny, std::nan("")));
        unmeasured = nx * ny;
    }
    emit changed();
    emit changedShown();
}

void ZqHeightMap::setZShow(double Z0)
{
    changeShown([Z0](SHMapData &m) { m.Zshow = Z0; });
}

void ZqHeightMap::setZOffset(double Z)
{
    changeShown([Z](SHMapData &m) { m.Zoffset = Z; });
}

void ZqHeightMap::setP0(double _X0, double _Y0)
{
    changeShown([_X0, _Y0](SHMapData &m) {
        m.X0 = _X0;
        m.Y0 = _Y0;
    });
}

void ZqHeightMap::setP1(double _X1, double _Y1)
{
    changeShown([_X1, _Y1](SHMapData &m) {
        m.X1 = _X1;
        m.Y1 = _Y1;
    });
}

int ZqHeightMap::countX()
{
    QMutexLocker lock(&mutex);
    return map.countX();
}

int ZqHeightMap::countY()
{
    QMutexLocker lock(&mutex);
    return map.countY();
}

QString ZqHeightMap::unusableReason()
{
    QMutexLocker lock(&mutex);
    if (map.data.isEmpty())
        return tr("The height map is empty.");
    if (map.countX() < 2 || map.countY() < 2)
        return tr("The height map needs at least 2 points along X and along Y (it has %1 x %2).")
            .arg(map.countX())
            .arg(map.countY());
    if (!map.hasArea())
        return tr("The height map corners are equal along X or Y.");
    if (unmeasured > 0)
        return tr("The height map has %1 points not measured.").arg(unmeasured);
    return QString();
}

void ZqHeightMap::setEnable(bool _enable)
{
    if (enable == _enable)
        return;
    enable = _enable;
    modified = true;
    emit changedEnable(_enable);
    emit changedShown();
    // The map stays enabled even when it cannot be used: this only warns, and heights are the
    // default value until the map is complete.
    if (_enable) {
        const QString reason = unusableReason();
        if (!reason.isEmpty())
            emit sendMessage(this, reason + tr(" No height correction."), 1);
    }
}

bool ZqHeightMap::usable() const
{
    // An empty grid has no unmeasured points either, so the count alone does not make a map
    // usable. The caller holds the mutex.
    return unmeasured == 0 && map.hasArea();
}

bool ZqHeightMap::isValid()
{
    QMutexLocker lock(&mutex);
    return usable();
}

void ZqHeightMap::setValue(int ix, int iy, double value)
{
    {
        QMutexLocker lock(&mutex);
        if (ix < 0 || iy < 0 || ix >= map.countX() || iy >= map.countY())
            return;
        double &cell = map.data[ix][iy];
        // Must run before the cell is overwritten: a number over NaN counts -1, NaN over a number
        // +1, and like over like 0.
        unmeasured += (std::isnan(value) ? 1 : 0) - (std::isnan(cell) ? 1 : 0);
        cell = value;
        modified = true;
    }
    // Emitted after the lock: receivers read the map back.
    emit changedElement(ix, iy);
    emit changedShown();
}

// A point outside the grid gives 0, one not yet measured gives NaN.
double ZqHeightMap::getValueGrid(int i, int j)
{
    QMutexLocker lock(&mutex);
    if (i < 0 || j < 0 || i >= map.countX() || j >= map.countY())
        return 0;
    return map.data[i][j];
}

double ZqHeightMap::heightLocked(double x, double y) const
{
    if (!enable || !usable())
        return defaultValue;
    const double u = (x - map.X0) / map.dx();
    const double v = (y - map.Y0) / map.dy();
    const int nx = map.countX();
    const int ny = map.countY();
    // For u = 2.3 on 5 points the indices are 1, 2, 3, 4 and tx is 0.3; at u = 0.3 the edge
    // repeats, 0, 0, 1, 2. A whole cell or more outside, all four are the same edge index, so tx
    // no longer matters.
    const int i[4] = {clampIndex(std::floor(u) - 1, nx), clampIndex(std::floor(u), nx),
                      clampIndex(std::ceil(u), nx), clampIndex(std::ceil(u) + 1, nx)};
    const int j[4] = {clampIndex(std::floor(v) - 1, ny), clampIndex(std::floor(v), ny),
                      clampIndex(std::ceil(v), ny), clampIndex(std::ceil(v) + 1, ny)};
    const double tx = u - i[1];
    const double ty = v - j[1];
    const auto &d = map.data;
    switch (interpolation.load()) {
    case bicubic: {
        double r[4];
        for (int k = 0; k < 4; ++k)
            r[k] = cubic(d[i[0]][j[k]], d[i[1]][j[k]], d[i[2]][j[k]], d[i[3]][j[k]], tx);
        // Joins the four results along X by one curve along Y. Zoffset is the grid height that
        // means no correction: 5.2 with an offset of 5 gives 0.2.
        return cubic(r[0], r[1], r[2], r[3], ty) - map.Zoffset;
    }
    case bilinear: {
        const double a = d[i[1]][j[1]] + (d[i[2]][j[1]] - d[i[1]][j[1]]) * tx;
        const double b = d[i[1]][j[2]] + (d[i[2]][j[2]] - d[i[1]][j[2]]) * tx;
        return a + (b - a) * ty - map.Zoffset;
    }
    }
    return 0;
}

double ZqHeightMap::getValue(double x, double y)
{
    QMutexLocker lock(&mutex);
    return heightLocked(x, y);
}

bool ZqHeightMap::saveToFileXML(QString fileName)
{
    QString error;
    bool ok;
    {
        QMutexLocker lock(&mutex);
        ok = map.saveToFileXML(fileName, &error);
    }
    if (!ok) {
        qCDebug(lcProgram) << "ZqHeightMap:" << error;
        emit sendMessage(this, error, -1);
    }
    return ok;
}

// A file that does not read whole gives nothing: the map in force stays,
// and the operator hears why.
bool ZqHeightMap::loadFromFileXML(QString fileName)
{
    QString error;
    bool loaded;
    {
        QMutexLocker lock(&mutex);
        loaded = map.loadFromFileXML(fileName, &error);
        if (loaded) {
            // Recounted under the same lock as the load, or usable would judge the new grid by the
            // old count.
            unmeasured = map.countUnmeasured();
            modified = true;
        }
    }
    if (!loaded) {
        const QString text = error + QLatin1Char(' ') + tr("The height map in force is kept.");
        qCDebug(lcProgram) << "ZqHeightMap:" << text;
        emit sendMessage(this, text, 0);
        return false;
    }
    emit changed();
    emit changedShown();
    return true;
}

void ZqHeightMap::setTypeInterpoliation(const typeInterpoliation &t)
{
    // The exchange stores the new type and returns the old one in one step, so setting the same
    // type again emits nothing.
    if (interpolation.exchange(t) == t)
        return;
    modified = true;
    emit changedShown();
}

double ZqHeightMap::getInterpX()
{
    QMutexLocker lock(&mutex);
    return map.interpX;
}

double ZqHeightMap::getInterpY()
{
    QMutexLocker lock(&mutex);
    return map.interpY;
}

// A step that is not above zero is ignored.
void ZqHeightMap::setInterpX(double step)
{
    changeShown([step](SHMapData &m) {
        if (step > 0)
            m.interpX = step;
    });
}

void ZqHeightMap::setInterpY(double step)
{
    changeShown([step](SHMapData &m) {
        if (step > 0)
            m.interpY = step;
    });
}

void ZqHeightMap::setShow(bool on)
{
    if (show.exchange(on) != on)
        emit changedShown();
}

void ZqHeightMap::setShowGrid(bool on)
{
    if (showGrid.exchange(on) != on)
        emit changedShown();
}

SHMapData ZqHeightMap::snapshot()
{
    QMutexLocker lock(&mutex);
    return map;
}

void ZqHeightMap::lift(ZqElementTraj &e, bool atStart, bool atEnd)
{
    if (atStart)
        e.startPoint.z += getValue(e.startPoint.x, e.startPoint.y);
    if (atEnd)
        e.endPoint.z += getValue(e.endPoint.x, e.endPoint.y);
}

// Pieces of one arc: every coordinate but x and y follows the angle, so a
// helix keeps its pitch and rotary axes turn along; then z follows the surface.
QVector<ZqElementTraj> ZqHeightMap::cutArc(const ZqElementTraj &e, double step)
{
    const ZqGPoint &c = e.centerPoint;
    const double a0 = std::atan2(e.startPoint.y - c.y, e.startPoint.x - c.x);
    double a1 = std::atan2(e.endPoint.y - c.y, e.endPoint.x - c.x);
    // Makes the sweep follow the direction of travel: counterclockwise from 170 to -170 degrees,
    // the end becomes 190 and the sweep 20. Equal angles become a full circle.
    if (e.ccw && a1 <= a0)
        a1 += twoPi;
    else if (!e.ccw && a1 >= a0)
        a1 -= twoPi;
    // Rounds up so that no piece is longer than the step: an arc of 15.7 with a step of 2 gives 8
    // pieces.
    const int n = int(std::fabs(e.R * (a1 - a0)) / step) + 1;
    QVector<ZqElementTraj> pieces;
    pieces.reserve(n);
    ZqGPoint from = e.startPoint;
    from.z += getValue(from.x, from.y);
    for (int k = 1; k <= n; ++k) {
        ZqGPoint to = e.endPoint;
        // The last piece takes the programmed end point itself, so rounding in the angle cannot
        // shift it.
        if (k < n) {
            const double f = double(k) / n;
            const double a = a0 + (a1 - a0) * f;
            to = e.startPoint + (e.endPoint - e.startPoint) * f;
            to.x = c.x + e.R * std::cos(a);
            to.y = c.y + e.R * std::sin(a);
        }
        to.z += getValue(to.x, to.y);
        ZqElementTraj piece = e;
        piece.resetMovDistance();
        piece.startPoint = from;
        piece.endPoint = to;
        pieces << piece;
        // The next piece starts at the point already lifted, so the pieces join without a gap.
        from = to;
    }
    return pieces;
}

// Pieces of one line: every coordinate, rotary ones included, is spread over the pieces.
QVector<ZqElementTraj> ZqHeightMap::cutLine(const ZqElementTraj &e)
{
    const ZqGPoint d = e.endPoint - e.startPoint;
    const double L = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const double ax = std::fabs(d.x);
    const double ay = std::fabs(d.y);
    double sx, sy;
    {
        QMutexLocker lock(&mutex);
        sx = map.interpX;
        sy = map.interpY;
    }
    int n = 0;
    if (L > 0 && (ax > 0 || ay > 0)) {
        // Length along the line for one step of the axis that crosses more steps. For 32 in X and
        // 40 in Y with steps 5 and 10, X crosses 6.4 and Y 4, so X decides and n is 6.
        const double piece = sx * ay > sy * ax ? sy * L / ay : sx * L / ax;
        n = int(L / piece);
    }
    // Short moves and moves straight along Z stay whole; lifting both ends is enough.
    if (n < 2) {
        ZqElementTraj one = e;
        lift(one, true, true);
        return {one};
    }
    QVector<ZqElementTraj> pieces;
    pieces.reserve(n);
    ZqGPoint from = e.startPoint;
    from.z += getValue(from.x, from.y);
    for (int k = 1; k <= n; ++k) {
        ZqGPoint to = k < n ? e.startPoint + d * (double(k) / n) : e.endPoint;
        to.z += getValue(to.x, to.y);
        ZqElementTraj piece = e;
        piece.resetMovDistance();
        piece.startPoint = from;
        piece.endPoint = to;
        pieces << piece;
        from = to;
    }
    return pieces;
}

QVector<ZqElementTraj> ZqHeightMap::addHeighMapMidPoints(ZqElementTraj element)
{
    double step;
    {
        QMutexLocker lock(&mutex);
        step = qMin(map.interpX, map.interpY);
    }
    if (element.type == ZqElementTraj::typeArc) {
        // cutArc takes its angles from x and y, so only arcs in the XY plane (G17) are cut. An arc
        // with a small radius for the step, such as R 10 with step 6, is lifted at its ends only.
        if (step > element.R / 2 || element.plane != 17) {
            lift(element, true, true);
            return {element};
        }
        return cutArc(element, step);
    }
    return cutLine(element);
}

void ZqHeightMap::addHeighMapPoints(QVector<ZqElementTraj> &list)
{
    // Without a usable map the list stays untouched, and the next corrected move begins anew with
    // start.
    if (!isValid()) {
        state = disable;
        return;
    }
    QVector<ZqElementTraj> out;
    out.reserve(list.size());
    for (ZqElementTraj &e : list) {
        if (e.type != ZqElementTraj::typeLine && e.type != ZqElementTraj::typeArc) {
            out << e;
            continue;
        }
        // The state outlives the call, so a correction can run on from one list into the next.
        // From disable, moves with activSC off, on, on, off, off give disable, start, middle, end,
        // disable.
        const stateHMap old = state;
        if (e.activSC && enable)
            state = state == start || state == middle ? middle : start;
        else
            state = state == start || state == middle ? end : disable;
        if (state != old)
            qCDebug(lcProgram) << "HMap changed state: " << stateName(old) << stateName(state) << e.toString();
        switch (state) {
        case start:
            // The move into the correction starts at its programmed Z and reaches the surface at
            // its end, uncut.
            lift(e, false, true);
            out << e;
            break;
        case middle:
            out << addHeighMapMidPoints(e);
            break;
        case end:
            // The move out begins where the last corrected move ended and returns to the
            // programmed Z.
            lift(e, true, false);
            out << e;
            break;
        case disable:
            out << e;
            break;
        }
    }
    list = out;
}
