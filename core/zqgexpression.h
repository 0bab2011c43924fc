#pragma once

#include <QMutex>
#include <QString>

#include <memory>

class QThread;

// Evaluates the bracketed expressions of G-code lines ("X[10/4]") as
// ECMAScript. Only arithmetic reaches the engine: decimal numbers (a leading
// zero never makes one octal), operators other than the bitwise ones and
// shifts, parentheses, and the functions and constants of Math with commas
// only between their arguments, at most maxLength characters. No loop,
// name, string, array, assignment or other built-in can be written, so an
// expression ends at once and allocates next to nothing, and no line can
// change what the next one computes. One engine serves every expression of
// an evaluator; it runs in a thread of its own, where a watchdog stops it
// should an evaluation still run past timeoutMs. A caller waits for that
// thread at most workerWaitMs: a thread that does not answer is left behind
// with a warning, the expression fails, and the next one gets a new thread.
class ZqGExpression
{
public:
    static constexpr int timeoutMs = 100;
    static constexpr int maxLength = 256;
    // How long a caller waits for the evaluation thread; tests shorten it.
    static inline int workerWaitMs = 30000;

    ZqGExpression();
    ~ZqGExpression();
    ZqGExpression(const ZqGExpression &) = delete;
    ZqGExpression &operator=(const ZqGExpression &) = delete;

    // The one evaluator of the process, made on its first use and kept to
    // the end, so no interpreter builds an engine or a thread of its own.
    static ZqGExpression &shared();

    // Why an expression gave no value.
    enum class Fault { None, Failed, Infinite, NotANumber };

    // The value of the expression. False when it is no arithmetic as above,
    // fails to evaluate, its result is not a finite number, it runs longer
    // than timeoutMs, or there is no application object to host the engine;
    // fault (when given) tells a result of plus or minus infinity, or one
    // that is not a number, from any other failure.
    bool evaluate(const QString &expression, double *value, Fault *fault = nullptr);
    // The expression as the engine gets it, when it is arithmetic as above.
    static bool arithmetic(const QString &expression, QString *text);
    // The thread evaluations run in: none before the first evaluation.
    QThread *workerThread() const;

private:
    struct Worker;
    QMutex mutex; // one evaluation at a time: the engine is not reentrant
    std::unique_ptr<Worker> worker;
};
