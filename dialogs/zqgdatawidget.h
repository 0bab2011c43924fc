#pragma once

#include "zqdatatablemodel.h"
#include "zqdatawidget.h"
#include "zqgtable.h"

#include <QVariantMap>

class QMenu;
class ZqGMachine;

// A table tab over one keyed table of the machine's G-code state. A click
// on a row header opens the row menu: make the row's entry current, copy
// its record to another key, copy and paste whole records, swap two
// records. While the machine is active the menu offers only "close".
class ZqGDataWidget : public ZqDataWidget
{
    Q_OBJECT

public:
    ZqGDataWidget(ZqGMachine *machine, ZqGTable::Kind kind, QWidget *parent = nullptr);

    // The menu of a row, a child of the tab; popped up by a row-header click.
    QMenu *createRowMenu(int row);

protected:
    virtual void makeCurrent(int key) = 0;
    virtual QString currentText() const = 0;
    virtual QString swapQuestion() const = 0;
    // The keys a record can be stored under.
    virtual int minKey() const { return 0; }
    virtual int maxKey() const { return 10000; }

    ZqGMachine *machine;
    ZqGTable table;

private slots:
    void customMenuRequested(int row);

private:
    // The machine is active: the row actions wait.
    bool refused() const;
    // Asked again at each action: the rows may have moved since the menu
    // opened. The model's row is the one the operator sees.
    int keyAt(int row) const { return getModel() ? getModel()->keyAt(row) : -1; }
    bool askKey(const QString &label, int key, int *answer);
    void setCurrent(int row);
    void copyTo(int row);
    void copy(int row);
    void paste(int row);
    void swap(int row);

    bool hasCopy = false;
    QVariantMap copyBuffer;
};
