#pragma once

#include "zqdamagedfile.h"
#include "zqdatalist.h"

#include <QStringList>

// The output-task table m6xdata.csv: which controller output the output
// number of a program's M62 to M68 drives. A row: "type" dout or aout,
// "gcode" the number in the program, "device" the controller output; other
// columns are the operator's own. Both numbers are bytes on the wire, and a
// number that reads as another would switch another output.
class ZqM6XTable
{
public:
    static const QStringList columns;

    // The first place that cannot stand, as it would be told of the file
    // (the column names line 1, the rows lines 2 on, blank ones skipped): a
    // column that is unknown, a type or a number that is not one, or an
    // output given twice. Empty when the whole table stands.
    static ZqFileProblem check(const QStringList &names, const QList<QVariantMap> &rows);

    // Replaces list->rows only when the file reads whole and every row
    // stands; otherwise the list is unchanged and the problem says why.
    // False when the file cannot be opened.
    static bool read(const QString &fileName, ZqDataList *list, ZqFileProblem *problem);
};
