/*
 * Defines the dialogs' log category; its debug messages are off by default.
 */
#include "zqlogdialogs.h"

Q_LOGGING_CATEGORY(lcDialogs, "veskar.dialogs", QtInfoMsg)
