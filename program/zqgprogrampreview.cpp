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
#include "zqpaththinner.h"
#include "zqtextform.h"

namespace {

constexpr int progressEveryLines = 10000;
constexpr int restartWaitMs = 5000;
// A preview that would fill more than half its point limit is thinned to
// half a pixel of a window 2048 pixels wide fitted to the path: it looks
// the same, and the whole program fits. The first points are never
// thinned: a small program keeps every vertex of every line.
constexpr float thinPerExtent = 1.0f / 4096;
constexpr int minThinPoints = 10000;
// The interpreter's machine type of a lathe.
constexpr int typeTurnCode = 1;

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

// A lathe's tool change as the translation asks for it:
// "changedTurnTool(newT,newO,lastT,lastO)".
bool isTurnToolCall(const ZqElementTraj &e)
{
    return e.type == ZqElementTraj::typeScript && e.script.text.startsWith(QLatin1String("changedTurnTool("));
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
    ZqPathThinner thin;
    // Per line, its work (getWorkThrough) while built.
    QVector<float> feed;
    QVector<float> rapid;
};

// A lathe's T word changes the tool once the operator has answered for it
// in the run, and its line is then read again with the new tool's offsets.
// The preview takes the answer as given, so that the path drawn is the one
// the tool travels.
QString ZqGProgram::takeTurnTool(Build &b, int from, const QString &text, int index)
{
    const auto call = std::find_if(b.pending.cbegin() + from, b.pending.cend(), isTurnToolCall);
    if (call == b.pending.cend())
        return QString();
    const QStringList args = call->script.text.section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(','));
    b.pending.resize(from);
    b.code.undoLine();
    b.code.setCurTool(args.value(0).toInt());
    b.code.setOffsetTool(args.value(1).toInt());
    const QString error = translate(text, b.pending, &b.code, index, true);
    removeElements(b.pending, from, isTurnToolCall, &b.code);
    return error;
}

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
    // Drawn as a run goes: from the start state, not from where the last run stopped.
    const ZqGCodeData data = ZqGCode::runStart(gcode->getData());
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
    data->compGPoint = ZqGPoint();
    data->toolPlaced = false;
    data.setDisableToolOffset(!enableToolOffset);
    data.setDisableToolH(!enableToolOffset);
    QMutexLocker buildLock(&mutexBuild);
    Build b(data);
    QElapsedTimer timer;
    timer.start();
    b.reader = lineReader(&b.lines);
    b.feed.fill(0, b.lines);
    b.rapid.fill(0, b.lines);
    {
        QMutexLocker lock(&mutexShowPoints);
        clearShowPoints(true);
        // About a point a line, as in CAM programs.
        showPoints.reserve(int(std::min<unsigned>(unsigned(b.lines), maxShowPoints)));
        maxShowPoint = minShowPoint = Zq3DPointf();
    }
    b.code.loadStr(b.code.state().strRunProgram);
    emit startedBuildShow();
    emit changedShowProgress(0);

    bool last = b.lines == 0;
    while (!last) {
        if (previewSize(b) >= maxShowPoints || !building() || !b.ok)
            break;
        QString error;
        const bool mainLine = b.queue.isEmpty();
        SLineGProgram entry;
        if (mainLine) {
            const QByteArray &line = b.reader->line(b.L);
            b.text = interpreterText(line.constData(), line.size(), b.reader->isAscii());
            entry = {b.text, b.L};
        } else {
            entry = b.queue.takeFirst();
            --b.L;
        }
        const int from = b.pending.size();
        error = translate(entry.text, b.pending, &b.code, entry.index, true);
        if (error.isEmpty() && b.code.state().typeCode == typeTurnCode)
            error = takeTurnTool(b, from, entry.text, entry.index);
        if (error.isEmpty())
            queueSubPrograms(b, from, !entry.callExpanded);
        if (!error.isEmpty()) {
            const QString tables = tableOffsetError(&b.code, error);
            emit sendMessage(!tables.isEmpty()
                                 ? tables
                                 : tr("File:%1. Error G code in line %2: %3\n%4 ")
                                       .arg(baseName())
                                       .arg(b.L)
                                       .arg(ZqTextForm::excerpt(b.text),
                                            ZqTextForm::excerpt(error, ZqTextForm::reasonLength)),
                             -1);
            // The element held back for the refused line is drawn all the same.
            QMutexLocker lock(&mutexShowPoints);
            handOver(b, true);
            updateBounds(b);
            break;
        }
        const bool ends = callsProgramEnd(b.pending, from) || (mainLine && endsAtM99(&b.code, b.L));
        last = b.L == b.lines - 1 || ends;
        if (b.L % progressEveryLines == 0)
            emit changedShowProgress(int(50.0f + 50.0f * float(b.L) / float(b.lines)));
        {
            QMutexLocker lock(&mutexShowPoints);
            const bool drawn = b.started;
            thinIfCrowded(b);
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
    {
        QMutexLocker lock(&mutexShowPoints);
        b.thin.flush(showPoints);
        updateBounds(b);
        const bool cut = previewSize(b) >= maxShowPoints && b.L < b.lines;
        cutLine = cut && !showPoints.isEmpty() ? int(showPoints.last().index) : -1;
    }
    if (last && building())
        keepWork(b);
    builtToEnd = b.L == b.lines;
    if (building())
        endBuild(b, timer.elapsed());
}

// Minutes at the programmed feed, or the length of a rapid move; the
// sampling measured the element's length.
void ZqGProgram::addWork(Build &b, const ZqElementTraj &e)
{
    if (e.index >= unsigned(b.lines))
        return;
    const bool moves = e.type == ZqElementTraj::typeLine || e.type == ZqElementTraj::typeArc
                       || e.type == ZqElementTraj::typeULine;
    if (e.type == ZqElementTraj::typeDelay)
        b.feed[int(e.index)] += float(e.delayMs / 60000.0);
    else if (moves && e.F == -1)
        b.rapid[int(e.index)] += e.movDistance;
    else if (moves && e.F > 0)
        b.feed[int(e.index)] += float(e.inverseTime ? 1 / e.F : e.movDistance / e.F);
}

// The work per line becomes the work up to each line.
void ZqGProgram::keepWork(Build &b)
{
    double feed = 0;
    double rapid = 0;
    for (int i = 0; i < b.lines; ++i) {
        b.feed[i] = float(feed += b.feed[i]);
        b.rapid[i] = float(rapid += b.rapid[i]);
    }
    QMutexLocker lock(&mutexShowPoints);
    workFeed.swap(b.feed);
    workRapid.swap(b.rapid);
}

bool ZqGProgram::getWorkThrough(int line, Work &work) const
{
    QMutexLocker lock(&mutexShowPoints);
    if (workFeed.isEmpty())
        return false;
    work = Work();
    if (line >= 0) {
        const int i = std::min(line, workFeed.size() - 1);
        work.feedMinutes = workFeed.at(i);
        work.rapidLength = workRapid.at(i);
    }
    return true;
}

// Points in the preview, the one the thinning holds back included.
unsigned ZqGProgram::previewSize(const Build &b) const
{
    return unsigned(showPoints.size()) + (b.thin.holds() ? 1 : 0);
}

const ZqShowPointProgram2 *ZqGProgram::previewLast(const Build &b) const
{
    if (b.thin.holds())
        return &b.thin.heldPoint();
    return showPoints.isEmpty() ? nullptr : &showPoints.last();
}

// Under mutexShowPoints. The points so far, at the pace of the lines so
// far, would fill more than half the limit: thinned from here on, to the
// extent drawn so far.
void ZqGProgram::thinIfCrowded(Build &b)
{
    const quint64 size = previewSize(b);
    if (!b.thin.isOn() && size >= unsigned(minThinPoints)
        && size * quint64(b.lines) > quint64(maxShowPoints / 2) * quint64(b.L + 1))
        b.thin.start();
    if (!b.thin.isOn())
        return;
    const float extent = std::max({maxShowPoint.x - minShowPoint.x, maxShowPoint.y - minShowPoint.y,
                                   maxShowPoint.z - minShowPoint.z});
    b.thin.setTolerance(std::isfinite(extent) ? extent * thinPerExtent : 0);
}

// A sub-program called by the line's elements from `from` on: its lines are
// read next, as the machine reads them, and the call leaves the elements,
// so that a compensated corner held before it stays held. A line whose call
// is expanded already only leaves it.
void ZqGProgram::queueSubPrograms(Build &b, int from, bool expand)
{
    const QVector<ZqElementSubGProgram> calls = takeCalls(b.pending, from, &b.code);
    if (!expand)
        return;
    for (ZqElementSubGProgram call : calls) {
        QString error;
        QList<SLineGProgram> lines = getSubGProgramStrList(call, error, 10);
        if (!error.isEmpty())
            emit sendMessage(error, -1);
        for (SLineGProgram &line : lines)
            line.index = b.L;
        b.queue += lines;
    }
}

// Hands pending elements over to the preview. In an ordinary turn the last
// one stays, since the next line may still change it (cutter compensation),
// and so do the elements from an open compensated corner's move on, scripts
// and dwells included.
void ZqGProgram::handOver(Build &b, bool last)
{
    if (!previewLast(b)) {
        if (b.scan > 0)
            b.scan = 0;
        if (!b.pending.isEmpty() && b.pending.first().type == ZqElementTraj::typeLine)
            b.prevRapid = b.pending.first().F == -1;
    }
    int kept = 0;
    if (!last && !b.pending.isEmpty()) {
        const int held = heldFrom(b.pending, b.pending.size() - 1, &b.code);
        // A script goes at once, unless a corner before it is open.
        if (b.pending.last().type != ZqElementTraj::typeScript || held < b.pending.size() - 1)
            kept = b.pending.size() - held;
    }
    bool first = true;
    while (b.pending.size() > kept) {
        ZqElementTraj element = b.pending.takeFirst();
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
        addWork(b, element);
    }
    const float type = moveType(element);
    const float index = float(element.index);
    const bool rapid = element.F == -1;
    const unsigned cap = maxShowPoints;
    reservePoints(unsigned(points.size()) + 1, cap);
    const ZqShowPointProgram2 *lastPoint = previewLast(b);
    if (lastPoint && previewSize(b) < cap && (rapid != b.prevRapid || points.isEmpty() || lastPoint->index != index)) {
        ZqShowPointProgram2 copy = *lastPoint;
        copy.type = type;
        copy.index = index;
        b.thin.add(copy, showPoints);
    }
    b.prevRapid = rapid;
    for (int i = firstOfTurn ? 0 : 1; i < points.size() && previewSize(b) < cap; ++i) {
        const Zq6DPoint &p = points.at(i);
        b.thin.add({float(p.x), float(p.y), float(p.z), type, index}, showPoints);
    }
    if (previewSize(b) >= cap && previewLast(b)->index != index) {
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

// Under mutexShowPoints. The work of a rebuild's program stays until the
// build has the new one: a run's time left and progress go by it meanwhile.
void ZqGProgram::clearShowPoints(bool keepWork)
{
    showPoints.clear();
    cappedLines = {-1, -1};
    cutLine = -1;
    if (keepWork)
        return;
    workFeed.clear();
    workRapid.clear();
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
    if (cutLine >= 0)
        emit sendMessage(tr("File:%1. The 3D view shows the program up to line %2: its preview holds %3 points at most.")
                             .arg(baseName())
                             .arg(cutLine)
                             .arg(maxShowPoints),
                         1);
    emit changedShowTraj();
    emit changedShowProgress(100);
    if (centered.exchange(false))
        QTimer::singleShot(50, this, &ZqGProgram::centerViewOnLoading);
    qCDebug(lcProgram) << "end buildShowTraj" << showPoints.size() << maxShowPoints << elapsed << "ms" << b.L;
}
