/*
 * Defines the category object that the core code's traces go to.
 */
#include "zqlogcore.h"

Q_LOGGING_CATEGORY(lcCore, "veskar.core", QtInfoMsg)
