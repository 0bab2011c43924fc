/*
 * Defines the machine's logging category, with debug messages off by default.
 */
#include "zqlogmachine.h"

Q_LOGGING_CATEGORY(lcMachine, "veskar.machine", QtInfoMsg)
