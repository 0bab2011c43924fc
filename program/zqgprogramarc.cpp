// Arcs of a line: what their words say against the modes in force, and the
// arc element.
#include "zqgprogram.h"
#include "zqgprogramtranslate_p.h"

#include <cmath>

#include "zqgcode.h"

using namespace zqtranslate;

namespace {

// The centre word off the arc's plane.
char offPlaneWord(ZqGCode *code)
{
    const int plane = code->getPlane();
    return plane == 17 ? 'K' : plane == 18 ? 'J' : 'I';
}

// An arc takes its centre from R or from the I, J, K of its plane: a word
// of the other kind, or one off the plane, would be dropped without a word.
QString arcWordsError(ZqGCode *code)
{
    if (code->isValidValue('R')) {
        for (char letter : {'I', 'J', 'K'})
            if (code->isValidValue(letter))
                return ZqGProgram::tr("Conflicting words %1 and %2").arg(code->wordOf('R'), code->wordOf(letter));
    }
    const char off = offPlaneWord(code);
    if (code->isValidValue(off))
        return ZqGProgram::tr("Arc centre word %1 outside the G%2 plane").arg(code->wordOf(off)).arg(code->getPlane());
    return QString();
}

// A circle scales into a circle only by one factor for both axes of its
// plane: under uneven G51 factors it would be an ellipse, which no arc
// element follows. Factors of one size and opposite signs mirror it: a
// circle still, turning the other way than its G2 or G3 says.
QString arcScaleError(ZqGCode *code)
{
    const int plane = code->getPlane();
    const ZqGPoint f = ZqGCode::convertPlane(code->state().scaleG51, plane, true);
    if (f.x == f.y)
        return QString();
    const char *axes = plane == 17 ? "XY" : plane == 18 ? "ZX" : "YZ";
    const QString factors = QStringLiteral("%1%2 %3%4")
                                .arg(QLatin1Char(axes[0]))
                                .arg(num(f.x))
                                .arg(QLatin1Char(axes[1]))
                                .arg(num(f.y));
    if (f.x == -f.y)
        return ZqGProgram::tr("Arc under the mirror G51 %1: the mirrored arc would turn against its G%2; mirror "
                              "the arc in the program instead")
            .arg(factors)
            .arg(isG(code, 3) ? 3 : 2);
    return ZqGProgram::tr("Arc under the uneven G51 factors %1: a circle cannot be scaled into an ellipse").arg(factors);
}

// An arc whose start and end lie at radii about its centre that setArc
// refuses; after G40 it starts where the compensated tool stands, and an arc
// from there is no arc about its centre.
QString arcStartEndError(ZqGCode *code, const ZqGPoint &start, const ZqGPoint &centre, const ZqGPoint &end,
                         bool afterCompensation)
{
    const int plane = code->getPlane();
    const auto radius = [plane, &centre](const ZqGPoint &p) {
        const ZqGPoint d = ZqGCode::convertPlane(p - centre, plane, true);
        return std::hypot(d.x, d.y);
    };
    if (afterCompensation)
        return ZqGProgram::tr("Arc after G40 starts where the compensated tool stands, %1 from its centre against "
                              "%2 at its end: leave compensation with a straight move")
            .arg(num(radius(start)), num(radius(end)));
    return ZqGProgram::arcRadiiError(code, radius(start), radius(end));
}

// Under G90.1 I, J and K are the centre itself: a missing one would put the
// centre on the start point's coordinate.
QString absoluteCentreError(ZqGCode *code)
{
    const int plane = code->getPlane();
    const char *words = plane == 17 ? "IJ" : plane == 18 ? "IK" : "JK";
    for (int i = 0; i < 2; ++i) {
        if (!code->isValidValue(words[i]))
            return ZqGProgram::tr("Arc under G90.1 without %1: the centre needs both %2 and %3")
                .arg(QLatin1Char(words[i]))
                .arg(QLatin1Char(words[0]))
                .arg(QLatin1Char(words[1]));
    }
    return QString();
}

} // namespace

// What an arc's words say against the modes in force, before its centre is
// worked out: both kinds of centre word, one off the plane, a scale that
// would make an ellipse, an absolute centre without one of its words.
QString zqtranslate::arcError(ZqGCode *code)
{
    QString error = arcWordsError(code);
    const bool centreWords = code->isValidValue('I') || code->isValidValue('J') || code->isValidValue('K');
    const bool radius = code->isValidValue('R');
    if (error.isEmpty() && (radius || centreWords))
        error = arcScaleError(code);
    if (error.isEmpty() && !radius && centreWords && isG(code, ZqGCodeState::flagG90_1))
        error = absoluteCentreError(code);
    return error;
}

// A centre on the arc's start or end gives no circle to follow.
QString zqtranslate::zeroRadiusError(ZqGCode *code, const ZqGPoint &center)
{
    const ZqGCodeState &st = code->state();
    const int plane = code->getPlane();
    const ZqGPoint c = ZqGCode::convertPlane(center, plane, true);
    const auto onCentre = [&c, plane](const ZqGPoint &p) {
        const ZqGPoint q = ZqGCode::convertPlane(p, plane, true);
        return q.x == c.x && q.y == c.y;
    };
    const bool start = onCentre(st.lastGPoint);
    if (!start && !onCentre(st.curGPoint))
        return QString();
    QStringList words;
    for (const char letter : {'I', 'J', 'K'})
        if (code->isValidValue(letter))
            words << code->wordOf(letter);
    return ZqGProgram::tr("Arc centre %1 lies on the arc's %2 point: its radius is 0")
        .arg(words.join(QLatin1Char(' ')), start ? ZqGProgram::tr("start") : ZqGProgram::tr("end"));
}

QString ZqGProgram::arcRadiiError(ZqGCode *code, double start, double end)
{
    return tr("Arc G%1 in the G%2 plane starts %3 from its centre against %4 at its end: its start and end must lie "
              "on one circle")
        .arg(isG(code, 3) ? 3 : 2)
        .arg(code->getPlane())
        .arg(num(start), num(end));
}

QString ZqGProgram::convertArc(const ZqElementTraj &tmpl, QVector<ZqElementTraj> &list, ZqGCode *code)
{
    if (compensationRequested(code))
        return compensatedEntry(code, list) ? convert_arc_comp1(tmpl, list, code)
                                            : convert_arc_comp2(tmpl, list, code);
    ZqGCodeState &st = code->state();
    const ZqGPoint center = code->getPointIJK(st.lastGPoint);
    const ZqGCode::PointOffsets &o = code->activeOffsets();
    const ZqGPoint start = ZqGCode::offsetPoint(o, st.toolStart(), false);
    const ZqGPoint c = ZqGCode::offsetPoint(o, center, false);
    const ZqGPoint end = ZqGCode::offsetPoint(o, st.curGPoint, false);
    const QString error = appendFrom(list, tmpl).setArc(start, c, end, isG(code, 3), code->getPlane());
    if (!error.isEmpty()) {
        list.removeLast();
        return arcStartEndError(code, start, c, end, !st.compFinished);
    }
    finishMove(st);
    return QString();
}
