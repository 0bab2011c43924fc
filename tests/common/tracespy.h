#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <functional>

// Records the traces of one logging category, with the thread that wrote
// each, while it lives; other messages go on as before. Traces may come
// from any thread.
//
//     TraceSpy traces("veskar.app");
//     ...
//     QVERIFY(traces.contains("removeTab"));
class TraceSpy
{
public:
    struct Trace
    {
        QString text;
        QThread *thread;
    };

    // onTrace, when given, is called with each trace of the category in the
    // thread that wrote it.
    explicit TraceSpy(const char *category, std::function<void(const QString &)> onTrace = {})
        : category(category), onTrace(std::move(onTrace))
    {
        QLoggingCategory::setFilterRules(QStringLiteral("%1.debug=true").arg(QLatin1String(category)));
        active() = this;
        previous = qInstallMessageHandler(record);
    }
    ~TraceSpy()
    {
        qInstallMessageHandler(previous);
        active() = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    TraceSpy(const TraceSpy &) = delete;
    TraceSpy &operator=(const TraceSpy &) = delete;

    QList<Trace> traces() const
    {
        QMutexLocker lock(&mutex);
        return list;
    }
    // The traces that begin with `start`.
    QList<Trace> starting(const QString &start) const
    {
        QList<Trace> found;
        for (const Trace &t : traces())
            if (t.text.startsWith(start))
                found << t;
        return found;
    }
    bool contains(const QString &start) const { return !starting(start).isEmpty(); }

private:
    static TraceSpy *&active()
    {
        static TraceSpy *spy = nullptr;
        return spy;
    }
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        TraceSpy *spy = active();
        if (spy && context.category && qstrcmp(context.category, spy->category) == 0) {
            {
                QMutexLocker lock(&spy->mutex);
                spy->list.append({text, QThread::currentThread()});
            }
            if (spy->onTrace)
                spy->onTrace(text);
        } else if (spy && spy->previous) {
            spy->previous(type, context, text);
        }
    }

    const char *category;
    const std::function<void(const QString &)> onTrace;
    QtMessageHandler previous = nullptr;
    mutable QMutex mutex;
    QList<Trace> list;
};
