#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QScriptValue>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <atomic>

#include "sloadcode.h"
#include "zqdamagedfile.h"
#include "zqobjectscript.h"
#include "zqscriptdata.h"
#include "zqtaskscript.h"

class QScriptEngine;

// One ECMAScript engine behind a thread object, with a queue of function-call
// and script-text tasks that any thread may fill.
//
// Every use of the engine (creation, replacement, loads and tasks) happens in
// the thread the object belongs to: the thread of its own when the creator
// moves the object into it, otherwise the creator's thread (whose event loop
// then runs the tasks). Work from other threads is posted there; enabling
// from another thread waits for it there. Only getValue/setValue touch the
// engine from the caller's thread, and only while no evaluation runs.
//
// changedBusy and sendMessage are emitted while taskMutex is held: a receiver
// connected directly must not queue work on, reset or enable this engine.
class ZqEVScript : public QThread
{
    Q_OBJECT
    Q_PROPERTY(int hideMethodCount READ getHideMethodCount CONSTANT)

public:
    explicit ZqEVScript(QObject *parent = nullptr);
    ~ZqEVScript() override;

    static constexpr int hiddenMethods = 18; // the thread base's 11 methods and our 7 signals
    static constexpr int maxTasks = 50;      // a queue this long disables the engine
    // The longest getValue/setValue without a timeout waits for a running script; tests shorten it.
    static inline int evalWaitMs = 30000;

    // Set by the started thread. An engine left in the creator's thread is
    // made by that thread's next event processing, before any posted work.
    bool isReady() const { return ready; }
    // Ready, waiting for the started thread at most ms.
    bool waitReady(int ms);
    bool isEnable() const { return enabled; }

    // Base script, include files and registered objects.
    void setBaseFile(const QString &file);
    QString getBaseCode();
    // `written`, when given, tells whether the base file (if one is set) was written.
    bool setBaseCode(const QString &code, bool reload, bool *written = nullptr);
    // The base file's text as it was read from it: setBaseCode without
    // writing it back; without reload it is taken while busy too.
    bool loadBaseCode(const QString &code, bool reload);
    void setIncludeRoot(const QString &folder);
    QString getIncludeRoot() const;
    void addWeakFunction(const QString &name, const QString &param, const QString &ret,
                         const QString &defscript);
    bool addObject(QObject *object, const QString &name, const QString &resetCode = QString(),
                   ZqObjectScript::Reach reach = ZqObjectScript::Reach::Whole);
    bool setObject(QObject *object, const QString &name);
    // Whether a script-made element (`element` says which, as "Button") may
    // become the global `name`: not over a registered object, a built-in or
    // the script's own function or variable, which scripts would lose; over
    // an element of the current run it may (scripts make them again). A
    // refusal is told to the operator.
    bool mayTakeName(const QString &name, const QString &element);
    void includeOneFile(const QString &file);
    bool setProperty(const QString &name, const QScriptValue &value);
    using QObject::setProperty;

    void clearData();
    ZqScriptData getData() const;
    void setData(const ZqScriptData &data);

    // Script files: Windows-1251 text, read byte for byte (any line end);
    // one that begins with the UTF-8 byte-order mark is UTF-8 and stays so.
    // Saving refuses a text that the file's encoding cannot hold and writes
    // through ZqFileWriter; `error` gets the reason.
    static QString loadScriptFile(const QString &file, bool *ok = nullptr);
    static bool saveScriptFile(const QString &file, const QString &text, QString *error = nullptr);
    // Why the text cannot be written to the file in its encoding (without
    // a file: in the code page); empty when it can.
    static QString cannotEncode(const QString &text, const QString &file = QString());
    // Where a script's text cannot be a script at all (a cut or junk file),
    // by its line and the engine's reason; nothing when it can.
    static ZqFileProblem checkScript(const QString &text);

    // Pattern scans of script text (no parser); the editor relies on the same results.
    static QString removeComment(QString text);
    static QStringList findFunctions(const QString &text);
    static QStringList findVars(const QString &text);

    // Whether a script-text task of exactly this text is queued and not yet begun.
    bool isWaiting(const QString &script);

