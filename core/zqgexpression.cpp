#include "zqgexpression.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QScriptEngine>
#include <QThread>
#include <QTimer>

#include <cmath>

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

    void stop()
    {
        delete watchdog;
        builtIns = QScriptValue();
        delete engine;
    }

    bool evaluate(const QString &expression, double *value)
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
        if (timedOut || failed || !result.isNumber() || !std::isfinite(result.toNumber()))
            return false;
        *value = result.toNumber();
        return true;
    }
};

ZqGExpression::ZqGExpression() = default;

ZqGExpression::~ZqGExpression()
{
    if (!worker)
        return;
    Worker *w = worker.get();
    QMetaObject::invokeMethod(&w->context, [w] { w->stop(); }, Qt::BlockingQueuedConnection);
    w->thread.quit();
    w->thread.wait();
}

bool ZqGExpression::evaluate(const QString &expression, double *value)
{
    if (!QCoreApplication::instance())
        return false;
    QMutexLocker lock(&mutex);
    if (!worker) {
        worker = std::make_unique<Worker>();
        Worker *w = worker.get();
        w->context.moveToThread(&w->thread);
        w->thread.setObjectName(QStringLiteral("GExpression"));
        w->thread.start();
        QMetaObject::invokeMethod(&w->context, [w] { w->start(); }, Qt::BlockingQueuedConnection);
    }
    bool ok = false;
    Worker *w = worker.get();
    QMetaObject::invokeMethod(
        &w->context, [&] { ok = w->evaluate(expression, value); }, Qt::BlockingQueuedConnection);
    return ok;
}
