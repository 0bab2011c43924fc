/*
 * Serves a height map to a Qt view and writes edited cells back to it. Sizes and edits go straight
 * to the map, while cell text is read from a snapshot. Rows run against the Y index, so indexOf
 * and setData convert through yIndex. A report from the map that it changed resets the whole
 * model.
 */
#include "zqheightmaptablemodel.h"

#include "zqheightmap.h"

#include <QLocale>

ZqHeightMapTableModel::ZqHeightMapTableModel(ZqHeightMap *m, QObject *parent)
    : QAbstractTableModel(parent), map(m)
{
    // A reset rather than dataChanged, because the row and column counts may differ afterwards.
    connect(map, &ZqHeightMap::changed, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int ZqHeightMapTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : map->countY();
}

int ZqHeightMapTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : map->countX();
}

int ZqHeightMapTableModel::yIndex(int row) const
{
    // The flip is its own inverse, so indexOf uses it too: with 5 rows, row 0 is Y 4 and Y 4 is
    // row 0.
    return map->countY() - 1 - row;
}

QModelIndex ZqHeightMapTableModel::indexOf(int ix, int iy) const
{
    return index(yIndex(iy), ix);
}

QVariant ZqHeightMapTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    // Copy under the lock, read after it, so painting never holds the map.
    const SHMapData d = map->snapshot();
    const int ix = index.column();
    // Flipped with the snapshot's own size, since the map may have been resized after the view
    // asked for this index.
    const int iy = d.countY() - 1 - index.row();
    if (ix >= d.countX() || iy < 0 || iy >= d.countY())
        return QVariant();
    return QString::asprintf("%g", d.data[ix][iy]);
}

bool ZqHeightMapTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    bool ok = false;
    // A decimal comma is accepted: "1,5" is stored as 1.5.
    double v = QLocale::c().toDouble(value.toString().replace(QLatin1Char(','), QLatin1Char('.')).trimmed(), &ok);
    // Empty or unreadable text stores a height of 0 instead of rejecting the edit.
    if (!ok)
        v = 0;
    map->setValue(index.column(), yIndex(index.row()), v);
    return true;
}

QVariant ZqHeightMapTableModel::headerData(int section, Qt::Orientation, int role) const
{
    return role == Qt::DisplayRole ? QVariant(QString::number(section)) : QVariant();
}

Qt::ItemFlags ZqHeightMapTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}
