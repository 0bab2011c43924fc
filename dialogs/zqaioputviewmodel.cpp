/*
 * Serves one side of the analog module, inputs or outputs, as a table of two columns. Each query
 * looks its element up afresh through element(), so no value is cached here and a change shows
 * once the row is refreshed. When the module is gone the table reads as empty.
 */
#include "zqaioputviewmodel.h"

#include "zqaioput.h"
#include "zqmoduleaioput.h"

ZqAIOPutViewModel::ZqAIOPutViewModel(ZqModuleAIOPut *m, bool in, QObject *parent)
    : ZqIOTableModel(parent)
    , module(m)
    , input(in)
{
}

int ZqAIOPutViewModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !module)
        return 0;
    return input ? module->getInputCount() : module->getOutputCount();
}

int ZqAIOPutViewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

ZqAIOPut *ZqAIOPutViewModel::element(int row) const
{
    if (!module)
        return nullptr;
    return input ? module->getInput(row) : module->getOutput(row);
}

QStringList ZqAIOPutViewModel::columnTitles() const
{
    return {input ? tr("ainput") : tr("aoutput"), tr("inv")};
}

QVariant ZqAIOPutViewModel::data(const QModelIndex &index, int role) const
{
    // Null for an index isCell() turns down and, through element(), once the module is gone.
    const ZqAIOPut *aio = isCell(index) ? element(index.row()) : nullptr;
    if (!aio)
        return QVariant();
    if (role == Qt::DisplayRole && index.column() == 0)
        return aio->getValue();
    if (role == Qt::DecorationRole && index.column() == 1)
        return stateIcon(aio->isInv());
    return QVariant();
}

Qt::ItemFlags ZqAIOPutViewModel::flags(const QModelIndex &index) const
{
    const ZqAIOPut *aio = isCell(index) ? element(index.row()) : nullptr;
    return enabledIf(aio && aio->isEnable());
}
