#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QString>

// The script object TIMER: named stop-watches in milliseconds on one
// monotonic clock, so a change of the wall clock never bends a wait.
// Each engine has its own and calls it only from its evaluating thread.
class ZqTimerScript : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int hideMethodCount READ getHideMethodCount CONSTANT)

public:
    explicit ZqTimerScript(QObject *parent = nullptr);

    int getHideMethodCount() const { return QObject::staticMetaObject.methodCount(); }

    // A number given by a script arrives as its decimal text: 10 and "10" are one watch.
    Q_INVOKABLE void start(const QString &name);
    Q_INVOKABLE void restart(const QString &name);
    Q_INVOKABLE void stop(const QString &name);
    Q_INVOKABLE qint64 getCount(const QString &name) const;
    // The same count; kept under this name for the scripts that use it.
    Q_INVOKABLE qint64 getCountMS(const QString &name) const;

private:
    struct STimerScript
    {
        qint64 start = 0; // clock reading at the last start
        qint64 count = 0; // kept at the stop; 0 while running
        bool running = false;
    };

    QMap<QString, STimerScript> watches;
    QElapsedTimer clock;
};
