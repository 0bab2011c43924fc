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

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <list>

// Answers every modal widget of type W that opens, with `answer`, and again
// at each tick while it stays open: a dialog not yet ready for the answer
// when it first shows is answered anew. One the answer still leaves open
// after a few tries is no longer its: the modal guard fails the test on it
// at once, naming it, unless another answer takes it.
template<class W>
class ModalAnswer : public QObject
{
public:
    explicit ModalAnswer(std::function<void(W *)> answer)
        : answer(std::move(answer))
        , expect([this](QWidget *w) {
            auto *box = qobject_cast<W *>(w);
            return box && !isGivenUp(box);
        })
    {
        QTimer::singleShot(tickMs, this, &ModalAnswer::tick);
    }
    QStringList texts;

private:
    static constexpr int tickMs = 20;
    static constexpr int tries = 3;

    // A box shown, and how many answers have left it open so far.
    struct Shown
    {
        QPointer<W> box;
        int leftOpen = 0;
        bool answering = false;
    };

    typename std::list<Shown>::iterator find(W *box)
    {
        return std::find_if(shown.begin(), shown.end(), [box](const Shown &s) { return box && s.box == box; });
    }

    bool isGivenUp(W *box)
    {
        const auto s = find(box);
        return s != shown.end() && s->leftOpen >= tries;
    }

    // The box to answer: the one on top if it is a W, else the first open
    // one; never one whose answer is still under way further up this
    // thread (that answer may be waiting on a box it opened).
    W *next()
    {
        const auto open = [this](W *box) {
            if (!box || !box->isVisible())
                return false;
            const auto s = find(box);
            return s == shown.end() || (!s->answering && s->leftOpen < tries);
        };
        if (W *top = qobject_cast<W *>(QApplication::activeModalWidget()); open(top))
            return top;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (W *box = qobject_cast<W *>(w); open(box))
                return box;
        return nullptr;
    }

    // Each tick sets off the next before it answers: a timer does not fire
    // again while its own handler runs, and a box the answer opens is
    // answered from inside it.
    void tick()
    {
        QTimer::singleShot(tickMs, this, &ModalAnswer::tick);
        // A box closed since is a new one when it shows again.
        shown.remove_if([](const Shown &s) { return !s.answering && (!s.box || !s.box->isVisible()); });
        W *box = next();
        if (!box)
            return;
        auto s = find(box);
        if (s == shown.end()) {
            s = shown.insert(shown.end(), Shown{box});
            texts << box->windowTitle();
        }
        s->answering = true;
        answer(box);
        s->answering = false;
        if (s->box && s->box->isVisible() && ++s->leftOpen == tries)
            ModalGuard::leftOpen(s->box);
    }

    std::function<void(W *)> answer;
    ModalGuard::Expect expect;
    std::list<Shown> shown;
};
