#pragma once

#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <memory>

class ZqEVScriptTimer;

// An object scripts call as PROBE: counts calls, notes the calling thread
// and lets a test hold a script at a gate.
class ScriptProbe : public QObject
{
    Q_OBJECT

public:
    std::atomic<int> hits{0};
    std::atomic<QThread *> caller{nullptr};
    std::atomic<bool> open{false};
    QSemaphore entered;

public slots:
    void hit() { ++hits; }
    void mark() { caller = QThread::currentThread(); }
    void enter() { entered.release(); }
    bool isOpen() const { return open; }
};

// An engine hosted as the program hosts its two: named, its thread started
// and ready. OwnThread moves the object into its thread (the logic script);
// CallerThread leaves it in the test's thread, whose event loop then runs
// its tasks (the machine script). PROBE is registered.
class HostedScript
{
public:
    enum Hosting { CallerThread, OwnThread };

    explicit HostedScript(Hosting hosting = CallerThread);
    ~HostedScript();

    ZqEVScriptTimer *operator->() const { return script.get(); }
    ZqEVScriptTimer *get() const { return script.get(); }
    // The thread that evaluates this engine's scripts.
    QThread *evaluatingThread() const;

    // Sets the base code, enables and waits until init() has run; false on time-out.
    bool load(const QString &base);
    bool waitIdle();

    ScriptProbe probe;

private:
    std::unique_ptr<ZqEVScriptTimer> script;
};

// Everything an engine reports, recorded in the test's thread.
class ScriptRecorder : public QObject
{
public:
    explicit ScriptRecorder(ZqEVScriptTimer *script);
    void clear();
    // Runs `script` on `s` and answers what it wrote to the console, or its
    // errors when it failed, or "<not run>".
    QStringList run(HostedScript &s, const QString &script);

    QStringList completed;
    QStringList errors;
    QStringList console;
    QStringList messages; // text and code as "text|code"
    QList<bool> busy;
};
