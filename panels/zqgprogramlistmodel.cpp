#include "zqgprogramlistmodel.h"

#include "zqgprogram.h"
#include "zqtextform.h"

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
// editor and the interpreter see; a line longer than a row shows is cut, as
// painting it whole would cost its whole length at every paint.
QVariant ZqGProgramListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount())
        return QVariant();
    if (!program->isReadyIndexData())
        return tr("file is not ready");
    return ZqTextForm::excerpt(program->getElementStr(index.row()).simplified(), shownChars);
}

QVariant ZqGProgramListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Vertical)
        return section;
    return QVariant();
}
