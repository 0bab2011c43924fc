#include "zqevscript.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScriptContext>
#include <QScriptEngine>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "zqlogscript.h"
#include "zqpaths.h"

// Holds evalMutex for the object's thread while it uses the engine; a hold
// inside an evaluation of the same thread already owns it.
class ZqEVScript::EvalHold
{
public:
    explicit EvalHold(ZqEVScript *script)
        : s(script), locked(script->evalOwner != QThread::currentThreadId())
    {
        if (locked) {
            s->evalMutex.lock();
            s->evalOwner = QThread::currentThreadId();
        }
    }
    ~EvalHold()
    {
        if (locked)
            s->releaseEval();
    }
    EvalHold(const EvalHold &) = delete;
    EvalHold &operator=(const EvalHold &) = delete;

private:
    ZqEVScript *s;
    bool locked;
};

// Marks one evaluation as running; evaluations nest when a script lets its
// thread process events.
class ZqEVScript::Running
{
public:
    Running(ZqEVScript *script, QScriptEngine *e)
        : s(script), prevEngine(script->evalEngine), prevStart(script->evalStartCount)
    {
        s->evalEngine = e;
        s->evalStartCount = s->resetCount;
        ++s->evaluating;
    }
    ~Running()
    {
        --s->evaluating;
        s->evalEngine = prevEngine;
        s->evalStartCount = prevStart;
        s->abortStale(); // a reset that came while the inner evaluation ran
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

private:
    ZqEVScript *s;
    QScriptEngine *prevEngine;
    quint64 prevStart;
};

ZqEVScript::ZqEVScript(QObject *parent)
    : QThread(parent)
    , includeRoot(ZqPaths::programDir())
{
}

ZqEVScript::~ZqEVScript() = default;

void ZqEVScript::run()
{
    busy = false;
    bool registered = false;
    {
        QMutexLocker lock(&dataMutex);
        for (const ZqObjectScript &o : qAsConst(objects))
            registered = registered || o.object == this;
    }
    if (!registered)
        addObject(this, QStringLiteral("SCRIPT"));
    if (inOwnThread())
        replaceEngine();
    else // the engine must live where the object lives
        QMetaObject::invokeMethod(this, [this] { if (!engine) replaceEngine(); }, Qt::QueuedConnection);
    qCDebug(lcScript) << objectName() << "engine thread started" << QThread::currentThread()
                      << "tasks run in" << thread();
    ready = true;
    readyGate.release();
    exec();
}

bool ZqEVScript::waitReady(int ms)
{
    if (!ready && readyGate.tryAcquire(1, ms))
        readyGate.release(); // for the next waiter
    return ready;
}

bool ZqEVScript::runFunction(const QString &func, bool chError)
{
    qCDebug(lcScript) << objectName() << "runFunction" << func << chError;
    return queueTask({func, ZqTaskScript::typeFunction, chError}, false);
}

bool ZqEVScript::runScript(const QString &script, bool chError)
{
    return queueTask({script, ZqTaskScript::typeScript, chError}, false);
}

bool ZqEVScript::isWaiting(const QString &script)
{
    const auto same = [&script](const ZqTaskScript &t) {
        return t.kind == ZqTaskScript::typeScript && t.text == script;
    };
    QMutexLocker lock(&taskMutex);
    return std::any_of(taskList.cbegin(), taskList.cend(), same)
        || std::any_of(heldTasks.cbegin(), heldTasks.cend(), same);
}

bool ZqEVScript::queueTask(const ZqTaskScript &task, bool force)
{
    QMutexLocker lock(&taskMutex);
    if (!enabled && !force)
        return false;
    busy = true;
    emit changedBusy(true);
    // The loads' own init calls are forced: they belong before the held tasks.
    const bool held = enablePending && !force;
    (held ? heldTasks : taskList).append(task);
    if (taskList.size() + heldTasks.size() < maxTasks) {
        if (!held)
            post(0, &ZqEVScript::evalTasks);
        return true;
    }
    enabled = false;
    qCWarning(lcScript) << objectName() << "overloaded with" << taskList.size() + heldTasks.size() << "tasks";
    emit sendMessage(this, tr("The script is overloaded. Big list of tasks. Script disabled.")
                         + QString::number(maxTasks), -1);
    return false;
}

void ZqEVScript::post(int ms, void (ZqEVScript::*slot)())
{
    if (ms <= 0)
        QMetaObject::invokeMethod(this, slot, Qt::QueuedConnection);
    else if (inOwnThread())
        QTimer::singleShot(ms, this, slot);
    else
        QMetaObject::invokeMethod(this, [this, ms, slot] { QTimer::singleShot(ms, this, slot); },
                                  Qt::QueuedConnection);
}

void ZqEVScript::evalTasks()
{
    if (loading) {
        qCDebug(lcScript) << objectName() << "tasks wait for a load";
        post(10, &ZqEVScript::evalTasks);
        return;
    }
    if (!evalMutex.tryLock()) {
        // An evaluation further up this thread drains the queue itself; a
        // reader in another thread lets go soon, so try again then.
        if (evalOwner != QThread::currentThreadId())
            post(10, &ZqEVScript::evalTasks);
        return;
    }
    evalOwner = QThread::currentThreadId();
    for (;;) {
        ZqTaskScript task;
        {
            QMutexLocker lock(&taskMutex);
            if (taskList.isEmpty())
                break;
            task = taskList.takeFirst();
        }
        evalTask(task);
    }
    releaseEval();
    dropRetiredEngines();
    QMutexLocker lock(&taskMutex);
    if (taskList.isEmpty() && !enablePending && busy.exchange(false))
        emit changedBusy(false);
}

void ZqEVScript::evalCodes()
{
    if (loading) // a load of this thread further up takes the new one from the queue
        return;
    QMutexLocker lock(&loadMutex);
    loading = true;
    const bool wasBusy = busy.exchange(true);
    for (;;) {
        SLoadCode load;
        {
            QMutexLocker tasks(&taskMutex);
            if (loadList.isEmpty())
                break;
            load = loadList.takeFirst();
        }
        {
            EvalHold hold(this);
            evalCode(load);
        }
        emit complete(load.code);
    }
    if (!wasBusy) { // otherwise the tasks that made it busy end it
        QMutexLocker tasks(&taskMutex);
        busy = !taskList.isEmpty();
    }
    loading = false;
    dropRetiredEngines();
}

void ZqEVScript::evalTask(const ZqTaskScript &task)
{
    taskTimer.restart();
    QString e;
    switch (task.kind) {
    case ZqTaskScript::typeFunction:
        if (task.chError && !isFuncDefined(task.text)) {
            qCDebug(lcScript) << objectName() << "not declared, completed without a call:" << task.text;
            emit complete(task.text);
        } else if (evaluate(task.text, &e) || !task.chError) {
            qCDebug(lcScript) << objectName() << task.text << "took" << taskTimer.elapsed() << "ms";
            emit complete(task.text);
        } else {
            emit error(e);
            emit sendMessage(this, tr("Error in function.") + e, -1);
        }
        break;
    case ZqTaskScript::typeScript:
        if (evaluate(task.text, &e) || !task.chError) {
            emit complete(QString());
        } else {
            emit error(e);
            emit sendMessage(this, tr("Error in script.") + e, -1);
        }
        break;
    default:
        break;
    }
}

// The caller holds evalMutex. Nothing of the engine is touched after the
// result is read, since a receiver of our signals may replace it.
bool ZqEVScript::evaluate(const QString &text, QString *errorText, int *errorLine)
{
    QScriptEngine *e = engine;
    if (!e) {
        *errorText = QStringLiteral("no script engine");
        return false;
    }
    // Inside a running call (a load while a script processes events) the
    // engine would evaluate in that call's scope: declare in the global one.
    const bool nested = e->isEvaluating();
    if (nested) {
        QScriptContext *global = e->pushContext();
        global->setActivationObject(e->globalObject());
        global->setThisObject(e->globalObject());
    }
    bool failed = false;
    {
        Running running(this, e);
        e->evaluate(text, QString(), 1);
        failed = e->hasUncaughtException();
        if (failed) {
            *errorText = e->uncaughtException().toString();
            if (errorLine)
                *errorLine = e->uncaughtExceptionLineNumber();
        }
        e->clearExceptions();
    }
    if (nested)
        e->popContext();
    return !failed;
}

bool ZqEVScript::isFuncDefined(const QString &nameFunc) const
{
    static const QRegularExpression arguments(QStringLiteral("[(].*[)]"),
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression rest(QStringLiteral(";.*"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QString name = QString(nameFunc).remove(arguments).simplified();
    QMutexLocker lock(&dataMutex);
    for (const QString &entry : functions) {
        if (QString(entry).remove(rest) == name)
            return true;
    }
    return false;
}

void ZqEVScript::reset()
{
    qCDebug(lcScript) << objectName() << "reset";
    QMutexLocker lock(&taskMutex);
    taskList.clear();
    heldTasks.clear();
    if (!busy && evaluating == 0)
        return;
    abortRunning();
    busy = false;
    emit changedBusy(false);
    emit sendMessage(this, tr("Script reset."), 1);
}

// Evaluations begun before this call are aborted from the engine's own
// thread: a running script there lets events through at least every second,
// so the abort always arrives.
void ZqEVScript::abortRunning()
{
    ++resetCount;
    if (inOwnThread())
        abortStale();
    else
        QMetaObject::invokeMethod(this, [this] { abortStale(); }, Qt::QueuedConnection);
}

void ZqEVScript::abortStale()
{
    if (evaluating > 0 && evalEngine && evalStartCount < resetCount) {
        qCDebug(lcScript) << objectName() << "evaluation aborted";
        evalEngine->abortEvaluation(QScriptValue(QScriptValue::UndefinedValue));
    }
}

void ZqEVScript::process()
{
    if (taskTimer.isValid() && taskTimer.elapsed() <= 5)
        return;
    QCoreApplication::processEvents();
    taskTimer.restart();
}

// A negative timeout waits as long as a running script may hold the engine,
// within evalWaitMs: the holder may be waiting for the caller's thread.
bool ZqEVScript::tryEval(double timeout)
{
    const Qt::HANDLE self = QThread::currentThreadId();
    // The engine's own script holds the lock: waiting could never end.
    if (evalOwner == self)
        return false;
    const int ms = timeout < 0 ? evalWaitMs : int(qMin(timeout, double(INT_MAX)));
    if (!evalMutex.tryLock(ms)) {
        if (timeout < 0)
            qCWarning(lcScript) << objectName() << "engine busy for" << evalWaitMs << "ms: value neither read nor set";
        return false;
    }
    evalOwner = self;
    return true;
}

void ZqEVScript::releaseEval()
{
    evalOwner = nullptr;
    evalMutex.unlock();
}

QVariant ZqEVScript::getValue(const QString &name, const QVariant &def, double timeout)
{
    if (!tryEval(timeout))
        return def;
    QVariant value = def;
    if (engine) {
        const QScriptValue v = engine->globalObject().property(name);
        if (v.isValid())
            value = v.toVariant();
    }
    releaseEval();
    return value;
}

bool ZqEVScript::setValue(const QString &name, const QVariant &value, double timeout)
{
    if (!tryEval(timeout))
        return false;
    if (engine) {
        engine->globalObject().setProperty(name, engine->toScriptValue(value),
                                           QScriptValue::KeepExistingFlags);
        QMutexLocker lock(&dataMutex);
        if (!values.contains(name))
            values.append(name);
    }
    releaseEval();
    return true;
}

// Object's thread: a new engine with every registered object.
void ZqEVScript::replaceEngine()
{
    Q_ASSERT(inOwnThread());
    EvalHold hold(this);
    QList<ZqObjectScript> registered;
    {
        QMutexLocker lock(&dataMutex);
        registered = objects;
    }
    {
        QMutexLocker lock(&taskMutex);
        if (engine)
            retired.append(engine);
        engine = new QScriptEngine(this);
        engine->setProcessEventsInterval(1000);
        for (const ZqObjectScript &o : qAsConst(registered)) {
            if (o.object)
                engine->globalObject().setProperty(o.name, wrap(o.object, o.reach), QScriptValue::KeepExistingFlags);
        }
    }
    dropRetiredEngines();
}

// An engine replaced while it evaluated goes once that evaluation returned.
void ZqEVScript::dropRetiredEngines()
{
    for (int i = retired.size() - 1; i >= 0; --i) {
        if (!retired.at(i)->isEvaluating())
            retired.takeAt(i)->deleteLater();
    }
}

void ZqEVScript::exposeObject(QObject *object, const QString &name, ZqObjectScript::Reach reach)
{
    if (!inOwnThread()) {
        const QPointer<QObject> guard(object);
        QMetaObject::invokeMethod(this, [this, guard, name, reach] {
            if (guard)
                exposeObject(guard, name, reach);
        }, Qt::QueuedConnection);
        return;
    }
    EvalHold hold(this);
    if (engine)
        engine->globalObject().setProperty(name, wrap(object, reach), QScriptValue::KeepExistingFlags);
}

// What holds a global name that a script-made element may not take: an
// object, function or variable; empty when the name is free or held by an
// element of the current run. From another thread only the registered
// objects are known.
QString ZqEVScript::nameHolder(const QString &name)
{
    {
        QMutexLocker lock(&dataMutex);
        for (const ZqObjectScript &o : qAsConst(tempObjects)) {
            if (o.name == name)
                return QString();
        }
        for (const ZqObjectScript &o : qAsConst(objects)) {
            if (o.name == name && o.object)
                return tr("object");
        }
    }
    if (!inOwnThread())
        return QString();
    EvalHold hold(this);
    const QScriptValue value = engine ? engine->globalObject().property(name) : QScriptValue();
    if (!value.isValid())
        return QString();
    if (value.isFunction())
        return tr("function");
    return value.isObject() ? tr("object") : tr("variable");
}

QScriptValue ZqEVScript::wrap(QObject *object, ZqObjectScript::Reach reach) const
{
    const QScriptEngine::QObjectWrapOptions options = reach == ZqObjectScript::Reach::OwnClass
                                                          ? QScriptEngine::ExcludeSuperClassContents
                                                          : QScriptEngine::QObjectWrapOptions();
    return engine->newQObject(object, QScriptEngine::QtOwnership, options);
}
