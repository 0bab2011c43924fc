#include "zqlog.h"

#include "zqfilewriter.h"
#include "zqlogapp.h"
#include "zqpaths.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <atomic>

namespace {

// The debug log's state: one set for the process, guarded by `mutex`.
struct DebugLog
{
    QMutex mutex;
    QFile *file = nullptr;       // created by the first line, never deleted
    QString baseName;            // without ".log"
    QString lastText;
    ZqLog *instance = nullptr;
    std::atomic<bool> enabled{false};
    bool failing = false;        // told once, until a line is written again
};

DebugLog &debugLog()
{
    static DebugLog log;
    return log;
}

// Set while this thread holds the debug log's mutex: a message raised then
// (a file warning, a trace) goes to the platform's handler instead of the
// log, which would wait for the mutex this very thread holds.
thread_local bool holdsDebugLog = false;

class DebugLock
{
public:
    DebugLock() : locker(&debugLog().mutex) { holdsDebugLog = true; }
    ~DebugLock() { holdsDebugLog = false; }

private:
    QMutexLocker locker;
};

const char *levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug;";
    case QtWarningMsg: return "warning;";
    case QtCriticalMsg: return "system;";
    case QtFatalMsg: return "fatal;";
    case QtInfoMsg: return "info;";
    }
    return "debug;";
}

QString dateName(const QDate &date)
{
    return QStringLiteral("%1%2%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QByteArray readAll(const QString &name, bool *ok)
{
    QFile f(name);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

} // namespace

ZqLog::ZqLog(QObject *parent)
    : QObject(parent)
{
    DebugLock lock;
    initDebugFileName();
}

ZqLog::~ZqLog() = default;

ZqLog *ZqLog::getInstance()
{
    DebugLog &d = debugLog();
    static QMutex creating;
    QMutexLocker locker(&creating);
    if (!d.instance)
        d.instance = new ZqLog;
    return d.instance;
}

bool ZqLog::isEnableDebug()
{
    return debugLog().enabled;
}

QString ZqLog::debugDir()
{
    return ZqPaths::programFile(QStringLiteral("debug"));
}

QStringList ZqLog::debugFiles()
{
    const QDir dir(debugDir());
    return {dir.filePath(QStringLiteral("debug.log")), dir.filePath(QStringLiteral("debug1.log")),
            dir.filePath(QStringLiteral("debug2.log"))};
}

QString ZqLog::messageLogFile(const QDate &date)
{
    return QDir(ZqPaths::programFile(QStringLiteral("log")))
        .filePath(QStringLiteral("%1/%2/%3.log").arg(date.year()).arg(date.month()).arg(dateName(date)));
}

// Under the debug log's mutex. A new program folder (tests move it) takes
// the file object along; otherwise it keeps its name across rotations.
void ZqLog::initDebugFileName()
{
    DebugLog &d = debugLog();
    const QString dir = debugDir();
    if (!QDir(dir).isReadable())
        QDir().mkpath(dir);
    d.baseName = QDir(dir).filePath(QStringLiteral("debug"));
    const QString name = d.baseName + QStringLiteral(".log");
    if (d.file && d.file->fileName() != name) {
        d.file->close();
        d.file->setFileName(name);
    }
}

// Under the debug log's mutex. The current file becomes the first backup
// last, so a failed step never costs the newest lines.
void ZqLog::deleteOldLogs()
{
    const QString base = debugLog().baseName;
    QFile::remove(base + QStringLiteral("2.log"));
    QFile::rename(base + QStringLiteral("1.log"), base + QStringLiteral("2.log"));
    QFile::remove(base + QStringLiteral("1.log"));
    QFile::rename(base + QStringLiteral(".log"), base + QStringLiteral("1.log"));
}

void ZqLog::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (holdsDebugLog) {
        qt_message_output(type, context, text);
        return;
    }
    DebugLog &d = debugLog();
    QString failure;
    {
        DebugLock lock;
        if (!d.file)
            d.file = new QFile(d.baseName + QStringLiteral(".log"));
        if (d.file->size() > maxDebugSize) {
            d.file->close();
            deleteOldLogs();
            initDebugFileName();
        }
        if (text != d.lastText) {
            const QString line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss:zzz")) + QLatin1Char(';')
                + QLatin1String(levelWord(type)) + QLatin1String(context.category ? context.category : "default")
                + QLatin1Char(';') + text + QStringLiteral("\r\n");
            QString why;
            const bool written = ZqFileWriter::append(*d.file, line.toLocal8Bit(), &why);
            if (!written && !d.failing)
                failure = tr("The debug log %1 is not written: %2").arg(d.file->fileName(), why);
            d.failing = !written;
        }
        d.lastText = text;
    }
    // Outside the lock: the message list traces what it is given.
    if (!failure.isEmpty() && d.instance)
        emit d.instance->writeFailed(failure);
}

void ZqLog::setEnableDebug(bool en)
{
    DebugLog &d = debugLog();
    if (en) {
        {
            DebugLock lock;
            initDebugFileName();
            qInstallMessageHandler(messageHandler);
        }
        // The layers' traces are off unless the debug log takes them.
        QLoggingCategory::setFilterRules(QStringLiteral("veskar.*.debug=true"));
        qCDebug(lcApp) << "<<<ZqLog::setEnableDebug start>>>";
    } else if (d.enabled) {
        qCDebug(lcApp) << "<<<ZqLog::setEnableDebug end>>>";
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(nullptr);
    }
    d.enabled = en;
    if (actionEnableDebug)
        actionEnableDebug->setChecked(en);
    emit changedDebug(en);
}

void ZqLog::clearDebug()
{
    qCDebug(lcApp) << "ZqLog::clearDebug()";
    DebugLog &d = debugLog();
    DebugLock lock;
    // The next line starts a new debug.log rather than writing into a deleted one.
    if (d.file)
        d.file->close();
    const QStringList files = debugFiles();
    for (int i = files.size() - 1; i >= 0; --i)
        QFile::remove(files.at(i));
}

// A failure is told once, until a line is written again: the message it
// becomes would otherwise come back here and fail anew.
void ZqLog::writeLog(QString name, QString data)
{
    qCDebug(lcApp) << "ZqLog::writeLog" << name << data;
    QString failure;
    {
        QMutexLocker locker(&logMutex);
        const QString fileName = messageLogFile(QDate::currentDate());
        QDir().mkpath(QFileInfo(fileName).path());
        QFile file(fileName);
        const QString line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" \"") + name
            + QStringLiteral("\"  \"") + data + QStringLiteral("\"\r\n");
        QString why;
        const bool written = ZqFileWriter::append(file, line.toLocal8Bit(), &why);
        if (!written && !messageLogFailing)
            failure = tr("The message log %1 is not written: %2").arg(fileName, why);
        messageLogFailing = !written;
    }
    if (!failure.isEmpty())
        emit writeFailed(failure);
}

