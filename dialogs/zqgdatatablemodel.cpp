#include "zqgdatatablemodel.h"

#include <algorithm>

const QString ZqGDataTableModel::gcodeKey = QStringLiteral("GCode");
const QColor ZqGDataTableModel::activeColor = QColor(250, 100, 100);
const QColor ZqGDataTableModel::programmedColor = QColor(250, 250, 50);

ZqGDataTableModel::ZqGDataTableModel(const ZqGTable &source, const QString &defaults, QObject *parent)
    : ZqDataTableModel(&codeData, parent), table(source), defaultHeaders(defaults)
{
    table.onChange(this, [this](int key) { update(key); });
    update(-1);
}

Qt::ItemFlags ZqGDataTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = ZqDataTableModel::flags(index);
    const QString key = headerKey(index.column());
    if (isCell(index) && (key == gcodeKey || key == indexKey))
        f &= ~(Qt::ItemIsSelectable | Qt::ItemIsEditable);
    return f;
}

// The state stores the field and tells the change; the row follows then.
// A value the interpreter could not take is refused here, where it is
// typed, and the cell keeps its value.
bool ZqGDataTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isCell(index))
        return false;
    if (role != Qt::EditRole)
        return true;
    const QString column = headerKey(index.column());
    // Checked as typed, so the reason shows what the operator typed.
    const QString why = table.entryProblem(column, value.toString().replace(QLatin1Char(','), QLatin1Char('.')));
    if (!why.isEmpty()) {
        const QString record = codeData.getValue(keyAt(index.row()), gcodeKey).toString();
        emit refusedEntry(tr("%1, %2: %3").arg(record, column, why));
        return false;
    }
    return table.setField(keyAt(index.row()), column, editedValue(value));
}

// Only the header list goes to the state, never the whole table back: a
// record another thread wrote since the last copy stays.
void ZqGDataTableModel::setHeaders(const QString &text)
{
    ZqDataTableModel::setHeaders(text.isEmpty() ? defaultHeaders : text);
    table.setShowHeaders(getHeaders());
    update(-1);
}

int ZqGDataTableModel::rowOf(int key) const
{
    return int(std::lower_bound(rowKeys.cbegin(), rowKeys.cend(), key) - rowKeys.cbegin());
}

int ZqGDataTableModel::numberAt(int row) const
{
    return codeData.getValue(keyAt(row), indexKey, -1).toInt();
}

void ZqGDataTableModel::setSelectList(const QList<int> &list)
{
    QList<int> rows;
    for (int key : selectList + list)
        if (codeData.contains(key))
            rows << rowOf(key);
    selectList = list;
    for (int row : qAsConst(rows))
        updateElement(row);
}

// Rows that came or went are announced as such, so a view keeps its
// current cell and selection on the rows that stay. A copy of the stamp
// already shown holds the same rows: the current tool or a word changed.
void ZqGDataTableModel::update(int key)
{
    const ZqData fresh = table.data();
    if (fresh.stamp() != codeData.stamp()) {
        removeGone(fresh.keys());
        insertNew(fresh);
    }
    codeData = fresh;
    if (key < 0)
        allChanged();
    else if (codeData.contains(key))
        updateElement(rowOf(key));
}

void ZqGDataTableModel::removeGone(const QList<int> &fresh)
{
    const QList<int> old = codeData.keys();
    for (int pos = old.size() - 1; pos >= 0; --pos) {
        if (std::binary_search(fresh.cbegin(), fresh.cend(), old[pos]))
            continue;
        int first = pos;
        while (first > 0 && !std::binary_search(fresh.cbegin(), fresh.cend(), old[first - 1]))
            --first;
        beginRemoveRows(QModelIndex(), first, pos);
        for (int i = first; i <= pos; ++i)
            codeData.takeData(old[i]);
        rowKeys = codeData.keys();
        endRemoveRows();
        pos = first;
    }
}

void ZqGDataTableModel::insertNew(const ZqData &fresh)
{
    const QList<int> keys = fresh.keys();
    for (int pos = 0; pos < keys.size(); ++pos) {
        if (codeData.contains(keys[pos]))
            continue;
        int last = pos;
        while (last + 1 < keys.size() && !codeData.contains(keys[last + 1]))
            ++last;
        beginInsertRows(QModelIndex(), pos, last);
        for (int i = pos; i <= last; ++i)
            codeData.setData(keys[i], fresh.getData(keys[i]));
        rowKeys = codeData.keys();
        endInsertRows();
        pos = last;
    }
}
