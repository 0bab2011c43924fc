/*
 * Saves a height map as one XML element whose attributes hold all its values, and loads it back.
 * On loading, readFile() walks the whole document, readMap() checks the attributes one after
 * another, and readNumbers() and readGrid() hand each number to numberProblem(). These helpers
 * return a text that is empty on success, and the first problem found is the one reported. Saving
 * and loading share isValid() as their test and must agree on the ";" separator and on the order
 * of the heights, column by column.
 */
#include "shmapdata.h"
#include "zqdamagedfile.h"
#include "zqfilewriter.h"
#include "zqsystemerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SHMapData", text);
}

// Every digit the value needs: what is read back is what was set.
QString num(double v)
{
    // A NaN height is written as "nan", which numberProblem() accepts again for heights.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString pair(double a, double b)
{
    return num(a) + QLatin1Char(';') + num(b);
}

const QString mapElement = QStringLiteral("ZqHeightMap");

// A step must be above 0; a height may be nan, a point not yet measured.
enum class Number { Finite, Step, Height };

// Why `text` is not a number of its kind, in the C locale; empty when it
// is one, then in *v.
QString numberProblem(const QString &text, Number kind, double *v)
{
    const QString t = text.trimmed();
    // Has to come before the finite test below, which would refuse a NaN. For the other kinds
    // "nan" stays an error.
    if (kind == Number::Height
        && (t.compare(QLatin1String("nan"), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String("-nan"), Qt::CaseInsensitive) == 0)) {
        *v = std::nan("");
        return QString();
    }
    bool ok = false;
    *v = t.toDouble(&ok);
    if (!ok)
        return tr("\"%1\" is not a number").arg(text);
    if (!std::isfinite(*v))
        return tr("\"%1\" is not a finite number").arg(text);
    if (kind == Number::Step && !(*v > 0))
        return tr("\"%1\" is not above 0").arg(text);
    return QString();
}

// An attribute of one number, or two separated by ";". Absent or empty, it
// keeps the targets; so does any problem, which names the attribute and
// the value.
QString readNumbers(const QXmlStreamAttributes &attrs, const QString &name, Number kind, double *first,
                    double *second = nullptr)
{
    const QString text = attrs.value(name).toString();
    if (text.isEmpty())
        return QString();
    const QStringList parts = text.split(QLatin1Char(';'));
    // The caller's second target decides how many parts are needed: with one given "5;5" passes
    // and "5" is refused, without it the other way round.
    if (parts.size() != (second ? 2 : 1))
        return second ? tr("the attribute %1 \"%2\" is not two numbers separated by \";\"").arg(name, text)
                      : tr("the attribute %1 \"%2\" is not one number").arg(name, text);
    // Both parts are parsed here before a target is written, so "10;x" leaves the first target
    // unchanged too.
    double v[2] = {0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        const QString why = numberProblem(parts.at(i), kind, &v[i]);
        if (!why.isEmpty())
            return tr("the attribute %1: %2").arg(name, why);
    }
    *first = v[0];
    if (second)
        *second = v[1];
    return QString();
}

// The grid: "size" nx;ny, then "data" with nx * ny heights, column by column.
QString readGrid(const QXmlStreamAttributes &attrs, SHMapData *r)
{
    const QString data = attrs.value(QStringLiteral("data")).toString();
    // Missing heights are no problem at this point; readMap() reports them, because an empty grid
    // fails isValid().
    if (data.isEmpty())
        return QString();
    const QString size = attrs.value(QStringLiteral("size")).toString();
    const QStringList counts = size.split(QLatin1Char(';'));
    bool okX = false;
    bool okY = false;
    // value() yields an empty string for a missing part, which toInt() refuses, so a size without
    // ";" ends in the error below.
    const int nx = counts.value(0).toInt(&okX);
    const int ny = counts.value(1).toInt(&okY);
    if (counts.size() != 2 || !okX || !okY || nx < 1 || ny < 1)
        return tr("the attribute size \"%1\" is not two whole numbers from 1 separated by \";\"").arg(size);
    const QStringList parts = data.split(QLatin1Char(';'));
    // The product is taken in 64 bits because two large counts, such as 70000 and 70000, overflow
    // an int. The comparison also comes before the grid is allocated, so a huge size with little
    // data costs no memory for the grid.
    if (parts.size() != qint64(nx) * ny)
        return tr("the attribute data holds %1 heights where size \"%2\" needs %3")
            .arg(parts.size())
            .arg(size)
            .arg(qint64(nx) * ny);
    QVector<QVector<double>> grid(nx, QVector<double>(ny));
    for (int k = 0; k < parts.size(); ++k) {
        // ny heights make up one column: with size "2;3" the height at k = 4 goes to column 1, row
        // 1.
        const QString why = numberProblem(parts.at(k), Number::Height, &grid[k / ny][k % ny]);
        if (!why.isEmpty())
            return tr("the point (%1, %2) of data: %3").arg(k / ny).arg(k % ny).arg(why);
    }
    r->data = grid;
    return QString();
}

// One map element, every attribute checked; the first problem, else empty.
QString readMap(const QXmlStreamAttributes &a, SHMapData *r)
{
    // Once one read reports a problem, the later ones are skipped. An absent attribute keeps the
    // default of the record, such as 5 for both steps.
    QString why = readNumbers(a, QStringLiteral("interpXY"), Number::Step, &r->interpX, &r->interpY);
    if (why.isEmpty())
        why = readNumbers(a, QStringLiteral("XY0"), Number::Finite, &r->X0, &r->Y0);
    if (why.isEmpty())
        why = readNumbers(a, QStringLiteral("XY1"), Number::Finite, &r->X1, &r->Y1);
    if (why.isEmpty())
        why = readNumbers(a, QStringLiteral("Zshow"), Number::Finite, &r->Zshow);
    if (why.isEmpty())
        why = readNumbers(a, QStringLiteral("Zoffset"), Number::Finite, &r->Zoffset);
    if (why.isEmpty())
        why = readGrid(a, r);
    // Values that are fine one by one can still make no map. The steps are above 0 by now, so only
    // missing heights or coinciding corners are left as causes, and the two messages below cover
    // them.
    if (!why.isEmpty() || r->isValid())
        return why;
    if (r->data.isEmpty())
        return tr("no heights (the attributes size and data)");
    return tr("the corners XY0 \"%1\" and XY1 \"%2\" span no area")
        .arg(a.value(QStringLiteral("XY0")).toString(), a.value(QStringLiteral("XY1")).toString());
}

// The whole file, before anything of it is used: well-formed, one map,
// every value of its kind.
ZqFileProblem readFile(QIODevice *file, SHMapData *r)
{
    QXmlStreamReader xml(file);
    ZqFileProblem found;
    int mapLine = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != mapElement)
            continue;
        const int line = int(xml.lineNumber());
        // mapLine also serves as the mark that a map was seen, as line numbers start at 1. Reading
        // goes on after the first map, so that a second one or broken XML behind it is noticed.
        if (mapLine > 0) {
            if (!found.isDamaged())
                found = {line, tr("a second height map (the first at line %1)").arg(mapLine)};
            continue;
        }
        mapLine = line;
        const QString why = readMap(xml.attributes(), r);
        if (!why.isEmpty())
            found = {line, why};
    }
    // Tested before the missing map, so that a file broken ahead of its map is reported as
    // malformed and not as one without a map.
    if (xml.hasError() && !found.isDamaged())
        found = {int(xml.lineNumber()), xml.errorString()};
    if (mapLine == 0 && !found.isDamaged())
        found = {0, tr("no %1 element").arg(mapElement)};
    return found;
}

} // namespace

double SHMapData::dx() const
{
    // n points have n - 1 gaps: 5 points from 0 to 100 lie 25 apart. A single point gives 0
    // instead of a division by zero, and the spacing is negative when X1 is below X0.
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
    // Weaker than hasArea(): a grid of a single row or column passes here and can be saved and
    // loaded.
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
    // This nesting writes column after column, the order in which readGrid() splits the list
    // again.
    for (const QVector<double> &column : data)
        for (double v : column)
            heights << num(v);

    QByteArray document;
    QXmlStreamWriter xml(&document);
    // Must come before writeStartDocument(), which names the codec in the XML declaration.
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
            *error = tr("Cannot open the height map %1: %2.")
                         .arg(QDir::toNativeSeparators(fileName), ZqSystemError::of(file.errorString()));
        return false;
    }
    // Filled apart from this object and starting from the defaults, so an attribute the file
    // leaves out takes its default, not the value held before. A failed load leaves this object as
    // it was.
    SHMapData r;
    const ZqFileProblem problem = readFile(&file, &r);
    if (problem.isDamaged()) {
        if (error)
            *error = ZqDamagedFile::describe(fileName, problem);
        return false;
    }
    *this = r;
    return true;
}
