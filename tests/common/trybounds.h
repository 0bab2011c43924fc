#pragma once

// Put before every test source by the build. The QTRY_ waits end when their
// condition holds or their time is up, measured on the clock (waitFor):
// QtTest's own count steps and so wait several times their bound when the
// condition itself is slow to evaluate (a simulator's frame log read on a
// loaded machine). Those that name no time-out wait up to eventWaitMs, not
// QtTest's 5 s: a loaded two-core machine may need more, and the bound costs
// nothing when the condition comes.

#include "waitfor.h"

#include <QtTest/qtestcase.h>

// The tests' one wait on a state (QTest::qWaitFor under it).
#define VESKAR_TRY_UNTIL(expr, timeout) waitFor([&]() -> bool { return (expr); }, (timeout))

#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY2_WITH_TIMEOUT
#undef QTRY_COMPARE_WITH_TIMEOUT
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                    \
    do {                                                                                           \
        VESKAR_TRY_UNTIL(expr, timeout);                                                           \
        QVERIFY(expr);                                                                             \
    } while (false)
#define QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, timeout)                                \
    do {                                                                                           \
        VESKAR_TRY_UNTIL(expr, timeout);                                                           \
        QVERIFY2(expr, messageExpression);                                                         \
    } while (false)
#define QTRY_COMPARE_WITH_TIMEOUT(expr, expected, timeout)                                         \
    do {                                                                                           \
        VESKAR_TRY_UNTIL((expr) == (expected), timeout);                                           \
        QCOMPARE(expr, expected);                                                                  \
    } while (false)
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, eventWaitMs)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, eventWaitMs)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, eventWaitMs)
