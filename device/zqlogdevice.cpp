/*
 * Defines the device code's logging category, with debug messages off by default.
 */
#include "zqlogdevice.h"

Q_LOGGING_CATEGORY(lcDevice, "veskar.device", QtInfoMsg)
