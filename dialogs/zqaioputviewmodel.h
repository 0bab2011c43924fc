/*
 * Declares a table model over a module it does not own; the flag given to the constructor decides
 * between inputs and outputs.
 */
#pragma once

#include "zqiotablemodel.h"

#include <QPointer>

class ZqAIOPut;
class ZqModuleAIOPut;

// The analog inputs or outputs of the controller: value and inversion.
class ZqAIOPutViewModel : public ZqIOTableModel
{
    Q_OBJECT

public:
    ZqAIOPutViewModel(ZqModuleAIOPut *module, bool input, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Null when the module is gone; otherwise the module's own answer for that row.
    ZqAIOPut *element(int row) const;

public slots:
    void update(int n) { refreshRow(n); }

protected:
    QStringList columnTitles() const override;

private:
    QPointer<ZqModuleAIOPut> module;
    bool input;
};
