#pragma once

#include <QMutex>
#include <QString>

#include <memory>

// Evaluates the bracketed expressions of G-code lines ("X[10/4]") as
// ECMAScript. One engine serves every expression; it runs in a thread of its
// own so that a runaway expression can be stopped without running the
// caller's event loop. Each expression gets a fresh global scope, so nothing
// one line defines is seen by the next.
class ZqGExpression
{
public:
    static constexpr int timeoutMs = 100;

    ZqGExpression();
    ~ZqGExpression();
    ZqGExpression(const ZqGExpression &) = delete;
    ZqGExpression &operator=(const ZqGExpression &) = delete;

    // The value of the expression. False when it fails to evaluate, its result
    // is not a finite number, it runs longer than timeoutMs, or there is no
    // application object to host the engine.
    bool evaluate(const QString &expression, double *value);

private:
    struct Worker;
    QMutex mutex; // one evaluation at a time: the engine is not reentrant
    std::unique_ptr<Worker> worker;
};
