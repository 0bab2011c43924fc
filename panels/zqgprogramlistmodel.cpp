#include "zqgprogramlistmodel.h"

#include "zqgprogram.h"

ZqGProgramListModel::ZqGProgramListModel(ZqGProgram *p, QObject *parent) : QAbstractTableModel(parent), program(p)
{
    connect(program, &ZqGProgram::changedProgram, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int ZqGProgramListModel::rowCount(const QModelIndex &) const
{
    return program->getElementCount();
}

int ZqGProgramListModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// The program decodes its lines itself, so the list shows the text the
// editor and the interpreter see.
QVariant ZqGProgramListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount())
        return QVariant();
    if (!program->isReadyIndexData())
        return tr("file is not ready");
    return program->getElementStr(index.row()).simplified();
}

QVariant ZqGProgramListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Vertical)
        return section;
    return QVariant();
}
