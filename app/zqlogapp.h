#pragma once

#include <QLoggingCategory>

// Traces of the application shell.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
