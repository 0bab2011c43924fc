/*
 * Runs a script engine for tests and collects what it reports. The constructor leaves the engine
 * started with PROBE registered, load() hands over base code, and ScriptRecorder::run() empties
 * its lists, starts one script and reads them after waitIdle(). The wait turns this thread's event
 * loop, which an engine without its own thread needs to run its tasks.
 */
#include "scriptprobe.h"

#include <QtTest>

#include "waitfor.h"
#include "zqevscripttimer.h"

HostedScript::HostedScript(Hosting hosting)
    : script(new ZqEVScriptTimer)
{
    script->setObjectName(hosting == OwnThread ? QStringLiteral("LScript") : QStringLiteral("MScript"));
    // The engine is itself a QThread; moved into itself before start(), it handles queued calls in
    // its own thread.
    if (hosting == OwnThread)
        script->moveToThread(script.get());
    script->start();
    if (!script->waitReady(eventWaitMs))
        qFatal("script engine thread not ready");
    QCoreApplication::processEvents(); // an engine of this thread is made here
    script->addObject(&probe, QStringLiteral("PROBE"));
}

HostedScript::~HostedScript()
{
    script->quit();
    script->wait();
}

QThread *HostedScript::evaluatingThread() const
{
    return script->thread();
}

bool HostedScript::load(const QString &base)
{
    script->setBaseCode(base, false);
    script->setEnable(true);
    return waitIdle();
}

bool HostedScript::waitIdle()
{
    if (!QTest::qWaitFor([this] { return !script->isBusy(); }, eventWaitMs))
        return false;
    QCoreApplication::processEvents(); // what an engine thread reported on its way
    return true;
}

ScriptRecorder::ScriptRecorder(ZqEVScriptTimer *script)
{
    // With the recorder as context object, signals from an engine thread arrive queued in the
    // recorder's thread, so the lists need no lock.
    connect(script, &ZqEVScript::complete, this, [this](const QString &t) { completed << t; });
    connect(script, &ZqEVScript::error, this, [this](const QString &t) { errors << t; });
    connect(script, &ZqEVScript::sendConsole, this, [this](const QString &t) { console << t; });
    connect(script, &ZqEVScript::changedBusy, this, [this](bool b) { busy << b; });
    connect(script, &ZqEVScript::sendMessage, this, [this](QObject *, const QString &t, int code) {
        messages << t + QLatin1Char('|') + QString::number(code);
    });
}

void ScriptRecorder::clear()
{
    completed.clear();
    errors.clear();
    console.clear();
    messages.clear();
    busy.clear();
}

QStringList ScriptRecorder::run(HostedScript &s, const QString &script)
{
    clear();
    if (!s->runScript(script) || !s.waitIdle())
        return {QStringLiteral("<not run>")};
    // Errors win: a script that writes a line and then fails answers with its errors alone.
    return errors.isEmpty() ? console : errors;
}
