/*
 * Declares a table model over an encoder module. A view reads it through the overridden model
 * methods, and updateEncoder hands a row number on to refreshRow.
 */
#pragma once

#include "zqiotablemodel.h"

#include <QPointer>

class ZqEncoder;
class ZqModuleEncoder;

// The encoder counters of the controller: the count.
class ZqEncoderViewModel : public ZqIOTableModel
{
    Q_OBJECT

public:
    explicit ZqEncoderViewModel(ZqModuleEncoder *module, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    ZqEncoder *element(int row) const;

public slots:
    void updateEncoder(int n) { refreshRow(n); }

protected:
    QStringList columnTitles() const override;

private:
    // QPointer becomes null by itself when the module is destroyed, so test it before use.
    QPointer<ZqModuleEncoder> module;
};
