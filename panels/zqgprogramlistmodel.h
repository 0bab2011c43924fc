#pragma once

#include <QAbstractTableModel>

class ZqGProgram;

// The program's lines as one column, read from the program on demand, so a
// program of millions of lines costs only the rows on screen. Rows are
// numbered from 0, the program's line numbers.
class ZqGProgramListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The most characters of a line a row shows.
    static constexpr int shownChars = 1000;

    ZqGProgramListModel(ZqGProgram *program, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ZqGProgram *program;
};
