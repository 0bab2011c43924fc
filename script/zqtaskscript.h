#pragma once

#include <QString>

// One queued piece of work for a script engine.
struct ZqTaskScript
{
    enum typeTask { typeFunction = 0, typeScript = 1 };

    QString text;       // a call such as "ON()", or a script text
    int kind = typeFunction;
    bool chError = true; // report a failure; for a call, skip an undeclared function
};
