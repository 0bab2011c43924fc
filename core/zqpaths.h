#pragma once

#include <QString>

// Every file "next to the program" is named here, so tests can move the
// program folder to a temporary directory with setProgramDir().
class ZqPaths
{
public:
    static QString programDir();
    static void setProgramDir(const QString &dir);

    static QString programFile(const QString &name);     // in the program folder
    static QString configDir();                          // "veskarconfig"
    static QString configFile(const QString &name);      // in the configuration folder
};
