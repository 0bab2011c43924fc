#pragma once

#include <QAbstractTableModel>

class ZqHeightMap;

// The heights of a map as a table: column = X index, row 0 = highest Y index.
class ZqHeightMapTableModel : public QAbstractTableModel
{
public:
    ZqHeightMapTableModel(ZqHeightMap *map, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The model index showing grid point (ix, iy).
    QModelIndex indexOf(int ix, int iy) const;

private:
    int yIndex(int row) const;

    ZqHeightMap *map;
};
