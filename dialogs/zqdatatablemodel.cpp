#include "zqdatatablemodel.h"

#include "zqdata.h"
#include "zqdatalist.h"
#include "zqnumbertext.h"
#include "zqtablefile.h"

#include <QColor>
#include <QFont>

const QString ZqDataTableModel::indexKey = QStringLiteral("index");
const QString ZqDataTableModel::allKey = QStringLiteral("all");

ZqDataTableModel::ZqDataTableModel(ZqData *data, QObject *parent)
    : QAbstractTableModel(parent), tableData(data)
{
    setDefaultHeaders({indexKey, allKey});
}

ZqDataTableModel::ZqDataTableModel(ZqDataList *list, QObject *parent)
    : QAbstractTableModel(parent), tableList(list)
{
    setDefaultHeaders({allKey});
}

void ZqDataTableModel::setDefaultHeaders(const QStringList &defaults)
{
    defHeaders = defaults;
    headers = defaults;
}

int ZqDataTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (tableData)
        return tableData->count();
    return tableList ? tableList->rows.size() : 0;
}

int ZqDataTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : headers.size();
}

bool ZqDataTableModel::isCell(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.row() >= 0 && index.column() >= 0;
}

int ZqDataTableModel::keyAt(int row) const
{
    return tableData ? tableData->getKeyAt(row) : -1;
}

QVariantMap ZqDataTableModel::record(int row) const
{
    if (tableData)
        return tableData->getData(keyAt(row));
    return tableList ? tableList->rows.value(row) : QVariantMap();
}

QVariant ZqDataTableModel::rawValue(int row, const QString &key) const
{
    const QVariant empty{QString()};
    if (tableData)
        return tableData->getValue(keyAt(row), key, empty);
    return tableList ? tableList->getValueAt(row, key, empty) : empty;
}

int ZqDataTableModel::decimalsOf(const QString &key) const
{
    return decimals.value(key, defDecimals);
}

// Every field without a column of its own, in name order: Diam:"6" H:"10".
QString ZqDataTableModel::allText(int row) const
{
    QStringList items;
    const QVariantMap fields = record(row);
    for (auto f = fields.cbegin(); f != fields.cend(); ++f)
        if (!headers.contains(f.key()))
            items << f.key() + QStringLiteral(":\"") + f.value().toString() + QLatin1Char('"');
    return items.join(QLatin1Char(' '));
}

QVariant ZqDataTableModel::data(const QModelIndex &index, int role) const
{
    if (!isCell(index))
        return QVariant();
    const QString key = headerKey(index.column());
    switch (role) {
    case Qt::DisplayRole: {
        if (key == allKey)
            return allText(index.row());
        const QVariant v = rawValue(index.row(), key);
        bool number = false;
        const double d = v.toDouble(&number);
        if (number && key != indexKey)
            return QString::number(d, 'f', decimalsOf(key));
        return v.toString();
    }
    case Qt::EditRole: {
        if (key == allKey)
            return QVariant();
        const QVariant v = rawValue(index.row(), key);
        if (!numKeys.contains(key))
            return v.toString();
        return decimalsOf(key) != 0 ? v.toDouble() : double(v.toInt());
    }
    case Qt::FontRole: {
        QFont font;
        font.setPointSizeF(font.pointSizeF() * scaleFont);
        bool number = false;
        data(index, Qt::EditRole).toDouble(&number);
        font.setWeight(number ? QFont::Bold : QFont::Normal);
        return font;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        if (rawValue(index.row(), key).toString().isEmpty() && index.column() < columnCount() - 1)
            return QColor(Qt::lightGray);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant ZqDataTableModel::editedValue(const QVariant &value)
{
    bool number = false;
    const double d = value.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&number);
    return number ? QVariant(d) : value;
}

bool ZqDataTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isCell(index))
        return false;
    if (role != Qt::EditRole)
        return true;
    const int row = index.row();
    const QString key = headerKey(index.column());
    const QString text = value.toString();
    QString problem = numKeys.contains(key) && !text.trimmed().isEmpty() ? ZqNumberText::problem(text) : QString();
    if (problem.isEmpty())
        problem = ZqTableFile::entryProblem(editedValue(value).toString(), QStringLiteral(";"));
    if (!problem.isEmpty()) {
        emit refusedEntry(tr("%1, row %2: %3").arg(key).arg(row + 1).arg(problem));
        return false;
    }
    QVariantMap fields = record(row);
    fields.insert(key, editedValue(value));
    if (tableData) {
        const int key = keyAt(row);
        if (key >= 0)
            tableData->setData(key, fields);
    } else if (tableList && row < tableList->rows.size()) {
        tableList->rows[row] = fields;
    }
    return true;
}

QVariant ZqDataTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical) {
        const QVariant index = record(section).value(indexKey);
        return index.isValid() ? index.toString() : QStringLiteral("?");
    }
    const QString key = headerKey(section);
    return key == indexKey || section >= headers.size() ? QVariant() : QVariant(key);
}

bool ZqDataTableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (!tableList || parent.isValid() || count < 1 || row < 0 || row > tableList->rows.size())
        return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i)
        tableList->rows.insert(row, QVariantMap());
    endInsertRows();
    return true;
}

bool ZqDataTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (!tableList || parent.isValid() || count < 1 || row < 0 || row + count > tableList->rows.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    tableList->rows.erase(tableList->rows.begin() + row, tableList->rows.begin() + row + count);
    endRemoveRows();
    return true;
}

Qt::ItemFlags ZqDataTableModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    if (!isCell(index))
        return base;
    const QString key = headerKey(index.column());
    return key == indexKey || key == allKey ? base : base | Qt::ItemIsEditable;
}

// The column count may change: the views start over.
void ZqDataTableModel::setHeaders(const QString &text)
{
    beginResetModel();
    if (text.isEmpty()) {
        headers = defHeaders;
    } else {
        const QString keys = text.simplified().remove(QLatin1Char(' '));
        headers = keys.split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    QStringList shown = headers;
    shown.removeOne(allKey);
    if (tableData)
        tableData->setShowHeaders(shown);
    else if (tableList)
        tableList->showHeaders = shown;
    endResetModel();
}

QStringList ZqDataTableModel::allKeys() const
{
    if (tableData)
        return tableData->getHeaders();
    return tableList ? tableList->getHeaders() : QStringList();
}

void ZqDataTableModel::changeLayout(const std::function<void()> &change)
{
    emit layoutAboutToBeChanged();
    change();
    emit layoutChanged();
}

void ZqDataTableModel::setScaleFont(double scale)
{
    if (scale > 0)
        changeLayout([this, scale] { scaleFont = scale; });
}

void ZqDataTableModel::setDefDecimals(int count)
{
    changeLayout([this, count] { defDecimals = count; });
}

void ZqDataTableModel::setDecimals(const QString &key, int count)
{
    changeLayout([this, &key, count] { decimals.insert(key, qMax(0, count)); });
}

void ZqDataTableModel::allChanged()
{
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
    if (rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

// The backing table was changed by its owner; rows may have come or gone,
// so the views start over.
void ZqDataTableModel::updateElement(int row)
{
    if (row < 0) {
        beginResetModel();
        endResetModel();
        return;
    }
    if (row < rowCount() && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1), {});
}
