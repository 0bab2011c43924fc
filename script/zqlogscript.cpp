/*
 * Defines the script log category, with debug messages off by default.
 */
#include "zqlogscript.h"

Q_LOGGING_CATEGORY(lcScript, "veskar.script", QtInfoMsg)
