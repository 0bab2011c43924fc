#pragma once

#include <QAction>
#include <QDate>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

// The two logs of the program.
//
// The debug log takes every message of the process, from every thread,
// through the installed message handler into "debug/debug.log" next to the
// program; above maxDebugSize bytes it rotates into debug1.log and
// debug2.log. Its state is one set for the process, shared by every
// instance; getInstance() is the one program entry switches on.
//
// The message log takes the operator messages, one file a day in
// "log/<year>/<month>/<year><month><day>.log", written by the instance the
// main window connects to the message list.
//
// Both are appended to a line at a time; a line that does not fit on the
// disk is taken back whole. writeFailed tells the operator once, until a
// line is written again.
class ZqLog : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maxDebugSize = 1024000;

    explicit ZqLog(QObject *parent = nullptr);
    ~ZqLog() override;

    static ZqLog *getInstance();
    static bool isEnableDebug();

    // The debug log and its two backups, newest first.
    static QString debugDir();
    static QStringList debugFiles();
    // The message log file of one day; no leading zeros anywhere.
    static QString messageLogFile(const QDate &date);

    // Joins the comments, the debug log and its backups into one file in
    // `dir` (the debug folder when empty), named by the present date and time.
    static QString saveDebugFile(QString dir, const QString &debugComment, const QString &userComment);

    // The menu's checkable switch of the debug log.
    void setActionEnableDebug(QAction *action);
    QAction *getActionEnableDebug() const { return actionEnableDebug; }

signals:
    void changedDebug(bool enable);
    // Any thread: the debug log on the process-wide instance, the message
    // log on its own; the bundle on the process-wide instance too.
    void writeFailed(QString text);

public slots:
    void writeLog(QString name, QString data);
    void setEnableDebug(bool en);
    void clearDebug();

private:
    static void initDebugFileName();
    static void deleteOldLogs();
    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QMutex logMutex;
    bool messageLogFailing = false;   // logMutex
    QPointer<QAction> actionEnableDebug;
};
