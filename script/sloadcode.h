#pragma once

#include <QString>

// A text waiting to be loaded into a script engine.
struct SLoadCode
{
    QString file; // the include file; empty for the base script
    QString code;
    // The line of code where the base script's own text begins; 0: none
    // (an include file, whose comments are gone).
    int baseLine = 0;
};
