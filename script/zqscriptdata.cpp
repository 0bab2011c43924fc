/*
 * Lists the names from objects, then those from tempObjects, duplicates included.
 */
#include "zqscriptdata.h"

QStringList ZqScriptData::getObjectNameList() const
{
    QStringList names;
    for (const ZqObjectScript &o : objects)
        names.append(o.name);
    for (const ZqObjectScript &o : tempObjects)
        names.append(o.name);
    return names;
}
