#include "zqgcode.h"
#include "zqgcode_p.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

using namespace zqgcode;

namespace {

// An unreadable or non-finite number reads as 0.
double attributeNumber(const QStringRef &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

} // namespace

void ZqGCode::writeXMLData(QXmlStreamWriter &xml) const
{
    const ZqGCodeState &s = m_state;
    xml.writeAttribute(QStringLiteral("ofstBackLongDrill"), g6(s.ofstBackLongDrill));
    xml.writeAttribute(QStringLiteral("strRunProgram"), s.strRunProgram);
    xml.writeAttribute(QStringLiteral("strInit"), s.strInit);
    xml.writeAttribute(QStringLiteral("curTool"), QString::number(curToolNumber()));
    xml.writeAttribute(QStringLiteral("typeCode"), QString::number(s.typeCode));
    xml.writeAttribute(QStringLiteral("maxErrorIJK"), g6(s.maxErrorIJK));
}

// The init text runs last, under the dialect just read.
void ZqGCode::readXMLData(QXmlStreamReader &xml)
{
    ZqGCodeState &s = m_state;
    const QXmlStreamAttributes a = xml.attributes();
    const double back = attributeNumber(a.value(QLatin1String("ofstBackLongDrill")));
    if (back >= 0)
        s.ofstBackLongDrill = back;
    s.strRunProgram = a.value(QLatin1String("strRunProgram")).toString();
    s.typeCode = a.value(QLatin1String("typeCode")).toInt();
    const QStringRef tool = a.value(QLatin1String("curTool"));
    if (!tool.isEmpty()) {
        s.curTool = tool.toInt();
        tellTool(s.curTool);
    }
    const QStringRef maxError = a.value(QLatin1String("maxErrorIJK"));
    if (!maxError.isEmpty())
        s.maxErrorIJK = attributeNumber(maxError);
    s.strInit = a.value(QLatin1String("strInit")).toString();
    loadStr(s.strInit);
}
