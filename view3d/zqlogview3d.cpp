/*
 * Defines the 3D view's logging category, with debug messages off by default.
 */
#include "zqlogview3d.h"

Q_LOGGING_CATEGORY(lcView3d, "veskar.view3d", QtInfoMsg)
