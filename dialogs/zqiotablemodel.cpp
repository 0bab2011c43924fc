/*
 * Gives the I/O tables their header texts, a cell check, the redraw of one row and the shared
 * state icons; the subclasses supply the counts and titles that these helpers read through virtual
 * calls.
 */
#include "zqiotablemodel.h"

QVariant ZqIOTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section > 0 ? QString::number(section) : QString();
    const QStringList titles = columnTitles();
    return section >= 0 && section < titles.size() ? titles.at(section) : QVariant();
}

bool ZqIOTableModel::isCell(const QModelIndex &index) const
{
    return index.isValid() && index.row() < rowCount() && index.column() < columnCount();
}

void ZqIOTableModel::refreshRow(int n)
{
    if (n >= 0 && n < rowCount())
        emit dataChanged(index(n, 0), index(n, columnCount() - 1));
}

QIcon ZqIOTableModel::stateIcon(bool on, bool marked)
{
    // Built on the first call. The first index is on, the second marked, so (true, false) gives
    // ion.png.
    static const QIcon icons[2][2] = {
        {QIcon(QStringLiteral(":/data/icons/ioff.png")), QIcon(QStringLiteral(":/data/icons/ioffX.png"))},
        {QIcon(QStringLiteral(":/data/icons/ion.png")), QIcon(QStringLiteral(":/data/icons/ionX.png"))},
    };
    return icons[on][marked];
}
