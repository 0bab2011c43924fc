#include "zqstartprogress.h"

#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <atomic>

struct ZqStartProgress::State
{
    QPointer<QProgressDialog> dialog;   // GUI thread only
    bool closed = false;                // GUI thread only
    std::atomic<bool> cancelled{false};
};

namespace {
// Widget work runs in the GUI thread: at once there, posted from elsewhere.
bool inGuiThread()
{
    return QThread::currentThread() == qApp->thread();
}

template <class F> void onGui(F work)
{
    if (inGuiThread())
        work();
    else
        QMetaObject::invokeMethod(qApp, work, Qt::QueuedConnection);
}

// A start in the GUI thread keeps the window alive: the dialog shows once its
// minimum duration has passed, paints, and its cancel button is heard.
void keepWindowAlive()
{
    if (inGuiThread())
        QCoreApplication::processEvents();
}
} // namespace

ZqStartProgress::ZqStartProgress(QObject *owner, const QString &label)
{
    auto *window = qobject_cast<QWidget *>(owner);
    if (!window || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    state = std::make_shared<State>();
    onGui([s = state, w = QPointer<QWidget>(window), label] {
        if (s->closed || !w)
            return;
        auto *d = new QProgressDialog(label, QApplication::translate("ZqGMachine", "Cancel"), 0, 100, w);
        d->setWindowModality(Qt::WindowModal);
        QObject::connect(d, &QProgressDialog::canceled, d, [s] { s->cancelled = true; });
        d->setValue(0);
        s->dialog = d;
    });
    keepWindowAlive();
}

ZqStartProgress::~ZqStartProgress()
{
    if (!state)
        return;
    onGui([s = state] {
        s->closed = true;
        delete s->dialog;
    });
}

void ZqStartProgress::setValue(int percent)
{
    if (!state)
        return;
    onGui([s = state, percent] {
        if (s->dialog)
            s->dialog->setValue(percent);
    });
    keepWindowAlive();
}

bool ZqStartProgress::isCancelled() const
{
    return state && state->cancelled;
}
