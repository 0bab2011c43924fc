#pragma once

#include "zqtbardata.h"

// The script tool bar under the tool table: the current tool and column.
class ZqTBarTool : public ZqTBarData
{
    Q_OBJECT

public:
    using ZqTBarData::ZqTBarData;

    Q_INVOKABLE int selectTool() { return curIndex(); }
    Q_INVOKABLE QString selectData() { return curData(); }
};
