/*
 * Turns the modal state into text in two forms: one string for reading, and lists of G-code lines
 * that setContextList() can run again through loadStr(). The first rounds its numbers with g6(),
 * the second writes them with ZqTextForm::gcodeNumber(). The help texts at the end are fixed and
 * do not depend on the state.
 */
#include "zqgcode.h"
#include "zqgcode_p.h"
#include "zqtextform.h"

using namespace zqgcode;

QString ZqGCode::getActivGCodeString() const
{
    const ZqGCodeState &s = m_state;
    QString text;
    // The coordinate system is left out while G53 or G28 is set.
    if (!s.GCode[53] && !s.GCode[28])
        text += getSCGStr(s.activSC) + QLatin1Char(' ');
    // The index is the G number itself. A code with a decimal has no place in this range, so G61.1
    // is a flag of its own, looked at only when 61 is set.
    for (int n = 0; n < 1000; ++n) {
        if (!s.GCode[n])
            continue;
        if (n == 61)
            text += s.GCode[ZqGCodeState::flagG61_1] ? QStringLiteral("G61.1 ") : QStringLiteral("G61 ");
        else if (n == 7)
            text += s.typeCode == 1 ? QStringLiteral("G7 ") : QString();
        else if (n == 64)
            text += QStringLiteral("G64(P%1Q%2) ").arg(g6(s.smoothG64P), g6(s.smoothG64Q));
        else if (n != 8)
            text += QStringLiteral("G%1 ").arg(n);
    }
    const ZqGPoint &k = s.scaleG51;
    if (k.x != 1 || k.y != 1 || k.z != 1)
        text += QStringLiteral("\nG51(X%1 Y%2 Z%3)").arg(g6(k.x), g6(k.y), g6(k.z));
    const ZqGPoint &o = s.offsetG52;
    // Goes by the active flag and not by the values, so an active offset of zero is still shown.
    if (s.activOffsetG52)
        text += QStringLiteral("\nG52(X%1 Y%2 Z%3)").arg(g6(o.x), g6(o.y), g6(o.z));
    text += s.overrideFeed >= 0 ? QStringLiteral("\nFov") : QStringLiteral("\nF");
    text += g6(getFeed());
    // T shows the programmed word and the brackets the tool in use: with T5 and curTool at 7 this
    // reads T5(7).
    text += QStringLiteral(" S%1 T%2(%3) D%4 H%5")
                .arg(g6(getValue('S')), g6(getValue('T')), QString::number(curToolNumber()),
                     g6(getValue('D')), g6(getValue('H')));
    return text;
}

// G-code read back by the interpreter: fixed notation, never an exponent.
QStringList ZqGCode::getContextGCodeList() const
{
    const ZqGCodeState &s = m_state;
    QStringList list;
    for (int n = 0; n < 1000; ++n) {
        // G52 and G92 are skipped and their offset is not written anywhere in the list, so running
        // it again does not bring that offset back. The G51 scale does follow, with its values,
        // after the loop.
        if (!s.GCode[n] || n == 16 || n == 52 || n == 92)
            continue;
        if (n == 61)
            list << (s.GCode[ZqGCodeState::flagG61_1] ? QStringLiteral("G61.1 ") : QStringLiteral("G61 "));
        else if (n == 64)
            list << QStringLiteral("G64 P%1 Q%2").arg(ZqTextForm::gcodeNumber(s.smoothG64P), ZqTextForm::gcodeNumber(s.smoothG64Q));
        else
            list << QStringLiteral("G%1 ").arg(n);
    }
    const ZqGPoint &k = s.scaleG51;
    // A scale of 1 on X, Y and Z adds no line, so running the list does not reset a scale set
    // before.
    if (k.x != 1 || k.y != 1 || k.z != 1)
        list << QStringLiteral("G51 X%1 Y%2 Z%3").arg(ZqTextForm::gcodeNumber(k.x), ZqTextForm::gcodeNumber(k.y), ZqTextForm::gcodeNumber(k.z));
    return list;
}

// An empty filter gives all five words. The order is that of the loop, not of the filter: "HT"
// gives T before H.
QStringList ZqGCode::getContextGValueList(const QString &filter) const
{
    QStringList list;
    for (const char letter : {'F', 'S', 'T', 'D', 'H'}) {
        if (filter.isEmpty() || filter.contains(QLatin1Char(letter)))
            list << QLatin1Char(letter) + ZqTextForm::gcodeNumber(getValue(letter));
    }
    return list;
}

void ZqGCode::setContextList(const QStringList &list)
{
    // Run in list order, as each line acts on the modal state the earlier ones left.
    for (const QString &line : list)
        loadStr(line);
}

QString ZqGCode::getSupportGCode()
{
    return QStringLiteral(
        "<b>GCode:</font></b><ol><li>P(offset tool)</li><li>G0,G1</li><li>G2,G3 (I,J,K,R) </li>"
        "<li>G4 (P1000 X1.0) </li><li>G7,G8 (Diametr/Radius X (turn only))</li><li>G17,G18,G19</li>"
        "<li>G28 </li><li>G40 G41 G42</li><li>G43 G44 G49</li><li>G51,G50(XYZ scale)</li>"
        "<li>G52(XYZ set offset all SC)</li><li>G53(no modal)</li><li>G54-G59</li>"
        "<li>G61,G61.1,G64(P,Q)</li><li>G68,G69(X,Y,R)</li><li>G80,G81,G83(Z,R,Q)</li>"
        "<li>G90,G91</li><li>G92(set cur pos to G52)</li><li>G92.1(off & clear G92)"
        "<li>G92.2(off G92)<li>G92.3(restore G92)<li>G93,G94,G95</li><li>G98,G99</li>"
        "<li>G111(backlash),G112(pre backlash)</li></ol>");
}

// The names are the columns that scNumbers(), getRotPointSC() and calcRotSC() read; a column
// renamed there must be renamed here.
QString ZqGCode::getSupportSCData()
{
    return QStringLiteral(
        "<b>SC Data:</font></b><ol><li> X,Y,Z,A,B,C (offset of G53)</li>"
        "<li> Rot (rot SC in plane XY) </li><li> Xrot0,Yrot0 (base point rot) </li>"
        "<li> Xrot1,Yrot1 (check point rot) </li></ol>");
}

// The names are those read by toolOffsetOf(), getHToolOfst() and getDToolOfst(), where the w
// columns are added to the base ones.
QString ZqGCode::getSupportToolData()
{
    return QStringLiteral(
        "<b>Tool Data:</font></b><ol><li> Xo,Yo,Zo (tool offset)</li>"
        "<li> Xw,Yw,Zw (add tool offset) </li><li> H,Hw (tool height) </li>"
        "<li> D,Dw (tool diametr) </li></ol>");
}
