#include "zqgprogram.h"
#include "zqlogprogram.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>

#include "zqframe.h"
#include "zqgcode.h"
#include "zqlinereader.h"
#include "zqtextform.h"

namespace {

constexpr int progressEveryLines = 10000;
constexpr int restartWaitMs = 5000;

float moveType(const ZqElementTraj &e)
{
    if (e.type == ZqElementTraj::typeLine)
        return e.F == -1 ? 0 : 1;
    return e.type == ZqElementTraj::typeArc ? 2 : 0;
}

bool isFinite(const ZqShowPointProgram2 &p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool endsProgram(const QVector<ZqElementTraj> &pending)
{
    if (pending.isEmpty() || pending.last().type != ZqElementTraj::typeScript)
        return false;
    const QString &text = pending.last().script.text;
    return text == QLatin1String("M30()") || text == QLatin1String("M2()");
}

} // namespace

struct ZqGProgram::Build
{
    explicit Build(const ZqGCodeData &data) : code(data) {}
    ZqGCode code;
    std::unique_ptr<ZqLineReader> reader;
    int lines = 0;
    int L = 0;
    QVector<ZqElementTraj> pending;
    QList<SLineGProgram> queue;
    bool prevRapid = false;
    bool ok = true;
    bool started = false;
    int scan = -1;   // first point not yet in the bounds; -1 before any
    QString text;    // last line read from the file
};

ZqGCodeData ZqGProgram::getLastGCodeData() const
{
    QMutexLocker lock(&mutexShowPoints);
    return lastGCodeData;
}

QVector<ZqShowPointProgram2> ZqGProgram::getShowPoints() const
{
    QMutexLocker lock(&mutexShowPoints);
    return showPoints;
}

// The points carry their line, in line order: a line's points end behind the
// last point that carries it. Lines handed over once the point limit was
// reached end at the limit.
int ZqGProgram::getShowPointEnd(int line) const
{
    QMutexLocker lock(&mutexShowPoints);
    const float key = float(line);
    const auto end = std::upper_bound(showPoints.cbegin(), showPoints.cend(), key,
                                      [](float k, const ZqShowPointProgram2 &p) { return k < p.index; });
    if (end != showPoints.cbegin() && end[-1].index == key)
        return int(end - showPoints.cbegin());
    const bool capped = cappedLines.first >= 0 && line >= cappedLines.first && line <= cappedLines.second;
    return capped ? showPoints.size() : 0;
}

void ZqGProgram::queueBuild()
{
    QMetaObject::invokeMethod(this, "updateShowTraj_p", Qt::QueuedConnection);
}

void ZqGProgram::updateShowTraj()
{
    qCDebug(lcProgram) << "updateShowTraj()";
    if (mutexBuild.tryLock()) {
        queueBuild();
        mutexBuild.unlock();
        return;
    }
    // A build runs: stop it, and keep a centring request made before.
    runBuild = false;
    const bool center = centered;
    if (mutexBuild.tryLock(restartWaitMs)) {
        queueBuild();
        mutexBuild.unlock();
    }
    centered = center;
}

void ZqGProgram::stopBuildShow()
{
    runBuild = false;
}

void ZqGProgram::updateShowTraj_p()
{
    if (!gcode || closing)
        return;
    runBuild = true;
    const ZqGCodeData data = gcode->getData();
    {
        QMutexLocker lock(&mutexShowPoints);
        lastGCodeData = data;
    }
    buildShowTraj(data);
}

void ZqGProgram::buildShowTraj(ZqGCodeData data)
{
    if (!building())
        return;
    // Drawn as if the program started at the origin of the active system.
    data->curGPoint = ZqGPoint();
    data.setDisableToolOffset(!enableToolOffset);
    data.setDisableToolH(!enableToolOffset);
    QMutexLocker buildLock(&mutexBuild);
    Build b(data);
    QElapsedTimer timer;
    timer.start();
    b.reader = lineReader(&b.lines);
    {
        QMutexLocker lock(&mutexShowPoints);
        clearShowPoints();
        // About a point a line, as in CAM programs.
        showPoints.reserve(int(std::min<unsigned>(unsigned(b.lines), maxShowPoints)));
        maxShowPoint = minShowPoint = Zq3DPointf();
    }
    b.code.loadStr(b.code.state().strRunProgram);
    emit startedBuildShow();
    emit changedShowProgress(0);

    bool last = b.lines == 0;
    while (!last) {
        if (unsigned(showPoints.size()) >= maxShowPoints || !building() || !b.ok)
            break;
        QString error;
        if (b.queue.isEmpty()) {
            const QByteArray &line = b.reader->line(b.L);
            b.text = interpreterText(line.constData(), line.size(), b.reader->isAscii());
            error = translate(b.text, b.pending, &b.code, b.L, true);
        } else {
            const SLineGProgram entry = b.queue.takeFirst();
            --b.L;
            error = translate(entry.text, b.pending, &b.code, entry.index, true);
        }
        if (!error.isEmpty()) {
            emit sendMessage(tr("File:%1. Error G code in line %2: %3\n%4 ")
                                 .arg(baseName())
                                 .arg(b.L)
                                 .arg(ZqTextForm::excerpt(b.text), ZqTextForm::excerpt(error, ZqTextForm::reasonLength)),
                             -1);
            break;
        }
        const bool ends = endsProgram(b.pending);
        last = b.L == b.lines - 1 || ends;
        if (b.L % progressEveryLines == 0)
            emit changedShowProgress(int(50.0f + 50.0f * float(b.L) / float(b.lines)));
        {
            QMutexLocker lock(&mutexShowPoints);
            const bool drawn = b.started;
            handOver(b, last);
            if (!b.started)
                b.started = b.code.state().curGPoint.isValid();
            if (drawn)
                updateBounds(b);
        }
        ++b.L;
        // A sub-program called from the last line is still drawn.
        if (last && !ends && !b.queue.isEmpty())
            last = false;
        if (b.L >= b.lines && b.queue.isEmpty())
            last = true;
    }
    builtToEnd = b.L == b.lines;
    if (building())
        endBuild(b, timer.elapsed());
}

// Hands pending elements over to the preview. In an ordinary turn the last
// one stays, since the next line may still change it (cutter compensation).
void ZqGProgram::handOver(Build &b, bool last)
{
    if (showPoints.isEmpty()) {
        if (b.scan > 0)
            b.scan = 0;
        if (!b.pending.isEmpty() && b.pending.first().type == ZqElementTraj::typeLine)
            b.prevRapid = b.pending.first().F == -1;
    }
    bool first = true;
    while (!b.pending.isEmpty()) {
        const ZqElementTraj::typeElementTraj type = b.pending.last().type;
        if (!last && b.pending.size() == 1 && type != ZqElementTraj::typeScript
            && type != ZqElementTraj::typeSubProgram)
            break;
        ZqElementTraj element = b.pending.takeFirst();
        if (element.type == ZqElementTraj::typeSubProgram) {
            QString error;
            QList<SLineGProgram> lines = getSubGProgramStrList(element.subProgram, error, 10);
            if (!error.isEmpty()) {
                emit sendMessage(error, -1);
                return;
            }
            for (SLineGProgram &line : lines)
                line.index = b.L;
            b.queue += lines;
            return;
        }
        appendPoints(b, element, first);
        first = false;
    }
}

void ZqGProgram::appendPoints(Build &b, ZqElementTraj &element, bool firstOfTurn)
{
    QVector<Zq6DPoint> points;
    if (b.started) {
        double delta = 0;
        if (enableGModel) {
            const ZqGPoint o = b.code.getOffsetSC(b.code.getSC());
            gModel.setOffsetFrame(ZqFrame(o.x, o.y, o.z));
            delta = 2.0;
        }
        points = element.calcPoints(&b.ok, &gModel, delta, 0);
    }
    const float type = moveType(element);
    const float index = float(element.index);
    const bool rapid = element.F == -1;
    const unsigned cap = maxShowPoints;
    reservePoints(unsigned(points.size()) + 1, cap);
    if (!showPoints.isEmpty() && unsigned(showPoints.size()) < cap
        && (rapid != b.prevRapid || points.isEmpty() || showPoints.last().index != index)) {
        ZqShowPointProgram2 copy = showPoints.last();
        copy.type = type;
        copy.index = index;
        showPoints.append(copy);
    }
    b.prevRapid = rapid;
    for (int i = firstOfTurn ? 0 : 1; i < points.size() && unsigned(showPoints.size()) < cap; ++i) {
        const Zq6DPoint &p = points.at(i);
        showPoints.append({float(p.x), float(p.y), float(p.z), type, index});
    }
    if (unsigned(showPoints.size()) >= cap && showPoints.last().index != index) {
        const int line = int(element.index);
        if (cappedLines.first < 0)
            cappedLines.first = line;
        cappedLines.second = line;
    }
}

// Room for n more points, never beyond the limit. QVector's own growth
// would go past the limit and, holding the old block and one twice its size
// at once, triple the points' memory at its peak.
void ZqGProgram::reservePoints(unsigned n, unsigned cap)
{
    const unsigned size = unsigned(showPoints.size());
    const unsigned capacity = unsigned(showPoints.capacity());
    if (size + n > capacity && capacity < cap)
        showPoints.reserve(int(std::min(cap, std::max(size + n, capacity + capacity / 2))));
}

// Under mutexShowPoints.
void ZqGProgram::clearShowPoints()
{
    showPoints.clear();
    cappedLines = {-1, -1};
}

void ZqGProgram::updateBounds(Build &b)
{
    if (showPoints.isEmpty())
        return;
    if (b.scan < 0) {
        b.scan = 0;
        const ZqShowPointProgram2 &p = showPoints.first();
        maxShowPoint = minShowPoint = Zq3DPointf(p.x, p.y, p.z);
    }
    float *maxv[3] = {&maxShowPoint.x, &maxShowPoint.y, &maxShowPoint.z};
    float *minv[3] = {&minShowPoint.x, &minShowPoint.y, &minShowPoint.z};
    for (int i = b.scan; i < showPoints.size(); ++i) {
        const ZqShowPointProgram2 &p = showPoints.at(i);
        if (!isFinite(p))
            continue;
        const float v[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            if (v[k] > *maxv[k])
                *maxv[k] = v[k];
            else if (v[k] < *minv[k])
                *minv[k] = v[k];
        }
    }
    b.scan = showPoints.size();
}

void ZqGProgram::endBuild(const Build &b, qint64 elapsed)
{
    runBuild = false;
    qCDebug(lcProgram) << "buildShowTraj bounds" << minShowPoint.x << minShowPoint.y << minShowPoint.z << maxShowPoint.x
             << maxShowPoint.y << maxShowPoint.z;
    {
        QMutexLocker lock(&mutexShowPoints);
        showPoints.squeeze();
    }
    emit changedShowTraj();
    emit changedShowProgress(100);
    if (centered.exchange(false))
        QTimer::singleShot(50, this, &ZqGProgram::centerViewOnLoading);
    qCDebug(lcProgram) << "end buildShowTraj" << showPoints.size() << maxShowPoints << elapsed << "ms" << b.L;
}
