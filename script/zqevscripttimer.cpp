#include "zqevscripttimer.h"

#include <QTimer>
#include <algorithm>
#include <climits>

#include "zqlogscript.h"

namespace {
template<typename List>
auto findTimer(List &list, int id)
{
    return std::find_if(list.begin(), list.end(), [id](const auto &t) { return t.id == id; });
}
}

ZqEVScriptTimer::ZqEVScriptTimer(QObject *parent)
    : ZqEVScript(parent)
{
    // Runs where error is emitted, at once, so a failing periodic text stops.
    connect(this, &ZqEVScript::error, this, [this] {
        clearTimeout(0);
        clearInterval(0);
        emit sendConsole(QStringLiteral("clear timeouts"));
    }, Qt::DirectConnection);
}

void ZqEVScriptTimer::run()
{
    ZqEVScript::run();
    // Timers of this thread go with it, before its event dispatcher does.
    if (inOwnThread()) {
        clear(timeouts, 0);
        clear(intervals, 0);
    }
}

int ZqEVScriptTimer::setTimeout(const QString &func, long ms)
{
    return addTimer(timeouts, func, ms);
}

int ZqEVScriptTimer::setInterval(const QString &func, long ms)
{
    return addTimer(intervals, func, ms);
}

int ZqEVScriptTimer::addTimer(QList<Timer> &list, const QString &func, long ms)
{
    const int id = ++lastId;
    const int delay = int(std::clamp<long>(ms, minDelay, INT_MAX));
    {
        QMutexLocker lock(&timerMutex);
        list.append({id, nullptr});
    }
    if (inOwnThread())
        makeTimer(list, id, func, delay);
    else
        QMetaObject::invokeMethod(this, [this, &list, id, func, delay] { makeTimer(list, id, func, delay); },
                                  Qt::QueuedConnection);
    return id;
}

// Object's thread.
void ZqEVScriptTimer::makeTimer(QList<Timer> &list, int id, const QString &func, int ms)
{
    QMutexLocker lock(&timerMutex);
    const auto entry = findTimer(list, id);
    if (entry == list.end()) // cleared before it started
        return;
    auto *timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer); // never sooner than asked
    timer->setSingleShot(&list == &timeouts);
    connect(timer, &QTimer::timeout, this, [this, &list, id, func] { fired(list, id, func); });
    timer->start(ms);
    entry->timer = timer;
}

void ZqEVScriptTimer::fired(QList<Timer> &list, int id, const QString &func)
{
    {
        QMutexLocker lock(&timerMutex);
        const auto entry = findTimer(list, id);
        if (entry == list.end()) // cleared, its deletion on the way
            return;
        if (&list == &timeouts) {
            entry->timer->deleteLater();
            list.erase(entry);
        }
    }
    runScript(func, true); // refused without a word while disabled
}

void ZqEVScriptTimer::clearTimeout(int id)
{
    qCDebug(lcScript) << objectName() << "clearTimeout" << id;
    clear(timeouts, id);
}

void ZqEVScriptTimer::clearInterval(int id)
{
    qCDebug(lcScript) << objectName() << "clearInterval" << id;
    clear(intervals, id);
}

bool ZqEVScriptTimer::isTimeout(int id) const
{
    return has(timeouts, id);
}

bool ZqEVScriptTimer::isInterval(int id) const
{
    return has(intervals, id);
}

// id 0: every timer of the list. A timer is deleted in its own thread, which
// also stops it there; one that fires before that finds itself gone.
void ZqEVScriptTimer::clear(QList<Timer> &list, int id)
{
    QList<QTimer *> gone;
    {
        QMutexLocker lock(&timerMutex);
        for (auto it = list.begin(); it != list.end();) {
            if (id == 0 || it->id == id) {
                gone.append(it->timer);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (QTimer *timer : qAsConst(gone)) {
        if (timer)
            timer->deleteLater();
    }
}

bool ZqEVScriptTimer::has(const QList<Timer> &list, int id) const
{
    QMutexLocker lock(&timerMutex);
    return id == 0 ? !list.isEmpty() : findTimer(list, id) != list.cend();
}
