/*
 * Serves either the inputs or the outputs of a module as a flat table, as the constructor's flag
 * selects. rowCount, element and columnTitles branch on that flag, while data and flags reach each
 * entry through element and so need no branch to find it.
 */
#include "zqioputviewmodel.h"

#include "zqioput.h"
#include "zqmoduleioput.h"

ZqIOPutViewModel::ZqIOPutViewModel(ZqModuleIOPut *m, bool in, QObject *parent)
    : ZqIOTableModel(parent)
    , module(m)
    , input(in)
{
}

int ZqIOPutViewModel::rowCount(const QModelIndex &parent) const
{
    // A flat table has no rows below a cell, and the module pointer is null once the module is
    // gone.
    if (parent.isValid() || !module)
        return 0;
    return input ? module->getInputCount() : module->getOutputCount();
}

int ZqIOPutViewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

ZqIOPut *ZqIOPutViewModel::element(int row) const
{
    if (!module)
        return nullptr;
    return input ? module->getInput(row) : module->getOutput(row);
}

QStringList ZqIOPutViewModel::columnTitles() const
{
    return {input ? tr("in") : tr("out"), tr("inv"), tr("label")};
}

QVariant ZqIOPutViewModel::data(const QModelIndex &index, int role) const
{
    const ZqIOPut *io = isCell(index) ? element(index.row()) : nullptr;
    if (!io)
        return QVariant();
    if (role == Qt::DisplayRole) {
        if (index.column() == 0)
            return io->getComments();
        if (index.column() == 2)
            return io->getLabel();
    } else if (role == Qt::DecorationRole) {
        // The inversion and previous-value bits must stem from the same moment, or a change
        // between two readings could set a false mark. An output with flagInv set and flagPrev
        // clear is marked, one with both set is not, and an input never is.
        const quint8 state = io->getFlags();   // one reading of the word
        const bool inv = state & ZqIOPut::flagInv;
        if (index.column() == 0)
            return stateIcon(state & ZqIOPut::flagNow);
        // An output whose inversion is not its value before the last change
        // is marked: its default inversion can be taken over.
        if (index.column() == 1)
            return stateIcon(inv, !input && inv != bool(state & ZqIOPut::flagPrev));
    }
    return QVariant();
}

Qt::ItemFlags ZqIOPutViewModel::flags(const QModelIndex &index) const
{
    const ZqIOPut *io = isCell(index) ? element(index.row()) : nullptr;
    // The null test comes first, since element may have found nothing.
    return enabledIf(io && io->isEnable());
}
