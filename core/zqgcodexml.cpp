/*
 * Saves, checks and restores the interpreter's settings as XML attributes. One table gives each
 * attribute its name, kind, range, setter and getter, and the write, check and read methods all go
 * through it, so a new setting needs only a new row. Reading ends by loading the init text, which
 * has no setter in the table and therefore needs the step after it.
 */
#include "zqgcode.h"
#include "zqgcode_p.h"

#include "zqtextform.h"
#include "zqxmltable.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cfloat>
#include <climits>

using namespace zqgcode;

// The interpreter's settings in the machine file. The init text is taken
// last, outside the rows: it runs under the dialect just read.
struct ZqGCode::XmlRows
{
    using Text = std::optional<QString>;
    static QString exact(double v) { return ZqTextForm::exact(v, 'g', 6); }

    // The two numbers after the kind are the bounds of a numeric value: typeCode takes 0 to 2,
    // curTool starts at -1. The null setter of strInit leaves that text to readXMLData.
    static constexpr ZqXmlAttr<ZqGCode> attrs[] = {
        {"ofstBackLongDrill", ZqXmlValue::Kind::Real, 0, DBL_MAX,
         [](ZqGCode &g, const ZqXmlTaken &v) { g.m_state.ofstBackLongDrill = v.number(); },
         [](const ZqGCode &g) -> Text { return exact(g.m_state.ofstBackLongDrill); }, true},
        {"strRunProgram", ZqXmlValue::Kind::Text, 0, 0,
         [](ZqGCode &g, const ZqXmlTaken &v) { g.m_state.strRunProgram = v.text; },
         [](const ZqGCode &g) -> Text { return g.m_state.strRunProgram; }, true},
        {"strInit", ZqXmlValue::Kind::Text, 0, 0, nullptr, [](const ZqGCode &g) -> Text { return g.m_state.strInit; }},
        {"curTool", ZqXmlValue::Kind::Whole, -1, INT_MAX,
         [](ZqGCode &g, const ZqXmlTaken &v) {
             g.m_state.curTool = v.whole();
             // The state already holds the new number when tellTool is called.
             g.tellTool(g.m_state.curTool);
         },
         [](const ZqGCode &g) -> Text { return QString::number(g.curToolNumber()); }},
        {"typeCode", ZqXmlValue::Kind::Whole, 0, 2,
         [](ZqGCode &g, const ZqXmlTaken &v) { g.m_state.typeCode = v.whole(); },
         [](const ZqGCode &g) -> Text { return QString::number(g.m_state.typeCode); }, true},
        {"maxErrorIJK", ZqXmlValue::Kind::Real, 0, DBL_MAX,
         [](ZqGCode &g, const ZqXmlTaken &v) { g.m_state.maxErrorIJK = v.number(); },
         [](const ZqGCode &g) -> Text { return exact(g.m_state.maxErrorIJK); }},
    };
};

void ZqGCode::writeXMLData(QXmlStreamWriter &xml) const
{
    ZqXmlTable::write(xml, XmlRows::attrs, *this);
}

bool ZqGCode::checkXMLData(QXmlStreamReader &xml)
{
    return ZqXmlTable::check(xml, XmlRows::attrs);
}

void ZqGCode::readXMLData(QXmlStreamReader &xml)
{
    // When the table cannot be read, the init text is neither stored nor run.
    if (!ZqXmlTable::read(xml, XmlRows::attrs, *this))
        return;
    // The reader must still stand on the element's start tag here, as attributes() belongs to that
    // token.
    m_state.strInit = xml.attributes().value(QLatin1String("strInit")).toString();
    loadStr(m_state.strInit);
}