QString ZqLog::saveDebugFile(QString dir, const QString &debugComment, const QString &userComment)
{
    qCDebug(lcApp) << "<<<SAVE DEBUG>>> -" << debugComment;
    QString failure;
    QString name;
    {
        DebugLock lock;
        if (dir.isEmpty())
            dir = debugDir();
        const QDateTime now = QDateTime::currentDateTime();
        name = QDir(dir).filePath(dateName(now.date()) + QLatin1Char('-') + now.time().toString(QStringLiteral("hhmmss"))
                                  + QLatin1Char('_') + QCoreApplication::applicationName() + QStringLiteral(".log"));
        QByteArray bundle =
            QStringLiteral("User comment: %1\nDebug comment: %2\n\n").arg(userComment, debugComment).toLocal8Bit();
        const QStringList files = debugFiles();
        bool ok = false;
        bundle += readAll(files.at(0), &ok);
        for (int i = 1; i < files.size(); ++i) {
            const QByteArray backup = readAll(files.at(i), &ok);
            if (ok)
                bundle += QStringLiteral("<<<FILE%1>>>\n").arg(i).toLatin1() + backup;
        }
        QString why;
        if (!ZqFileWriter::save(name, bundle, &why)) {
            failure = tr("The debug file %1 is not written: %2").arg(name, why);
            name.clear();
        }
    }
    if (!failure.isEmpty())
        emit getInstance()->writeFailed(failure);
    return name;
}

void ZqLog::setActionEnableDebug(QAction *action)
{
    if (actionEnableDebug)
        actionEnableDebug->disconnect(this);
    actionEnableDebug = action;
    if (!action)
        return;
    action->setCheckable(true);
    action->setChecked(isEnableDebug());
    connect(action, &QAction::toggled, this, &ZqLog::setEnableDebug);
}
