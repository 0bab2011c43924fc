#pragma once

#include <QString>

// A text waiting to be loaded into a script engine.
struct SLoadCode
{
    QString file; // the include file; empty for the base script
    QString code;
};
