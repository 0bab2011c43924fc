/*
 * Maps a drive's settings to and from XML attributes through one table, whose rows pair an
 * attribute name and its accepted values with a function that stores the value and one that
 * returns its text. Reading checks the whole element first, then applies the rows, initialises the
 * drive and takes over the loaded position. Row order matters, because some setters build on or
 * override earlier ones. Writing uses the same table, then compares the drive's feeds and manual
 * profile with the top speed of its main profile. Problems travel as text, with an empty string
 * meaning none.
 */
#include "zqdrive.h"
#include "zqtextform.h"
#include "zqxmltable.h"

#include <QCoreApplication>

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cfloat>
#include <climits>
#include <limits>

namespace {

using Kind = ZqXmlValue::Kind;
using Attr = ZqXmlAttr<ZqDrive>;
using Text = std::optional<QString>;

// A free function has no class context for translation, so the context is fixed here and the
// helpers and table share the drive's own texts.
QString tr(const char *text)
{
    return QCoreApplication::translate("ZqDrive", text);
}

// The file's formats, with every digit a value needs beyond them.
QString fixed3(double v) { return ZqTextForm::exact(v, 'f', 3); }
// Here digits counts significant digits, whereas fixed3 counts decimals.
QString general(double v, int digits) { return ZqTextForm::exact(v, 'g', digits); }

// Tests only the first count items and passes a shorter list, so the length has to be checked
// separately. The first problem found ends the search.
QString wholes(const QString &text, int count, int min, int max)
{
    const QStringList items = text.split(QLatin1Char(','));
    for (int i = 0; i < count && i < items.size(); ++i) {
        const QString why = ZqXmlValue::wholeProblem(items.at(i), min, max);
        if (!why.isEmpty())
            return why;
    }
    return QString();
}

// Main axis first, at most four.
QString axisIndexes(const QString &text)
{
    // Length and range come first, then wholeness: "1,2.5" lies within 0 to 255 but is refused by
    // the second test because of 2.5.
    const QString why = ZqXmlValue::realsProblem(text, 1, 4, 0, 255);
    return why.isEmpty() ? wholes(text, 4, 0, 255) : why;
}

// The kind of the relation, then A and B; a step of no length would put
// infinite counts on the wire.
QString dimension(const QString &text)
{
    QString why = ZqXmlValue::realsProblem(text, 3, 3);
    // Only the first item selects an enum value and must be whole; A and B may be fractions, hence
    // a count of 1.
    if (why.isEmpty())
        why = wholes(text, 1, ZqDriveDim::stepsPerUnit, ZqDriveDim::unitsPerSteps);
    const QStringList parts = text.split(QLatin1Char(','));
    // The empty why must be tested first: it is what guarantees three parts, without which at(1)
    // and at(2) would run past the list.
    if (why.isEmpty() && (parts.at(1).toDouble() == 0 || parts.at(2).toDouble() == 0))
        why = tr("a step of no length");
    return why;
}

QString slaveOffsets(const QString &text)
{
    return ZqXmlValue::realsProblem(text, 1, 4);
}

QString profiles(const QString &text)
{
    return ZqPad::textProblem(text);
}

// Rows without a store function leave their value to a later row, which fetches it by name. A -1
// given to setFindFeeds or setFindDistances fills the place of a value the row does not carry.
const Attr driveAttrs[] = {
    {"name", Kind::Text, 0, 0, [](ZqDrive &d, const ZqXmlTaken &v) { d.setName(v.text); },
     [](const ZqDrive &d) -> Text { return d.getName(); }},
    // Bound first: the dimension, the limits and the position go to the new main axis in counts.
    {"indexMAxis", Kind::Form, 0, 0, [](ZqDrive &d, const ZqXmlTaken &v) { d.setIndexModuleAxisStr(v.text); },
     [](const ZqDrive &d) -> Text { return d.getIndexModuleAxisStr(); }, true, axisIndexes},
    {"type", Kind::Whole, ZqDrive::Linear, ZqDrive::Rotary,
     [](ZqDrive &d, const ZqXmlTaken &v) {
         d.setType(v.whole() == ZqDrive::Rotary ? ZqDrive::Rotary : ZqDrive::Linear);
         d.setTruPosition(false);
     },
     [](const ZqDrive &d) -> Text { return QString::number(int(d.getType())); }, true},
    {"safeAutoTimeout", Kind::Whole, 0, INT_MAX, [](ZqDrive &d, const ZqXmlTaken &v) { d.setSafeAutoTimeout(v.whole()); },
     [](const ZqDrive &d) -> Text { return QString::number(d.getSafeAutoTimeout()); }},
    // An older file's steps: DimensionN sixteenths of a unit per DimensionD steps. "Dim" wins.
    {"DimensionN", Kind::Above, 0, DBL_MAX, nullptr, nullptr},
    {"DimensionD", Kind::Above, 0, DBL_MAX,
     [](ZqDrive &d, const ZqXmlTaken &v) {
         // DimensionD alone changes nothing. With DimensionN 16 and DimensionD 1000 the call gets
         // 16 / 16 = 1 and 1000, one unit per 1000 steps.
         if (v.has("DimensionN"))
             d.setDimension(ZqDriveDim::unitsPerStep, v.numberOf("DimensionN") / 16, v.number());
     },
     nullptr},
    {"Dim", Kind::Form, 0, 0,
     [](ZqDrive &d, const ZqXmlTaken &v) {
         const QStringList parts = v.text.split(QLatin1Char(','));
         // Indexing three parts relies on the row's dimension check having accepted the text
         // beforehand.
         d.setDimension(ZqDriveDim::typeDim(parts.at(0).trimmed().toInt()), parts.at(1).toDouble(), parts.at(2).toDouble());
     },
     [](const ZqDrive &d) -> Text {
         const ZqDriveDim dim = d.getDim();
         // Sixteen significant digits to start with, since a rounded step length would add up to a
         // position error over many counts.
         return QString::number(int(dim.type)) + QLatin1Char(',') + general(dim.A, 16) + QLatin1Char(',')
             + general(dim.B, 16);
     },
     false, dimension},
    // Both or neither: a drive without limits is endless.
    {"MinPosition", Kind::Real, -DBL_MAX, DBL_MAX, nullptr,
     [](const ZqDrive &d) -> Text { return d.isFlag(DRF_INF) ? Text() : fixed3(d.minPosition()); }},
    {"MaxPosition", Kind::Real, -DBL_MAX, DBL_MAX,
     [](ZqDrive &d, const ZqXmlTaken &v) {
         // The pair is applied here in one go, so no half-updated range ever exists. A file with
         // only MinPosition 0 makes the drive endless and that 0 is dropped.
         d.setEndless(!v.has("MinPosition") || !v.has("MaxPosition"));
         if (!d.isFlag(DRF_INF))
             d.setMinMaxPosition(v.numberOf("MinPosition"), v.numberOf("MaxPosition"));
     },
     [](const ZqDrive &d) -> Text { return d.isFlag(DRF_INF) ? Text() : fixed3(d.maxPosition()); }, true},
    {"Position", Kind::Real, -DBL_MAX, DBL_MAX, [](ZqDrive &d, const ZqXmlTaken &v) { d.setPosition(v.number()); },
     [](const ZqDrive &d) -> Text { return fixed3(d.position()); }, true},
    {"orgPosition", Kind::Real, -DBL_MAX, DBL_MAX, [](ZqDrive &d, const ZqXmlTaken &v) { d.setOrgPosition(v.number()); },
     [](const ZqDrive &d) -> Text { return fixed3(d.getOrgPosition()); }},
    {"homePosition", Kind::Real, -DBL_MAX, DBL_MAX,
     [](ZqDrive &d, const ZqXmlTaken &v) { d.setHomePosition(v.number()); },
     [](const ZqDrive &d) -> Text { return fixed3(d.getHomePosition()); }},
    {"orgSize", Kind::Above, 0, DBL_MAX, [](ZqDrive &d, const ZqXmlTaken &v) { d.setOrgSize(v.number()); },
     [](const ZqDrive &d) -> Text { return fixed3(d.getOrgSize()); }},
    {"logicFindPos", Kind::Whole, ZqDrive::noFind, ZqDrive::noFindHome,
     [](ZqDrive &d, const ZqXmlTaken &v) { d.setLogicFindPos(ZqDrive::typeLogiFind(v.whole())); },
     [](const ZqDrive &d) -> Text { return QString::number(int(d.getLogicFindPos())); }},
    {"ofstSlaveAxis", Kind::Form, 0, 0,
     [](ZqDrive &d, const ZqXmlTaken &v) {
         const QStringList parts = v.text.split(QLatin1Char(','), Qt::SkipEmptyParts);
         // A short list touches only the leading axes: "5" sets offset 0 and leaves the others as
         // they were. The row's check allows at most four items, matching the four written back.
         for (int i = 0; i < parts.size(); ++i)
             d.setOffsetAxis(uchar(i), parts.at(i).toDouble());
     },
     [](const ZqDrive &d) -> Text {
         QStringList parts;
         for (int i = 0; i < 4; ++i)
             parts << general(d.getOfstSlaveAxis(i), 6);
         return parts.join(QLatin1Char(','));
     },
     false, slaveOffsets},
    // An older file's single search speed; "feedVFind1" wins.
    {"feedVFind", Kind::Above, 0, DBL_MAX, [](ZqDrive &d, const ZqXmlTaken &v) { d.setFindFeeds(v.number(), -1, -1); },
     nullptr},
    {"feedVFind1", Kind::Above, 0, DBL_MAX, [](ZqDrive &d, const ZqXmlTaken &v) { d.setFindFeeds(v.number(), -1, -1); },
     [](const ZqDrive &d) -> Text { return general(d.getFeedVFind1(), 6); }},
    {"feedVFind2", Kind::Above, 0, DBL_MAX, [](ZqDrive &d, const ZqXmlTaken &v) { d.setFindFeeds(-1, v.number(), -1); },
     [](const ZqDrive &d) -> Text { return general(d.getFeedVFind2(), 6); }},
    {"feedVBack", Kind::Real, 0, DBL_MAX, [](ZqDrive &d, const ZqXmlTaken &v) { d.setFindFeeds(-1, -1, v.number()); },
     [](const ZqDrive &d) -> Text { return general(d.getFeedVBack(), 6); }},
    {"backDistFind", Kind::Real, 0, DBL_MAX, [](ZqDrive &d, const ZqXmlTaken &v) { d.setFindDistances(v.number(), -1); },
     [](const ZqDrive &d) -> Text { return general(d.getBackDistFind(), 6); }},
    {"freeDistFind", Kind::Real, 0, DBL_MAX, [](ZqDrive &d, const ZqXmlTaken &v) { d.setFindDistances(-1, v.number()); },
     [](const ZqDrive &d) -> Text { return general(d.getFreeDistFind(), 6); }},
    {"Pad", Kind::Form, 0, 0, [](ZqDrive &d, const ZqXmlTaken &v) { d.getPad()->fromString(v.text); },
     [](const ZqDrive &d) -> Text { return d.getPad()->toString(); }, false, profiles},
};

} // namespace

