/*
 * Declares a table model for one side of a digital I/O module. The side is fixed at construction,
 * so showing inputs and outputs together takes two models.
 */
#pragma once

#include "zqiotablemodel.h"

#include <QPointer>

class ZqIOPut;
class ZqModuleIOPut;

// The digital inputs or outputs of the controller: state and usage notes,
// inversion, label.
class ZqIOPutViewModel : public ZqIOTableModel
{
    Q_OBJECT

public:
    ZqIOPutViewModel(ZqModuleIOPut *module, bool input, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    ZqIOPut *element(int row) const;
    bool isInput() const { return input; }

public slots:
    // The side of n is not checked here, so connect this to changes of the side shown.
    void update(int n) { refreshRow(n); }

protected:
    QStringList columnTitles() const override;

private:
    QPointer<ZqModuleIOPut> module;
    bool input;
};
