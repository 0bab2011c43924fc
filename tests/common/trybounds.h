#pragma once

// Put before every test source by the build: QTRY_VERIFY, QTRY_VERIFY2 and
// QTRY_COMPARE without a time-out of their own wait up to eventWaitMs, not
// QtTest's 5 s. They end when their condition holds, so the bound costs
// nothing then, and a loaded two-core machine may need more than 5 s.

#include "waitfor.h"

#include <QtTest/qtestcase.h>

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT((expr), eventWaitMs)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT((expr), (messageExpression), eventWaitMs)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT((expr), expected, eventWaitMs)