// The speed check runs after the table has written, so a returned problem does not mean that
// nothing reached the writer. A problem from the table takes precedence.
QString ZqDrive::writeXMLData(QXmlStreamWriter &w)
{
    const QString problem = ZqXmlTable::write(w, driveAttrs, *this);
    return problem.isEmpty() ? speedProblem() : problem;
}

bool ZqDrive::checkXMLData(QXmlStreamReader &r)
{
    if (!ZqXmlTable::check(r, driveAttrs))
        return false;
    const QXmlStreamAttributes at = r.attributes();
    const QString min = at.value(QLatin1String("MinPosition")).toString();
    const QString max = at.value(QLatin1String("MaxPosition")).toString();
    // Compared only when both limits are given, as a single one means endless. The negated test
    // refuses equal limits too, such as 10 and 10, and would also catch a NaN.
    if (!min.isEmpty() && !max.isEmpty() && !(min.toDouble() < max.toDouble()))
        ZqXmlValue::refuse(r, QStringLiteral("MaxPosition"), max, tr("not above MinPosition"));
    return !r.hasError();
}

// The file's position is sent to the controller only after the reading,
// and only to one that has just powered on: one that kept running counts
// where its axes stand.
bool ZqDrive::readXMLData(QXmlStreamReader &r)
{
    // Checking before the first setter keeps a refused element from leaving the drive half
    // changed.
    if (!checkXMLData(r))
        return false;
    // Held over the whole table pass, because the Position row calls setPosition in the middle of
    // it, and released before Init and takeLoadedPosition run.
    holdingPosition = true;
    ZqXmlTable::take(r.attributes(), driveAttrs, *this);
    holdingPosition = false;
    // A failed Init returns with the new settings already stored, but the loaded position is not
    // taken over.
    if (!Init())
        return false;
    takeLoadedPosition();
    return true;
}

