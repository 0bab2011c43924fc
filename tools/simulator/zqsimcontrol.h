#ifndef ZQSIMCONTROL_H
#define ZQSIMCONTROL_H

#include <QObject>
#include <QStringList>
#include <QVector>
#include <functional>

class QLocalServer;
class QSocketNotifier;
class ZqSimClock;
class ZqSimDevice;
class ZqSimFaults;
class ZqSimFrameLog;

// Line commands for tests, from standard input or a local socket. Every
// command answers with its output lines and then "ok" or "error: <why>".
class ZqSimControl : public QObject
{
    Q_OBJECT
public:
    ZqSimControl(ZqSimDevice *device, ZqSimFaults *faults, QObject *parent);

    QStringList execute(const QString &line);
    void listenStdin();
    bool listenLocal(const QString &name, QString *error);
    static QString helpText();

signals:
    void quitRequested();

private:
    // Fills out and returns an empty text, or returns what was wrong.
    using Handler = std::function<QString(const QStringList &args, QStringList &out)>;
    struct Command { QString name; QString usage; QString help; Handler run; };
    static QVector<Command> table(ZqSimControl *self);
    void readStdin();
    QString beyond(int input, const QStringList &args, const QString &usage);

    ZqSimDevice *m_device;
    ZqSimFaults *m_faults;
    ZqSimClock *m_clock;
    ZqSimFrameLog *m_log;
    QVector<Command> m_commands;
    QSocketNotifier *m_stdin = nullptr;
    QByteArray m_stdinBuffer;
    QLocalServer *m_server = nullptr;
};

#endif
