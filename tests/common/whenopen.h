#pragma once

// Acts on a dialog or pop-up from inside its own exec(): the first visible
// window of class T itself (not of a class derived from it: whenOpen<QDialog>
// leaves a QMessageBox to the modal guard) is handed to `act` once it opens
// (checked every 10 ms, for at most eventWaitMs, and no longer than `context`
// lives). Until then a box of class T is expected, and the one handed over
// stays the test's.

#include "modalguard.h"
#include "waitfor.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// The first visible top-level widget of type T or of a type derived from it.
template<class T>
T *openWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

template<class T>
void whenOpen(QObject *context, std::function<void(T *)> act)
{
    auto *timer = new QTimer(context);
    const QDeadlineTimer deadline(eventWaitMs);
    const ModalGuard::Match ofClass = ModalGuard::ofClass<T>();
    auto expect = std::make_shared<ModalGuard::Expect>(ofClass);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, act, expect, ofClass] {
        T *w = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (!w && top->isVisible() && ofClass(top))
                w = static_cast<T *>(top);
        if (!w && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (w) {
            ModalGuard::claim(w);
            act(w);
        }
    });
    timer->start(10);
}
