#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct ZqFileProblem;

// Rows in plain order, without a key; callers read, insert, replace and
// remove rows directly. Behind the output-task pair table.
class ZqDataList
{
public:
    QVariant getValueAt(int pos, const QString &name, const QVariant &defValue = QVariant()) const;
    // The show headers, then every other column in the order met.
    QStringList getHeaders() const;

    // Replaces the rows in file order; false, with the rows untouched, when
    // the file cannot be opened. A file that reads only in part fills *problem.
    bool readFromFile(const QString &fileName, const QString &separator, ZqFileProblem *problem = nullptr);
    // True only when the new file is in place; otherwise *error says why.
    bool writeToFile(const QString &fileName, const QString &separator, QString *error = nullptr) const;

    QStringList showHeaders;
    QString fileName;
    QList<QVariantMap> rows;
};
