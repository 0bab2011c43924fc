#include "zqgexpression.h"

#include "zqlogcore.h"
#include "zqthreadcall.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QScriptEngine>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QVarLengthArray>

#include <cmath>
#include <utility>

struct ZqGExpression::Worker
{
    QThread thread;
    QObject context; // lives in the thread; evaluations are queued to it
    // Created, used and deleted in the thread only.
    QScriptEngine *engine = nullptr;
    QTimer *watchdog = nullptr;
    QScriptValue builtIns;

    void start()
    {
        engine = new QScriptEngine;
        // The engine looks at its thread's events while a script runs, which
        // is when the watchdog gets its chance to stop it.
        engine->setProcessEventsInterval(10);
        builtIns = engine->globalObject();
        watchdog = new QTimer;
        watchdog->setSingleShot(true);
        watchdog->setInterval(timeoutMs);
        QObject::connect(watchdog, &QTimer::timeout, engine, [this] { engine->abortEvaluation(); });
    }

    // Once more from a worker left behind: nothing is freed twice.
    void stop()
    {
        delete std::exchange(watchdog, nullptr);
        builtIns = QScriptValue();
        delete std::exchange(engine, nullptr);
    }

    std::optional<double> evaluate(const QString &expression)
    {
        QScriptValue scope = engine->newObject();
        scope.setPrototype(builtIns);
        engine->setGlobalObject(scope);
        watchdog->start();
        const QScriptValue result = engine->evaluate(expression, QString(), 1);
        const bool timedOut = !watchdog->isActive();
        watchdog->stop();
        const bool failed = engine->hasUncaughtException();
        engine->clearExceptions();
        // An infinity or a NaN is a number still; the caller tells it apart.
        if (timedOut || failed || !result.isNumber())
            return std::nullopt;
        return result.toNumber();
    }

    // The call, run in the thread within workerWaitMs; none, with a warning,
    // when the thread did not take it in time.
    template<class F>
    auto inThread(const char *what, F call)
    {
        auto result = ZqThreadCall::run(&context, call, workerWaitMs);
        if (!result)
            qCWarning(lcCore) << "expression thread did not" << what << "in" << workerWaitMs << "ms: left behind";
        return result;
    }

    static std::unique_ptr<Worker> started()
    {
        auto w = std::make_unique<Worker>();
        w->context.moveToThread(&w->thread);
        w->thread.setObjectName(QStringLiteral("GExpression"));
        w->thread.start();
        Worker *p = w.get();
        if (!w->inThread("start", [p] { p->start(); })) {
            leave(std::move(w));
            return nullptr;
        }
        return w;
    }

    // A worker whose thread did not answer is not destroyed under it: the
    // call it may be in still uses it. Should it come back, it frees its
    // engine and ends its thread.
    static void leave(std::unique_ptr<Worker> w)
    {
        Worker *p = w.release();
        QMetaObject::invokeMethod(&p->context, [p] {
            p->stop();
            p->thread.quit();
        }, Qt::QueuedConnection);
    }
};

namespace {

bool isNameStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || c == QLatin1Char('_') || c == QLatin1Char('$');
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Math.random is left out: the preview and the run must compute the same path.
bool isMathMember(const QStringRef &name)
{
    static const QSet<QString> members = {
        QStringLiteral("abs"),   QStringLiteral("acos"),  QStringLiteral("asin"), QStringLiteral("atan"),
        QStringLiteral("atan2"), QStringLiteral("ceil"),  QStringLiteral("cos"),  QStringLiteral("exp"),
        QStringLiteral("floor"), QStringLiteral("log"),   QStringLiteral("max"),  QStringLiteral("min"),
        QStringLiteral("pow"),   QStringLiteral("round"), QStringLiteral("sin"),  QStringLiteral("sqrt"),
        QStringLiteral("tan"),   QStringLiteral("E"),     QStringLiteral("LN2"),  QStringLiteral("LN10"),
        QStringLiteral("LOG2E"), QStringLiteral("LOG10E"), QStringLiteral("PI"),  QStringLiteral("SQRT1_2"),
        QStringLiteral("SQRT2")};
    return members.contains(name.toString());
}

enum class Token { Number, Constant, Function, Operator, Open, Close, Comma };

// One token at i: a decimal number, Math.member, or an arithmetic operator
// that changes nothing; returns the index after it, or -1. No bitwise
// operator, no shift: they cut a value to 32 bits without a word. No
// comparison, logical or conditional operator: arithmetic has no choice, so
// a line means one path whatever it computes.
int arithmeticToken(const QString &s, int i, Token *kind)
{
    const int n = s.size();
    auto at = [&](int k) { return k < n ? s.at(k) : QChar(); };
    const QChar c = s.at(i);
    if (isDigit(c) || (c == QLatin1Char('.') && isDigit(at(i + 1)))) {
        *kind = Token::Number;
        while (isDigit(at(i)) || at(i) == QLatin1Char('.'))
            ++i;
        if (at(i) == QLatin1Char('e') || at(i) == QLatin1Char('E')) {
            ++i;
            if (at(i) == QLatin1Char('+') || at(i) == QLatin1Char('-'))
                ++i;
            while (isDigit(at(i)))
                ++i;
        }
        return isNameChar(at(i)) ? -1 : i;
    }
    if (isNameStart(c)) {
        int k = i;
        while (isNameChar(at(k)))
            ++k;
        if (s.midRef(i, k - i) != QLatin1String("Math"))
            return -1;
        while (at(k).isSpace())
            ++k;
        if (at(k) != QLatin1Char('.'))
            return -1;
        ++k;
        while (at(k).isSpace())
            ++k;
        const int member = k;
        while (isNameChar(at(k)))
            ++k;
        const QStringRef name = s.midRef(member, k - member);
        *kind = name.at(0).isUpper() ? Token::Constant : Token::Function;
        return isMathMember(name) ? k : -1;
    }
    *kind = c == QLatin1Char('(') ? Token::Open
          : c == QLatin1Char(')') ? Token::Close
          : c == QLatin1Char(',') ? Token::Comma
                                  : Token::Operator;
    if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && at(i + 1) == c)
        return -1; // ++ and -- change a value
    if (QLatin1String("+-*/%(),").contains(c))
        return at(i + 1) == QLatin1Char('=') ? -1 : i + 1;
    return -1;
}

