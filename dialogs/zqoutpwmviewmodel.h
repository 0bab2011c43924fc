/*
 * Declares a table model that reads its rows live from a PWM module and redraws a row when told of
 * a change.
 */
#pragma once

#include "zqiotablemodel.h"

#include <QPointer>

class ZqModulePWM;
class ZqPWM;

// The PWM outputs of the controller: value, frequency, inversion.
class ZqOutPWMViewModel : public ZqIOTableModel
{
    Q_OBJECT

public:
    explicit ZqOutPWMViewModel(ZqModulePWM *module, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    ZqPWM *element(int row) const;

public slots:
    // ZqIOWidget connects the module's changedOutPWM signal here; a number outside the rows is
    // ignored.
    void updateOutPWM(int n) { refreshRow(n); }

protected:
    QStringList columnTitles() const override;

private:
    QPointer<ZqModulePWM> module;
};
