#pragma once

#include <QString>

// Where the cursor of a data table stands: the key of its current row and
// the column key of its current cell. The table widget answers it for the
// script tool bar under it, which lives in a lower layer than the table.
class ZqDataCursor
{
public:
    virtual ~ZqDataCursor() = default;
    virtual int curIndex() const = 0;
    virtual QString curData() const = 0;
};
