/*
 * Keeps table rows in a plain list, addressed by position alone. ZqTableFile does the parsing, the
 * writing and the collecting of headers.
 */
#include "zqdatalist.h"
#include "zqtablefile.h"

QVariant ZqDataList::getValueAt(int pos, const QString &name, const QVariant &defValue) const
{
    if (pos < 0 || pos >= rows.size())
        return defValue;
    return rows.at(pos).value(name, defValue);
}

QStringList ZqDataList::getHeaders() const
{
    return ZqTableFile::headers(showHeaders, rows);
}

bool ZqDataList::readFromFile(const QString &fileName, const QString &separator, ZqFileProblem *problem)
{
    QVector<ZqTableFile::Line> lines;
    if (!ZqTableFile::read(fileName, separator, &lines, problem))
        return false;
    rows.clear();
    // Lines are kept whether or not they fit the header, unlike in ZqData, so positions follow the
    // lines delivered by the reader.
    for (const ZqTableFile::Line &line : qAsConst(lines))
        rows.append(line.row);
    return true;
}

bool ZqDataList::writeToFile(const QString &fileName, const QString &separator, QString *error) const
{
    return ZqTableFile::write(fileName, separator, getHeaders(), rows, error);
}
