/*
 * Defines the panels' logging category; its debug messages are off by default.
 */
#include "zqlogpanels.h"

Q_LOGGING_CATEGORY(lcPanels, "veskar.panels", QtInfoMsg)
