#include "zqgprogram.h"
#include "zqlogprogram.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTimer>
#include <cmath>

#include "zqframe.h"
#include "zqgcode.h"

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

bool endsProgram(const QList<ZqElementTraj> &pending)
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
    int lines = 0;
    int L = 0;
    QList<ZqElementTraj> pending;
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
    if (!gcode)
        return;
    runBuild = true;
    const ZqGCodeData data = gcode->getData();
    {
        QMutexLocker lock(&mutexShowPoints);
        lastGCodeData = data;
    }
    buildShowTraj(data);
}

void ZqGProgram::setShowPointEnd(int line, int end)
{
    QMutexLocker lock(&mutexIndex);
    if (line >= 0 && line < lineIndex.size())
        lineIndex[line].showPointEnd = end;
}

void ZqGProgram::buildShowTraj(ZqGCodeData data)
{
    if (!runBuild)
        return;
    // Drawn as if the program started at the origin of the active system.
    data->curGPoint = ZqGPoint();
    data.setDisableToolOffset(!enableToolOffset);
    data.setDisableToolH(!enableToolOffset);
    QMutexLocker buildLock(&mutexBuild);
    Build b(data);
    QElapsedTimer timer;
    timer.start();
    {
        QMutexLocker lock(&mutexShowPoints);
        showPoints.clear();
        maxShowPoint = minShowPoint = Zq3DPointf();
    }
    {
        QMutexLocker lock(&mutexIndex);
        for (ZqElementGProgram &e : lineIndex)
            e.showPointEnd = 0;
        b.lines = lineIndex.size();
    }
    b.code.loadStr(b.code.state().strRunProgram);
    emit startedBuildShow();
    emit changedShowProgress(0);

    bool last = b.lines == 0;
    while (!last) {
        if (unsigned(showPoints.size()) >= maxShowPoints || !runBuild || !b.ok)
            break;
        QString error;
        if (b.queue.isEmpty()) {
            b.text = interpreterText(readElement(b.L));
            error = translate(b.text, b.pending, &b.code, b.L, true);
        } else {
            const SLineGProgram entry = b.queue.takeFirst();
            --b.L;
            error = translate(entry.text, b.pending, &b.code, entry.index, true);
        }
        if (!error.isEmpty()) {
            emit sendMessage(tr("File:%1. Error G code in line %2: %3\n%4 ")
                                 .arg(baseName()).arg(b.L).arg(b.text, error),
                             -1);
            break;
        }
        const bool ends = endsProgram(b.pending);
        last = b.L == b.lines - 1 || ends;
        setShowPointEnd(b.L, 0);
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
    if (runBuild)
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
    QList<Zq6DPoint> points;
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
    setShowPointEnd(int(element.index), showPoints.size());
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
