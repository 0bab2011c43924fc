#pragma once

#include <QAbstractTableModel>
#include <QIcon>

// What the I/O monitor's four table models share: one row per element (the
// row number is the element index), the on/off icons and the refresh of one
// row when its module reports that the element changed.
class ZqIOTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    // The element index for rows 1 and up; row 0 has an empty header.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QIcon stateIcon(bool on, bool marked = false);

protected:
    // The horizontal header texts, one per column.
    virtual QStringList columnTitles() const = 0;
    bool isCell(const QModelIndex &index) const;
    // Enabled (and so double-clickable) only for an enabled element.
    static Qt::ItemFlags enabledIf(bool enabled) { return enabled ? Qt::ItemIsEnabled : Qt::NoItemFlags; }
    void refreshRow(int n);
};
