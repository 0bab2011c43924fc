/*
 * Turns the PWM module's outputs into a flat three-column table. Rows and cells are read from the
 * module at each call and nothing is cached, so a change needs just the dataChanged signal from
 * refreshRow(). Once the module is deleted, the table reports no rows and its cells are empty.
 */
#include "zqoutpwmviewmodel.h"

#include "zqmodulepwm.h"
#include "zqpwm.h"

ZqOutPWMViewModel::ZqOutPWMViewModel(ZqModulePWM *m, QObject *parent)
    : ZqIOTableModel(parent)
    , module(m)
{
}

int ZqOutPWMViewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !module ? 0 : module->getCount();
}

int ZqOutPWMViewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

ZqPWM *ZqOutPWMViewModel::element(int row) const
{
    // Hands the row on as it comes; data() and flags() test it with isCell() first.
    return module ? module->getOut(row) : nullptr;
}

QStringList ZqOutPWMViewModel::columnTitles() const
{
    return {tr("value"), tr("Freq"), tr("inv")};
}

QVariant ZqOutPWMViewModel::data(const QModelIndex &index, int role) const
{
    const ZqPWM *pwm = isCell(index) ? element(index.row()) : nullptr;
    if (!pwm)
        return QVariant();
    if (role == Qt::DisplayRole) {
        // Three decimals: 0.5 shows as "0.500".
        if (index.column() == 0)
            return QString::number(double(pwm->getValue()), 'f', 3);
        if (index.column() == 1)
            return QString::number(double(pwm->getFreq()), 'f', 2) + QStringLiteral("Hz");
    } else if (role == Qt::DecorationRole && index.column() == 2) {
        return stateIcon(pwm->isInv());
    }
    return QVariant();
}

Qt::ItemFlags ZqOutPWMViewModel::flags(const QModelIndex &index) const
{
    const ZqPWM *pwm = isCell(index) ? element(index.row()) : nullptr;
    return enabledIf(pwm && pwm->isOn());
}
