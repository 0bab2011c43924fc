#pragma once

#include "ui_zqdatawidget.h"
#include "zqdatacursor.h"

#include <QPersistentModelIndex>
#include <QWidget>

class QToolBar;
class ZqDataTableModel;

// A record table in a table view. An edit accepted in one cell is copied
// into the other selected cells of its column once the operator agreed to
// the rows it changes; an edit the model refuses is told and copied
// nowhere. A double click on a column
// header opens the column chooser; tool bars docked under the table ask for
// the current row's key and column.
class ZqDataWidget : public QWidget, public ZqDataCursor
{
    Q_OBJECT

public:
    explicit ZqDataWidget(QWidget *parent = nullptr);
    ~ZqDataWidget() override;

    // Once per widget.
    void setModel(ZqDataTableModel *model);
    ZqDataTableModel *getModel() const { return model; }
    void setHeadersTable(const QString &text);
    QStringList getHeaderTable() const;
    // Help for the column chooser (HTML).
    void setSupportStr(const QString &text) { supportStr = text; }
    // Under the table; a script data bar is bound to it first and asks back
    // through curIndex and curData.
    void addToolBar(QToolBar *bar);

    // The key of the current row, -1 without one.
    int curIndex() const override;
    // The key of the current column, empty without one; "no model" before
    // a model is set.
    QString curData() const override;

    Ui::ZqDataWidget ui;

private:
    void fillSelection(const QPersistentModelIndex &source, const QList<QPersistentModelIndex> &cells);
    bool askFill(const QModelIndex &source, const QList<QPersistentModelIndex> &others);
    void tellRefused(const QString &why);
    void openChooser();

    ZqDataTableModel *model = nullptr;
    QString supportStr;
    // The cell whose editor committed its value and the cells selected
    // then, until the editor closes (closing may move the selection).
    QPersistentModelIndex committed;
    QList<QPersistentModelIndex> targets;
    // Why the model refused the last value it was given, until told.
    QString refusal;
};
