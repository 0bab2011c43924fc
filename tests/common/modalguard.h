#pragma once

// Put before every test source by the build; at work in each test program
// with widgets. A modal dialog in an exec() that the test does not answer
// fails the test at once, naming its title and text, and is closed: no test
// waits on a box nobody answers. ModalAnswer and whenOpen declare the boxes
// they answer (a box a ModalAnswer's answer leaves open is not answered);
// a test that answers one otherwise declares it:
//
//     ModalGuard::Expect boxes(ModalGuard::ofType<QMessageBox>());
//
// A box answered in its first moments (a click posted before its exec())
// needs no declaration: the guard refuses a box only once it has seen it on
// top at two of its ticks with no window shown or hidden in between.

#include "waitfor.h"

#ifdef QT_WIDGETS_LIB

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QtTest/qtestcase.h>

#include <functional>
#include <list>

class ModalGuard : public QObject
{
public:
    using Match = std::function<bool(QWidget *)>;

    // While it lives, a box that matches is the test's to answer.
    class Expect
    {
    public:
        explicit Expect(Match match) : it(expected.insert(expected.end(), std::move(match))) {}
        ~Expect() { expected.erase(it); }
        Expect(const Expect &) = delete;
        Expect &operator=(const Expect &) = delete;

    private:
        std::list<Match>::iterator it;
    };

    template<class T>
    static Match ofType()
    {
        return [](QWidget *w) { return qobject_cast<T *>(w) != nullptr; };
    }

    // Of class T itself: a box of a class derived from it (a QMessageBox for
    // a QDialog) is not the one asked for.
    template<class T>
    static Match ofClass()
    {
        return [](QWidget *w) { return w && w->metaObject() == &T::staticMetaObject; };
    }

    // The test answers this box for as long as it stays: whatever else
    // opens meanwhile is judged on its own.
    static void claim(QWidget *box) { claimed.append(box); }

    // An answer meant for this box has left it open: unless another takes
    // it, it is refused as one it does not answer.
    static void leftOpen(QWidget *box) { unanswered.append(box); }

    // The box as the failure names it: its class, title and texts.
    static QString describe(QWidget *box)
    {
        QStringList texts;
        if (auto *message = qobject_cast<QMessageBox *>(box)) {
            texts << message->text() << message->informativeText();
        } else {
            for (QLabel *label : box->findChildren<QLabel *>())
                if (label->window() == box)
                    texts << label->text();
        }
        texts.removeAll(QString());
        const QString what = unanswered.contains(box) ? QStringLiteral("modal box its answer leaves open")
                                                      : QStringLiteral("unexpected modal box");
        return QStringLiteral("%1 %2 \"%3\": %4")
            .arg(what, QLatin1String(box->metaObject()->className()), box->windowTitle(), texts.join(QStringLiteral(" | ")));
    }

    // The modal dialog on top, unless an answer expects it. One beneath it
    // is not what holds the test up (a modal editor a test shows without
    // exec() sits there while the boxes it opens come and go). A progress
    // dialog asks nothing: it goes with its work.
    static QDialog *unexpectedBox()
    {
        claimed.removeAll(nullptr);
        unanswered.removeAll(nullptr);
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || qobject_cast<QProgressDialog *>(dialog))
            return nullptr;
        return isExpected(dialog) ? nullptr : dialog;
    }

    // Ticks so far, for a test of the guard that lets it look a few times.
    static int ticks() { return tickCount; }

    static void install()
    {
        if (!installed && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            installed = true;
            new ModalGuard(QCoreApplication::instance());
        }
    }

private:
    explicit ModalGuard(QObject *parent) : QObject(parent)
    {
        parent->installEventFilter(this);
        connect(&timer, &QTimer::timeout, this, &ModalGuard::tick);
        timer.start(tickMs);
    }

    // Counts the windows shown and hidden: a box seen on top twice with
    // others open and gone between (file dialogs it opened one after the
    // other) was not waited on all the while.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && object->isWidgetType()
            && static_cast<QWidget *>(object)->isWindow())
            ++windowChanges;
        return false;
    }

    static bool isExpected(QWidget *box)
    {
        for (const Match &match : expected)
            if (match(box))
                return true;
        return claimed.contains(box);
    }

    // Only a box in an event loop of its own can hold the test up.
    void tick()
    {
        ++tickCount;
        QDialog *box = QThread::currentThread()->loopLevel() > 0 ? unexpectedBox() : nullptr;
        if (box && box == suspect && windowChanges == suspectChanges) {
            refuse(box);
            box = nullptr;
        }
        suspect = box;
        suspectChanges = windowChanges;
    }

    // Failed, the waits under way ended, and the box closed so that the
    // test's code runs on to its end.
    static void refuse(QDialog *box)
    {
        const QByteArray report = describe(box).toUtf8();
        if (!QTest::currentTestFunction())
            qFatal("%s", report.constData());
        QTest::qFail(report.constData(), __FILE__, __LINE__);
        cutRunningWaits();
        box->done(QDialog::Rejected);
        if (box->isVisible()) // its done() keeps it: hidden, its exec() ends all the same
            box->hide();
    }

    static constexpr int tickMs = 50;
    static inline std::list<Match> expected;
    static inline QList<QPointer<QWidget>> claimed;
    static inline QList<QPointer<QWidget>> unanswered;
    static inline bool installed = false;
    static inline int tickCount = 0;
    QTimer timer;
    QPointer<QDialog> suspect;
    quint64 windowChanges = 0;
    quint64 suspectChanges = 0;
};

inline void installModalGuard()
{
    ModalGuard::install();
}
Q_COREAPP_STARTUP_FUNCTION(installModalGuard)

#endif
