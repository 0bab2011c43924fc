#pragma once

#include <QList>
#include <QStringList>

#include "zqobjectscript.h"

// What the script editor reads from an engine and writes back to it.
struct ZqScriptData
{
    QStringList includeFiles;
    QList<ZqObjectScript> objects;
    QList<ZqObjectScript> tempObjects;
    QStringList functions;
    QStringList values;
    QStringList vars;
    QStringList weakFunctions;
    QStringList includeWeakFunctions;

    QStringList getObjectNameList() const;
};
