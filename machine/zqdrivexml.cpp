#include "zqdrive.h"
#include "zqxmlvalue.h"

#include <QCoreApplication>

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
QString fixed3(double v) { return QString::number(v, 'f', 3); }
QString general(double v, int digits) { return QString::number(v, 'g', digits); }
double real(const QStringRef &text) { return text.toString().toDouble(); }
}

void ZqDrive::writeXMLData(QXmlStreamWriter &w)
{
    w.writeAttribute("name", name);
    w.writeAttribute("indexMAxis", getIndexModuleAxisStr());
    w.writeAttribute("type", QString::number(int(type)));
    w.writeAttribute("safeAutoTimeout", QString::number(safeAutoTimer.interval()));
    w.writeAttribute("Dim", QString::number(int(dim.type)) + ',' + general(dim.A, 16) + ',' + general(dim.B, 16));
    if (!flags.get(DRF_INF)) {
        w.writeAttribute("MinPosition", fixed3(minPos));
        w.writeAttribute("MaxPosition", fixed3(maxPos));
    }
    w.writeAttribute("Position", fixed3(position()));
    w.writeAttribute("orgPosition", fixed3(orgPosition));
    w.writeAttribute("homePosition", fixed3(homePosition));
    w.writeAttribute("orgSize", fixed3(orgSize));
    w.writeAttribute("logicFindPos", QString::number(int(logicFindPos)));
    QStringList ofst;
    for (double o : ofstSlaveAxis)
        ofst << general(o, 6);
    w.writeAttribute("ofstSlaveAxis", ofst.join(','));
    w.writeAttribute("feedVFind1", general(feedVFind1, 6));
    w.writeAttribute("feedVFind2", general(feedVFind2, 6));
    w.writeAttribute("feedVBack", general(feedVBack, 6));
    w.writeAttribute("backDistFind", general(backDistFind, 6));
    w.writeAttribute("freeDistFind", general(freeDistFind, 6));
    w.writeAttribute("Pad", pad.toString());
}

void ZqDrive::checkXMLData(QXmlStreamReader &r)
{
    static const char *const reals[] = {"DimensionN",   "DimensionD", "MinPosition",  "MaxPosition", "Position",
                                        "orgPosition",  "homePosition", "orgSize",    "feedVFind",   "feedVFind1",
                                        "feedVFind2",   "feedVBack",  "backDistFind", "freeDistFind"};
    double value = 0;
    for (const char *name : reals)
        ZqXmlValue::real(r, name, -DBL_MAX, DBL_MAX, &value);
    int whole = 0;
    ZqXmlValue::whole(r, "safeAutoTimeout", &whole, 0);
    ZqXmlValue::whole(r, "type", &whole, 0, 1);
    ZqXmlValue::whole(r, "logicFindPos", &whole, noFind, noFindHome);
    QVector<double> parts;
    ZqXmlValue::reals(r, "ofstSlaveAxis", 1, 4, &parts);
    const QXmlStreamAttributes at = r.attributes();
    // Axis numbers and the kind of a dimension are whole numbers.
    const auto wholeParts = [&r, &at](const char *name, int count, int min, int max) {
        const QString text = at.value(QLatin1String(name)).toString();
        const QStringList items = text.split(QLatin1Char(','));
        for (int i = 0; i < count && i < items.size() && !r.hasError(); ++i) {
            const QString why = ZqXmlValue::wholeProblem(items.at(i), min, max);
            if (!why.isEmpty())
                ZqXmlValue::refuse(r, QLatin1String(name), text, why);
        }
    };
    if (ZqXmlValue::reals(r, "indexMAxis", 1, 4, &parts, 0, 255))
        wholeParts("indexMAxis", 4, 0, 255);
    if (ZqXmlValue::reals(r, "Dim", 3, 3, &parts)) {
        wholeParts("Dim", 1, ZqDriveDim::stepsPerUnit, ZqDriveDim::unitsPerSteps);
        if (parts.at(1) == 0 || parts.at(2) == 0)
            ZqXmlValue::refuse(r, QStringLiteral("Dim"), at.value(QLatin1String("Dim")).toString(),
                               QCoreApplication::translate("ZqDrive", "a step of no length"));
    }
    double min = 0;
    double max = 0;
    if (ZqXmlValue::real(r, "MinPosition", -DBL_MAX, DBL_MAX, &min) && ZqXmlValue::real(r, "MaxPosition", -DBL_MAX, DBL_MAX, &max)
        && !(min < max)) {
        ZqXmlValue::refuse(r, QStringLiteral("MaxPosition"), at.value(QLatin1String("MaxPosition")).toString(),
                           QCoreApplication::translate("ZqDrive", "not above MinPosition"));
    }
}

bool ZqDrive::readXMLData(QXmlStreamReader &r)
{
    const QXmlStreamAttributes at = r.attributes();
    const auto has = [&at](const char *n) { return !at.value(n).isEmpty(); };
    if (has("name"))
        setName(at.value("name").toString());
    setIndexModuleAxisStr(at.value("indexMAxis").toString());
    if (has("DimensionN") && has("DimensionD"))
        setDimension(ZqDriveDim::unitsPerStep, real(at.value("DimensionN")) / 16, real(at.value("DimensionD")));
    if (has("safeAutoTimeout"))
        setSafeAutoTimeout(at.value("safeAutoTimeout").toInt());
    if (has("Dim")) {
        const QStringList d = at.value("Dim").toString().split(',');
        if (d.size() == 3)
            setDimension(typeDim(d[0].toInt()), d[1].toDouble(), d[2].toDouble());
        else
            setDimension(ZqDriveDim::unitsPerStep, 1, 1);
    }
    if (has("ofstSlaveAxis")) {
        const QStringList o = at.value("ofstSlaveAxis").toString().split(',');
        for (int i = 0; i < o.size() && i < 4; ++i)
            ofstSlaveAxis[i] = o[i].toDouble();
    }
    type = typeDrive(at.value("type").toInt() == 1 ? Rotary : Linear);
    setTruPosition(false);
    if (has("MinPosition") && has("MaxPosition")) {
        flags.set(DRF_INF, false);
        setMinMaxPosition(real(at.value("MinPosition")), real(at.value("MaxPosition")));
    } else {
        setEndless(true);
    }
    setPosition(real(at.value("Position")));
    if (has("orgPosition"))
        orgPosition = real(at.value("orgPosition"));
    if (has("homePosition"))
        setHomePosition(real(at.value("homePosition")));
    if (has("orgSize"))
        setOrgSize(real(at.value("orgSize")));
    if (has("logicFindPos"))
        setLogicFindPos(typeLogiFind(at.value("logicFindPos").toInt()));
    if (has("feedVFind"))
        setFindFeeds(real(at.value("feedVFind")), -1, -1);
    setFindFeeds(has("feedVFind1") ? real(at.value("feedVFind1")) : -1,
                 has("feedVFind2") ? real(at.value("feedVFind2")) : -1,
                 has("feedVBack") ? real(at.value("feedVBack")) : -1);
    setFindDistances(has("backDistFind") ? real(at.value("backDistFind")) : -1,
                     has("freeDistFind") ? real(at.value("freeDistFind")) : -1);
    if (has("Pad"))
        pad.fromString(at.value("Pad").toString());
    return Init();
}
