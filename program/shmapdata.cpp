#include "shmapdata.h"
#include "zqfilewriter.h"
#include "zqsystemerror.h"

#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

QString num(double v)
{
    return QString::number(v, 'g', 6);
}

QString pair(double a, double b)
{
    return num(a) + QLatin1Char(';') + num(b);
}

double readNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0
        || t.compare(QLatin1String("-nan"), Qt::CaseInsensitive) == 0)
        return std::nan("");
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return ok ? v : 0;
}

// Two numbers "a;b"; false leaves the targets as they were.
bool readPair(const QXmlStreamAttributes &attrs, const QString &name, double &a, double &b)
{
    const QString text = attrs.value(name).toString();
    const QStringList parts = text.split(QLatin1Char(';'));
    if (text.isEmpty() || parts.size() != 2)
        return false;
    a = readNumber(parts[0]);
    b = readNumber(parts[1]);
    return true;
}

void readOne(const QXmlStreamAttributes &attrs, const QString &name, double &v)
{
    const QString text = attrs.value(name).toString();
    if (!text.isEmpty())
        v = readNumber(text);
}

} // namespace

double SHMapData::dx() const
{
    return countX() < 2 ? 0 : (X1 - X0) / (countX() - 1);
}

double SHMapData::dy() const
{
    return countY() < 2 ? 0 : (Y1 - Y0) / (countY() - 1);
}

bool SHMapData::hasArea() const
{
    return countX() >= 2 && countY() >= 2 && dx() != 0 && dy() != 0 && std::isfinite(dx())
        && std::isfinite(dy());
}

int SHMapData::countUnmeasured() const
{
    int n = 0;
    for (const QVector<double> &column : data)
        for (double v : column)
            n += std::isnan(v) ? 1 : 0;
    return n;
}

bool SHMapData::isValid() const
{
    return !data.isEmpty() && X0 != X1 && Y0 != Y1 && interpX > 0 && interpY > 0;
}

bool SHMapData::saveToFileXML(const QString &fileName, QString *error) const
{
    if (!isValid()) {
        if (error)
            *error = QStringLiteral("The height map has no grid to save.");
        return false;
    }
    QStringList heights;
    heights.reserve(countX() * countY());
    for (const QVector<double> &column : data)
        for (double v : column)
            heights << num(v);

    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.setCodec("Windows-1251");
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("ZqHeightMap"));
    xml.writeAttribute(QStringLiteral("interpXY"), pair(interpX, interpY));
    xml.writeAttribute(QStringLiteral("XY0"), pair(X0, Y0));
    xml.writeAttribute(QStringLiteral("XY1"), pair(X1, Y1));
    xml.writeAttribute(QStringLiteral("Zshow"), num(Zshow));
    xml.writeAttribute(QStringLiteral("Zoffset"), num(Zoffset));
    xml.writeAttribute(QStringLiteral("size"), QStringLiteral("%1;%2").arg(countX()).arg(countY()));
    xml.writeAttribute(QStringLiteral("data"), heights.join(QLatin1Char(';')));
    xml.writeEndElement();
    xml.writeEndDocument();
    QString why;
    if (!ZqFileWriter::save(fileName, document, &why)) {
        if (error)
            *error = QStringLiteral("Cannot write the height map %1: %2").arg(fileName, why);
        return false;
    }
    return true;
}

bool SHMapData::loadFromFileXML(const QString &fileName, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open the height map %1: %2").arg(fileName, ZqSystemError::of(file.errorString()));
        return false;
    }
    SHMapData r;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("ZqHeightMap"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        readPair(a, QStringLiteral("interpXY"), r.interpX, r.interpY);
        readPair(a, QStringLiteral("XY0"), r.X0, r.Y0);
        readPair(a, QStringLiteral("XY1"), r.X1, r.Y1);
        readOne(a, QStringLiteral("Zshow"), r.Zshow);
        readOne(a, QStringLiteral("Zoffset"), r.Zoffset);
        int nx = 0, ny = 0;
        const QStringList size = a.value(QStringLiteral("size")).toString().split(QLatin1Char(';'));
        if (size.size() == 2) {
            nx = size[0].toInt();
            ny = size[1].toInt();
        }
        const QString text = a.value(QStringLiteral("data")).toString();
        const QStringList parts = text.split(QLatin1Char(';'));
        if (!text.isEmpty() && nx > 0 && ny > 0 && parts.size() == nx * ny) {
            r.data = QVector<QVector<double>>(nx, QVector<double>(ny));
            for (int k = 0; k < parts.size(); ++k)
                r.data[k / ny][k % ny] = readNumber(parts[k]);
        }
    }
    if (!r.isValid()) {
        if (error)
            *error = QStringLiteral("The height map %1 holds no usable grid.").arg(fileName);
        return false;
    }
    *this = r;
    return true;
}
