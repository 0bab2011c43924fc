/*
 * Measures named stretches of time, each as the difference between two readings of one clock that
 * starts with the object.
 */
#include "zqtimerscript.h"

ZqTimerScript::ZqTimerScript(QObject *parent)
    : QObject(parent)
{
    clock.start();
}

void ZqTimerScript::start(const QString &name)
{
    watches[name] = {clock.elapsed(), 0, true};
}

void ZqTimerScript::restart(const QString &name)
{
    start(name);
}

void ZqTimerScript::stop(const QString &name)
{
    // A second stop keeps the first count, and an unknown name creates no entry; start() alone
    // does, overwriting an earlier one.
    const auto watch = watches.find(name);
    if (watch == watches.end() || !watch->running)
        return;
    watch->count = clock.elapsed() - watch->start;
    watch->running = false;
}

qint64 ZqTimerScript::getCount(const QString &name) const
{
    const auto watch = watches.constFind(name);
    if (watch == watches.constEnd())
        return 0;
    return watch->running ? clock.elapsed() - watch->start : watch->count;
}

qint64 ZqTimerScript::getCountMS(const QString &name) const
{
    return getCount(name);
}
