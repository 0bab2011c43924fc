/*
 * Defines the lcApp category; its debug lines need a filter rule.
 */
#include "zqlogapp.h"

Q_LOGGING_CATEGORY(lcApp, "veskar.app", QtInfoMsg)