    // Lines run once just before the next init() of the base script.
    QStringList codeBeforeInit;

signals:
    void complete(const QString &text);
    void changedBusy(bool busy);
    void changedComment(const QString &name, const QString &comment);
    void sendMessage(QObject *sender, const QString &text, int code);
    void error(const QString &text);
    void sendConsole(const QString &text);
    void sendClearConsole();

public slots:
    void reset();
    void includeFile(const QString &nameFile);
    void setEnable(bool enable);
    void setEnable() { setEnable(true); }
    void console(const QString &txt) { emit sendConsole(txt); }
    void clearConsole() { emit sendClearConsole(); }
    void process();
    bool isBusy() const { return busy || evaluating > 0; }
    // Called from inside an evaluation of this engine (a script's own call).
    bool isRunningHere() const { return evaluating > 0 && inOwnThread(); }
    int getHideMethodCount() const { return hiddenMethods; }

private slots:
    void evalTasks();
    void evalCodes();
    void initCode(const QString &text);

public:
    Q_INVOKABLE QString getBaseFile() const;
    Q_INVOKABLE bool runFunction(const QString &func, bool chError = true);
    Q_INVOKABLE bool runScript(const QString &script, bool chError = true);
    Q_INVOKABLE QVariant getValue(const QString &name, const QVariant &def = QVariant(), double timeout = 0);
    Q_INVOKABLE bool setValue(const QString &name, const QVariant &value, double timeout = 0);
    Q_INVOKABLE bool isFuncDefined(const QString &nameFunc) const;
    Q_INVOKABLE void addIncludeWeakFunction(const QString &name, const QString &param = QString(),
                                            const QString &ret = QString(),
                                            const QString &defscript = QString());

protected:
    void run() override;

    bool inOwnThread() const { return QThread::currentThread() == thread(); }

private:
    class EvalHold;
    class Running;

    bool queueTask(const ZqTaskScript &task, bool force);
    void evalTask(const ZqTaskScript &task);
    void evalCode(const SLoadCode &load);
    bool evaluate(const QString &text, QString *errorText, int *errorLine = nullptr);
    void post(int ms, void (ZqEVScript::*slot)());
    void enableEngine();
    void abortRunning();
    void releaseHeldTasks();
    void replaceEngine();
    void exposeObject(QObject *object, const QString &name, ZqObjectScript::Reach reach);
    QScriptValue wrap(QObject *object, ZqObjectScript::Reach reach) const;
    void dropRetiredEngines();
    void abortStale();
    bool tryEval(double timeout);
    void releaseEval();
    QString assembleLoadText(int *baseLine) const;
    QString nameHolder(const QString &name);
    bool takeBaseCode(const QString &code, bool reload, bool save, bool *written);
    static QString weakFunctionEntry(const QString &name, const QString &param, const QString &ret,
                                     const QString &defscript);

    QScriptEngine *engine = nullptr; // written in the object's thread under evalMutex
    QList<QScriptEngine *> retired;  // replaced engines still evaluating
    QElapsedTimer taskTimer;

    std::atomic<bool> busy{false};
    std::atomic<bool> enabled{false};
    std::atomic<bool> ready{false};
    QSemaphore readyGate; // released once ready is set
    std::atomic<bool> loading{false};
    std::atomic<int> evaluating{0};

    // reset() counts up; an evaluation that began before the count it sees is aborted.
    std::atomic<quint64> resetCount{0};
    quint64 evalStartCount = 0;              // of the innermost running evaluation
    QScriptEngine *evalEngine = nullptr;     // its engine

    QList<ZqTaskScript> taskList;
    QList<ZqTaskScript> heldTasks; // queued while an enable waits: run after its load
    bool enablePending = false;    // guarded by taskMutex
    QList<SLoadCode> loadList;

    // Order: evalMutex or loadMutex before taskMutex; dataMutex is a leaf.
    // evalMutex is held by the object's thread while it uses the engine and
    // by getValue/setValue while they do; evalOwner names the holder.
    QMutex taskMutex;
    QMutex evalMutex;
    QMutex loadMutex;
    mutable QMutex dataMutex;
    std::atomic<Qt::HANDLE> evalOwner{nullptr};

    // Guarded by dataMutex.
    QString baseCode;
    QString baseFile;
    QString includeRoot;
    QList<ZqObjectScript> objects;
    QList<ZqObjectScript> tempObjects;
    QStringList includeFiles;
    QStringList functions;
    QStringList values;
    QStringList vars;
    QStringList weakFunctions;
    QStringList includeWeakFunctions;
};
