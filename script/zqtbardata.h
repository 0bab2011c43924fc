#pragma once

#include "zqtbarscript.h"

class ZqDataCursor;

// A script tool bar under a data table: scripts ask it where the table's
// cursor stands. Unbound it answers -1 and "".
class ZqTBarData : public ZqTBarScript
{
    Q_OBJECT

public:
    using ZqTBarScript::ZqTBarScript;

    // The table binds itself when it takes the bar; the bar is its child.
    void setDataWidget(ZqDataCursor *table) { dataWidget = table; }

    Q_INVOKABLE int curIndex();
    Q_INVOKABLE QString curData();

private:
    ZqDataCursor *dataWidget = nullptr;
};
