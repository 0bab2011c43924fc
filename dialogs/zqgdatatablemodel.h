#pragma once

#include "zqdata.h"
#include "zqdatatablemodel.h"
#include "zqgtable.h"

#include <QColor>
#include <QList>

// A keyed table of the G-code state (tools or coordinate systems) on screen:
// the model shows a private copy, taken again at every change signal of the
// state, and hands every edit to the state, which other threads change too.
// The columns "index" and "GCode" belong to the state: neither selected
// nor edited.
class ZqGDataTableModel : public ZqDataTableModel
{
    Q_OBJECT

public:
    // Shows the table of the state; an empty column text selects `defaults`.
    ZqGDataTableModel(const ZqGTable &source, const QString &defaults, QObject *parent = nullptr);

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // An empty text selects the table's own default; the list, "all"
    // included, becomes the state's shown headers (the saved column order).
    void setHeaders(const QString &text) override;
    int keyAt(int row) const override { return rowKeys.value(row, -1); }

    static const QString gcodeKey;
    static const QColor activeColor;
    static const QColor programmedColor;

public slots:
    // The entries the loaded program uses; no cell shows them.
    void setSelectList(const QList<int> &list);

protected:
    // The number of the record shown in a row, -1 without one.
    int numberAt(int row) const;
    ZqGCode *gcode() const { return table.state(); }

private:
    // A record of the state changed (its key), or the whole table (-1).
    void update(int key);
    // The row of a key the table holds.
    int rowOf(int key) const;
    void removeGone(const QList<int> &fresh);
    void insertNew(const ZqData &fresh);

    ZqGTable table;
    QString defaultHeaders;
    QList<int> selectList;
    ZqData codeData;
    // The keys of codeData by row: a row is found without walking the table.
    QList<int> rowKeys;
};
