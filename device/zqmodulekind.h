#pragma once

#include "zqmodule.h"

// What the module kinds differ in, one row each: how the error reply
// [error code][element index] becomes a message, the commands that set the
// time-out actions, and the configuration element of each element.
struct ZqModuleKind
{
    enum sign : quint8 { negated, positive };
    // What follows the table text of a message of the whole module.
    enum tail : quint8 {
        tailNone,    // the text alone
        tailIndex,   // " code:" and the element index
        tailCode,    // " code" and the error code
    };

    ZqModule::typeModule kind;
    const QString *elementErrors;   // texts of element errors; null: every code is the module's
    int lastElementError;           // element errors up to this code, module errors above it
    const QString *moduleErrors;
    sign moduleSign;
    tail moduleTail;
    bool textError;                 // code 255 carries the controller's own text, no index
    bool indexed;                   // the reply carries the index byte after the code
    quint8 cmdActHeart;             // time-out action commands; 0: stored only
    quint8 cmdActConnect;
    const char *elementTag;         // one configuration child per element; null: none

    // The row of a kind; an unlisted kind reports every code as the module's.
    static const ZqModuleKind &of(ZqModule::typeModule kind);
};