// The first "main" profile with a positive Vma decides. Without one the result is infinity, which
// no finite speed exceeds, so callers need no special case for a missing limit.
double ZqDrive::topSpeed(const QList<dataPad> &profiles)
{
    for (const dataPad &pad : profiles)
        if (pad.name == QLatin1String("main") && pad.Vma > 0)
            return pad.Vma;
    return std::numeric_limits<double>::infinity();
}

// Returns the first excess only, feeds before profiles. A speed equal to the top passes: with main
// at 50, a feed of 50 is accepted and 60 is reported.
QString ZqDrive::speedProblem() const
{
    const QList<dataPad> profiles = pad.getDataList();
    const double top = topSpeed(profiles);
    const QString above = tr("above %1, the maximum speed of the profile \"main\"").arg(general(top, 6));
    const struct { const char *name; double value; } feeds[] = {
        {"feedVFind1", feedVFind1}, {"feedVFind2", feedVFind2}, {"feedVBack", feedVBack}};
    for (const auto &feed : feeds)
        if (feed.value > top)
            return ZqXmlValue::problemText(QLatin1String(feed.name), general(feed.value, 6), above);
    // Every profile named "manual" is tested, and the message quotes the whole profile because its
    // speed has no attribute of its own.
    for (const dataPad &p : profiles)
        if (p.name == QLatin1String("manual") && p.Vma > top)
            return ZqXmlValue::problemText(QStringLiteral("Pad"), p.toString(),
                                           tr("a profile \"manual\" for jogging %1").arg(above));
    return QString();
}
