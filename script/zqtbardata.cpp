/*
 * Passes the cursor queries to the bound table, if there is one.
 */
#include "zqtbardata.h"

#include "zqdatacursor.h"

int ZqTBarData::curIndex()
{
    return dataWidget ? dataWidget->curIndex() : -1;
}

QString ZqTBarData::curData()
{
    return dataWidget ? dataWidget->curData() : QString();
}