// A number as the engine reads it: leading zeros dropped, so that 011 is
// eleven, never an octal nine.
QString decimalNumber(const QStringRef &number)
{
    int zeros = 0;
    while (zeros + 1 < number.size() && number.at(zeros) == QLatin1Char('0') && isDigit(number.at(zeros + 1)))
        ++zeros;
    return number.mid(zeros).toString();
}

} // namespace

bool ZqGExpression::arithmetic(const QString &expression, QString *text)
{
    if (expression.size() > maxLength)
        return false;
    text->clear();
    // Per open parenthesis: whether it holds the arguments of a Math
    // function, the only place a comma may stand.
    QVarLengthArray<bool, 8> calls;
    Token previous = Token::Operator;
    for (int i = 0; i < expression.size();) {
        if (expression.at(i).isSpace()) {
            text->append(expression.at(i++));
            continue;
        }
        Token kind;
        const int next = arithmeticToken(expression, i, &kind);
        if (next < 0)
            return false;
        if (kind == Token::Open)
            calls.append(previous == Token::Function);
        else if (kind == Token::Close && !calls.isEmpty())
            calls.removeLast();
        else if (kind == Token::Comma && (calls.isEmpty() || !calls.last()))
            return false;
        const QStringRef token = expression.midRef(i, next - i);
        if (kind == Token::Number)
            text->append(decimalNumber(token));
        else
            text->append(token);
        previous = kind;
        i = next;
    }
    return true;
}

ZqGExpression::ZqGExpression() = default;

ZqGExpression &ZqGExpression::shared()
{
    static ZqGExpression *const instance = new ZqGExpression;
    return *instance;
}

ZqGExpression::~ZqGExpression()
{
    if (!worker)
        return;
    Worker *w = worker.get();
    if (!w->inThread("stop", [w] { w->stop(); })) {
        Worker::leave(std::move(worker));
        return;
    }
    // Its loop has just answered and runs nothing else: it ends at once.
    w->thread.quit();
    if (!w->thread.wait(workerWaitMs)) {
        qCWarning(lcCore) << "expression thread did not end in" << workerWaitMs << "ms: left behind";
        worker.release();
    }
}

QThread *ZqGExpression::workerThread() const
{
    return worker ? &worker->thread : nullptr;
}

bool ZqGExpression::evaluate(const QString &expression, double *value, Fault *fault)
{
    Fault ignored;
    Fault &why = fault ? *fault : ignored;
    why = Fault::Failed;
    QString text;
    if (!QCoreApplication::instance() || !arithmetic(expression, &text))
        return false;
    QMutexLocker lock(&mutex);
    if (!worker)
        worker = Worker::started();
    if (!worker)
        return false;
    Worker *w = worker.get();
    const std::optional<std::optional<double>> result = w->inThread("evaluate", [w, text] { return w->evaluate(text); });
    if (!result) {
        Worker::leave(std::move(worker));
        return false;
    }
    if (!*result)
        return false;
    if (std::isnan(**result)) {
        why = Fault::NotANumber;
        return false;
    }
    if (!std::isfinite(**result)) {
        why = Fault::Infinite;
        return false;
    }
    why = Fault::None;
    *value = **result;
    return true;
}
