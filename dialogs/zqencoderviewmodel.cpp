/*
 * Presents the encoders of a module as a table with one row per encoder and a single column for
 * its count. Rows are looked up in the module on each call and not cached here, so data() gives
 * the current count whenever a view asks. Without a module the table is empty.
 */
#include "zqencoderviewmodel.h"

#include "zqencoder.h"
#include "zqmoduleencoder.h"

#include <QColor>

ZqEncoderViewModel::ZqEncoderViewModel(ZqModuleEncoder *m, QObject *parent)
    : ZqIOTableModel(parent)
    , module(m)
{
}

int ZqEncoderViewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !module ? 0 : module->getCount();
}

int ZqEncoderViewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

ZqEncoder *ZqEncoderViewModel::element(int row) const
{
    // Callers must test for null, as data() and flags() do.
    return module ? module->getEncoder(row) : nullptr;
}

QStringList ZqEncoderViewModel::columnTitles() const
{
    return {tr("count")};
}

QVariant ZqEncoderViewModel::data(const QModelIndex &index, int role) const
{
    const ZqEncoder *encoder = isCell(index) ? element(index.row()) : nullptr;
    if (encoder && role == Qt::DisplayRole)
        return QString::number(encoder->count());
    if (encoder && role == Qt::ForegroundRole && !encoder->isOn())
        return QColor(Qt::gray);   // switched off
    return QVariant();
}

// An encoder that is off still takes the double click that switches it on.
Qt::ItemFlags ZqEncoderViewModel::flags(const QModelIndex &index) const
{
    return enabledIf(isCell(index) && element(index.row()));
}
