#pragma once

#include <QList>
#include <QMutex>
#include <atomic>

#include "zqevscript.h"

class QTimer;

// A script engine with timers in the manner of browser scripts: a text runs
// once after a delay or repeatedly, queued as a script task of this engine.
// Any reported script error stops every timer.
//
// The timers live in the object's thread. Any thread may set, clear and ask
// about them without waiting for that thread (the other engine's scripts
// reach them through MSCRIPT and LSCRIPT), so a timer is named by an id of
// its own, given at once, rather than by the platform's id of the running timer.
class ZqEVScriptTimer : public ZqEVScript
{
    Q_OBJECT

public:
    explicit ZqEVScriptTimer(QObject *parent = nullptr);

    static constexpr int minDelay = 10; // ms

public slots:
    int setTimeout(const QString &func, long ms);
    int setInterval(const QString &func, long ms);
    void clearTimeout(int id);
    void clearTimeout() { clearTimeout(0); }
    void clearInterval(int id);
    void clearInterval() { clearInterval(0); }
    bool isInterval(int id) const;
    bool isTimeout(int id) const;

protected:
    void run() override;

private:
    struct Timer
    {
        int id;
        QTimer *timer; // a child of the engine object; null until made in its thread
    };

    int addTimer(QList<Timer> &list, const QString &func, long ms);
    void makeTimer(QList<Timer> &list, int id, const QString &func, int ms);
    void fired(QList<Timer> &list, int id, const QString &func);
    void clear(QList<Timer> &list, int id);
    bool has(const QList<Timer> &list, int id) const;

    mutable QMutex timerMutex; // guards both lists; nothing is called while it is held
    QList<Timer> timeouts;     // one-shot, not yet fired or cleared
    QList<Timer> intervals;    // repeating, not yet cleared
    std::atomic<int> lastId{0};
};
