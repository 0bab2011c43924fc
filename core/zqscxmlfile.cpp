#include "zqscxmlfile.h"

#include "zqgcode.h"
#include "zqlogcore.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString rootName = QStringLiteral("Veskar-SC");
const QString scName = QStringLiteral("SC");

QString pointText(const ZqGPoint &p)
{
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

// An attribute of fewer numbers than a point takes keeps what the point had
// from the attribute before it.
void readSystem(const QXmlStreamAttributes &a, ZqGCode &gcode)
{
    qCDebug(lcCore) << "loadSC";
    const int i = a.value(QLatin1String("i")).toInt();
    ZqGPoint point;
    point.fromString(a.value(QLatin1String("GPoint")).toString());
    gcode.setOffsetSC(i, point);
    point.fromString(a.value(QLatin1String("refPoint0")).toString());
    gcode.setRotPointSC(i, 0, point);
    point.fromString(a.value(QLatin1String("refPoint1")).toString());
    gcode.setRotPointSC(i, 1, point);
}

} // namespace

QByteArray ZqSCXmlFile::write(const ZqGCode &gcode)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setCodec("Windows-1251");
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(rootName);
    for (int i = 0; i < systemCount; ++i) {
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

int ZqSCXmlFile::read(QIODevice *device, ZqGCode &gcode)
{
    QXmlStreamReader xml(device);
    int count = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != rootName)
            continue;
        while (xml.readNextStartElement()) {
            qCDebug(lcCore) << "findElement" << xml.name() << xml.tokenType();
            if (xml.name() == scName) {
                readSystem(xml.attributes(), gcode);
                ++count;
            }
            xml.skipCurrentElement();
        }
    }
    return count;
}
