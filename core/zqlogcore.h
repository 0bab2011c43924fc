#pragma once

#include <QLoggingCategory>

// Traces of the core layer; debug level is off unless the program or a tool turns it on.
Q_DECLARE_LOGGING_CATEGORY(lcCore)
