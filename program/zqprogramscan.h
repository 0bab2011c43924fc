#pragma once

#include <QList>

#include "zqgcode.h"

// The tool and coordinate-system numbers a program uses, in order of first
// use, gathered line by line through a private interpreter. Only lines that
// can change the T value or the active system are interpreted.
class ZqProgramScan
{
public:
    // One line of the working copy, its line feed included or not.
    void line(const char *text, int size);

    const QList<int> &tools() const { return toolList; }
    const QList<int> &systems() const { return scList; }

private:
    ZqGCode code;
    QList<int> toolList;
    QList<int> scList;
};
