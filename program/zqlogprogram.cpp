/*
 * Defines the logging category of the program code, with debug messages off by default.
 */
#include "zqlogprogram.h"

Q_LOGGING_CATEGORY(lcProgram, "veskar.program", QtInfoMsg)
