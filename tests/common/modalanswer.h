#pragma once

// Answers the modal dialogs a test opens, which the modal guard then leaves
// to it: every visible top-level widget of type W is handed to the answer
// while it stays open, e.g.
//
//     ModalAnswer<QMessageBox> ok([](QMessageBox *box) { box->done(QMessageBox::Ok); });
//     window->close();
//     QCOMPARE(ok.texts, QStringList{"Confirmation:"});

#include "modalguard.h"
#include "waitfor.h"
#include "whenopen.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

// Answers every modal widget of type W that opens, with `answer`, and again
// at each tick while it stays open: a dialog not yet ready for the answer
// when it first shows is answered anew. One still open after eventWaitMs is
// rejected, so that the test fails instead of hanging in its exec().
template<class W>
class ModalAnswer : public QObject
{
public:
    explicit ModalAnswer(std::function<void(W *)> answer)
        : answer(std::move(answer))
        , expect(ModalGuard::ofType<W>())
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            W *modal = openWindow<W>();
            if (modal != current) {
                current = modal;
                if (modal) {
                    texts << modal->windowTitle();
                    deadline = QDeadlineTimer(eventWaitMs);
                }
            }
            if (!modal)
                return;
            if (deadline.hasExpired()) {
                qWarning() << "still open, rejected:" << modal->windowTitle();
                modal->reject();
            } else {
                this->answer(modal);
            }
            if (!modal->isVisible())
                current = nullptr;
        });
        timer.start(20);
    }
    QStringList texts;

private:
    std::function<void(W *)> answer;
    ModalGuard::Expect expect;
    QPointer<W> current;
    QDeadlineTimer deadline;
    QTimer timer;
};
