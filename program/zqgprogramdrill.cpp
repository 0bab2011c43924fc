// The drill cycles G81 and G83: what their lines may ask, and the moves of
// one hole.
#include "zqgprogram.h"
#include "zqgprogramtranslate_p.h"

#include <algorithm>
#include <cmath>

#include "zqgcode.h"

using namespace zqtranslate;

namespace {

// The bottom of a cycle at or above its R plane, with the words that put
// them there.
QString drillDepthError(ZqGCode *code)
{
    const ZqGCodeState &st = code->state();
    const double factor = st.scaleG51.z;
    const QString scale = factor == 1 ? QString() : ZqGProgram::tr(" under G51 Z%1").arg(num(factor));
    const int cycle = isG(code, 83) ? 83 : 81;
    if (isG(code, 91))
        return ZqGProgram::tr("Drill cycle G%1: the bottom Z%2 does not lie below the R plane%3 (under G91 Z counts "
                              "from R)")
            .arg(cycle)
            .arg(num(st.drillZ), scale);
    return ZqGProgram::tr("Drill cycle G%1: the R plane R%2 does not lie above the bottom Z%3%4")
        .arg(cycle)
        .arg(num(st.drillR), num(st.drillZ), scale);
}

} // namespace

// A drill cycle drills each hole once: a repeat count is refused rather
// than dropped. The L of a sub-program call is the call's.
QString zqtranslate::drillRepeatError(ZqGCode *code)
{
    int repeat = 0;
    if (code->MList.contains(QLatin1String("98")) || code->wholeValue('L', 1, 1, &repeat))
        return QString();
    return ZqGProgram::tr("Repeat count %1 is not supported on a drill cycle").arg(code->wordOf('L'));
}

// A line of a running cycle drills a hole when it names one, or when a
// later line's only axis word is Z: it drills again where the tool stands,
// to that depth (the cycle took the Z). A Z that G52, G92 or G51 read sets
// an offset or a factor and drills nothing.
bool zqtranslate::drillsHole(ZqGCode *code)
{
    return hasAxisWord(code)
           || (!code->state().firstDrill && code->lineHasWord('Z') && code->lineGivesCycleValues());
}

// The canned cycles drill along Z: in another plane the hole's axis and the
// levels would not match.
QString zqtranslate::drillPlaneError(ZqGCode *code)
{
    return ZqGProgram::tr("Drill cycle G%1 under G%2: cycles drill along Z, in the G17 plane only")
        .arg(isG(code, 83) ? 83 : 81)
        .arg(code->getPlane());
}

// A cycle's levels are fixed, not its time: its F is a feed per minute.
QString zqtranslate::drillInverseTimeError(ZqGCode *code)
{
    return ZqGProgram::tr("Drill cycle G%1 under G93: a cycle feeds per minute, not in inverse time (G94)")
        .arg(isG(code, 83) ? 83 : 81);
}

// G81 and G83: up to R when below it, over the hole, rapid to R, feed down
// (G83 in pecks of at most Q with retracts between), optional dwell, retract
// to R (G99) or the higher of R and the level where the cycle began. Under
// G91, R counts from the level where the cycle began and Z from R.
QString ZqGProgram::calcDrill(const ZqElementTraj &tmpl, const QString &text, QVector<ZqElementTraj> &list,
                              ZqGCode *code)
{
    ZqGCodeState &st = code->state();
    const bool peck = isG(code, 83);
    // Every level follows the tool length in force at the hole: the start
    // level keeps its programmed height. R and Z are positions, scaled by
    // G51 as a Z word is; Q is a depth.
    const double H = code->getHToolOfst();
    const double startZ = st.firstDrill ? st.lastGPoint.z : st.drillStartZ + (H - st.drillStartH);
    const bool incremental = isG(code, 91);
    const double R = st.drillR * st.scaleG51.z;
    const double Z = st.drillZ * st.scaleG51.z;
    const double rLevel = incremental ? startZ + R : R + H;
    const double bottom = incremental ? rLevel + Z : Z + H;
    if (!(tmpl.F > 0))
        return QStringLiteral("F<=0");
    if (peck && !(st.drillQ > 0))
        return QStringLiteral("(G83)drill Q<=0");
    // A plane R at or below the bottom would take the rapids into the hole.
    if (!(rLevel > bottom))
        return drillDepthError(code);
    // Counted before any conversion: a tiny Q must not make millions of moves.
    const double pecks = peck ? std::ceil((rLevel - bottom) / st.drillQ) : 1;
    if (!(pecks <= maxPecks))
        return tr("(G83) Q%1 makes more than %2 pecks").arg(num(st.drillQ)).arg(maxPecks);

    const ZqGPoint hole = code->getPointGCode(st.lastGPoint, true);
    st.drillStartZ = startZ;
    st.drillStartH = H;
    const double feed = float(tmpl.F);
    const quint32 dwell = quint32(st.drillPms);

    const ZqGCode::PointOffsets &offsets = code->activeOffsets();
    // From where the tool is: after G40 that is the compensated end.
    ZqGPoint cur = ZqGCode::offsetPoint(offsets, st.toolStart(), false);
    ZqGPoint over = ZqGCode::offsetPoint(offsets, hole, false);
    over.z = cur.z;
    auto level = [&](double z) {
        ZqGPoint p = hole;
        p.z = z;
        ZqGPoint m = over;
        m.z = ZqGCode::offsetPoint(offsets, p, false).z;
        return m;
    };
    auto move = [&](const ZqGPoint &to, double F, const char *comment) {
        ZqElementTraj &e = appendFrom(list, tmpl);
        e.resetMovDistance();
        e.type = ZqElementTraj::typeLine;
        e.startPoint = cur;
        e.endPoint = to;
        e.F = F;
        e.sourceText = text + QLatin1String(comment);
        cur = to;
    };
    auto pause = [&](const char *comment) {
        ZqElementTraj &e = appendFrom(list, tmpl);
        e.sourceText = text + QLatin1String(comment);
        e.setDelay(cur, dwell);
    };

    // Below the R plane the tool rises to it first: the way over to the hole
    // runs at the clearance the line asks for, never below it.
    if (st.lastGPoint.z < rLevel) {
        ZqGPoint up = cur;
        up.z = level(rLevel).z;
        move(up, -1, "//fast plane R");
        over.z = up.z;
    }
    move(over, -1, "");
    move(level(rLevel), -1, "//fast plane R");
    if (!peck) {
        move(level(bottom), feed, "//drill to Z");
        if (dwell)
            pause("//drill to Z");
    } else {
        const double depth = rLevel - bottom;
        const int n = std::max(1, int(pecks));
        const double step = depth / n;
        for (int i = 1; i <= n; ++i) {
            const double reached = rLevel - i * step;
            move(level(reached), feed, "//drill to Z");
            if (dwell)
                pause("//drill to Z");
            if (i < n) {
                move(level(rLevel), -1, "//back R");
                const double back = st.ofstBackLongDrill;
                if (back <= 0)
                    move(level(reached), -1, "//back to drill");
                else if (reached + back <= rLevel)
                    move(level(reached + back), -1, "//back to drill");
            }
        }
        if (dwell)
            pause("//dwell P");
    }
    // G98: the higher of the start level and R, never below the R plane.
    const double retract = isG(code, 99) ? rLevel : std::max(st.drillStartZ, rLevel);
    move(level(retract), -1, "//back R");
    st.curGPoint = hole;
    st.curGPoint.z = retract;
    finishMove(st);
    return QString();
}
