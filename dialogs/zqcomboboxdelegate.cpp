/*
 * Edits a cell through a drop-down of fixed texts: the view creates the box, fills it from the
 * model and writes the chosen text back, not its position.
 */
#include "zqcomboboxdelegate.h"

#include <QComboBox>

ZqComboBoxDelegate::ZqComboBoxDelegate(const QStringList &choices, QObject *parent)
    : QStyledItemDelegate(parent), choices(choices)
{
}

QWidget *ZqComboBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *box = new QComboBox(parent);
    box->setEditable(false);
    box->insertItems(box->count(), choices);
    return box;
}

void ZqComboBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // In a box that is not editable, a text outside the choices selects nothing new, so the first
    // choice stays current.
    static_cast<QComboBox *>(editor)->setCurrentText(index.model()->data(index, Qt::EditRole).toString());
}

void ZqComboBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
}

void ZqComboBoxDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
