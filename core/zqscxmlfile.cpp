/*
 * Turns the work systems of a ZqGCode into XML and back. Writing asks it for each system's offset
 * and two reference points and builds the whole document in memory. Reading collects the elements
 * in a list and hands them to the ZqGCode in document order, after the parser has reached the end
 * without an error.
 */
#include "zqscxmlfile.h"

#include "zqdamagedfile.h"
#include "zqgcode.h"
#include "zqlogcore.h"

#include <QVector>

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString rootName = QStringLiteral("Veskar-SC");
const QString scName = QStringLiteral("SC");

QString pointText(const ZqGPoint &p)
{
    // The order must match the letters of "XYZABC" below, which label the numbers by position.
    const double values[] = {p.x, p.y, p.z, p.a, p.b, p.c};
    QString text;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QLatin1Char("XYZABC"[i]) + QStringLiteral(" ")
                + QString::number(values[i], 'g', QLocale::FloatingPointShortest);
    }
    return text;
}

struct System
{
    int index = 0;
    ZqGPoint offset, ref0, ref1;
};

// An attribute of fewer numbers than a point takes keeps what the point had
// from the attribute before it.
System readSystem(const QXmlStreamAttributes &a)
{
    qCDebug(lcCore) << "loadSC";
    System s;
    s.index = a.value(QLatin1String("i")).toInt();
    ZqGPoint point;
    point.fromString(a.value(QLatin1String("GPoint")).toString());
    s.offset = point;
    point.fromString(a.value(QLatin1String("refPoint0")).toString());
    s.ref0 = point;
    point.fromString(a.value(QLatin1String("refPoint1")).toString());
    s.ref1 = point;
    return s;
}

} // namespace

QByteArray ZqSCXmlFile::write(const ZqGCode &gcode)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    // Set before the document starts, because the XML declaration names the codec in force at that
    // moment.
    xml.setCodec("Windows-1251");
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(rootName);
    for (int i = 0; i < systemCount; ++i) {
        // An empty element takes the attributes that follow and is closed by the writer itself, so
        // the one writeEndElement() further down closes the root.
        xml.writeEmptyElement(scName);
        xml.writeAttribute(QStringLiteral("i"), QString::number(i));
        xml.writeAttribute(QStringLiteral("GPoint"), pointText(gcode.getOffsetSC(i)));
        xml.writeAttribute(QStringLiteral("refPoint0"), pointText(gcode.getRotPointSC(i, 0)));
        xml.writeAttribute(QStringLiteral("refPoint1"), pointText(gcode.getRotPointSC(i, 1)));
    }
    xml.writeEmptyElement(QStringLiteral("author"));
    xml.writeAttribute(QStringLiteral("Name"), QStringLiteral("Veskar"));
    xml.writeAttribute(QStringLiteral("e-mail"), QString());
    xml.writeAttribute(QStringLiteral("phone"), QString());
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

int ZqSCXmlFile::read(QIODevice *device, ZqGCode &gcode, ZqFileProblem *problem)
{
    QXmlStreamReader xml(device);
    QVector<System> systems;
    while (!xml.atEnd()) {
        // Start elements at any depth are looked at here, so the root name is also found inside
        // another element.
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != rootName)
            continue;
        while (xml.readNextStartElement()) {
            qCDebug(lcCore) << "findElement" << xml.name() << xml.tokenType();
            if (xml.name() == scName)
                systems.append(readSystem(xml.attributes()));
            // Moves past the end tag of the element. Without it the next readNextStartElement()
            // would meet that end tag, return false and end the loop after the first child.
            xml.skipCurrentElement();
        }
    }
    // Work offsets from half a file would move the tool somewhere nobody set.
    if (xml.hasError()) {
        if (problem)
            *problem = ZqFileProblem{int(xml.lineNumber()), xml.errorString()};
        return -1;
    }
    for (const System &s : qAsConst(systems)) {
        gcode.setOffsetSC(s.index, s.offset);
        gcode.setRotPointSC(s.index, 0, s.ref0);
        gcode.setRotPointSC(s.index, 1, s.ref1);
    }
    // Counts elements, not distinct systems. A well-formed document without the root name gives 0,
    // not -1.
    return systems.size();
}
