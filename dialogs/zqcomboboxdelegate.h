#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

// Cells chosen from a fixed list in a combo box that cannot be typed into.
class ZqComboBoxDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ZqComboBoxDelegate(const QStringList &choices, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A cell text that is no choice opens on the first choice.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QStringList choices;
};
