#pragma once

#include <QString>

#include <memory>

class QObject;

// The progress of re-reading a program up to a later start line, shown in a
// modal dialog of the main window. The dialog lives in the GUI thread
// whichever thread starts the run; without a window as owner (tests, no GUI)
// there is none and nothing can cancel.
class ZqStartProgress
{
public:
    // owner: the widget the dialog belongs to; anything else shows nothing.
    ZqStartProgress(QObject *owner, const QString &label);
    // Closes the dialog.
    ~ZqStartProgress();
    ZqStartProgress(const ZqStartProgress &) = delete;
    ZqStartProgress &operator=(const ZqStartProgress &) = delete;

    // Percent 0..100; in the GUI thread the events are then processed, so
    // the dialog paints and its cancel button is heard.
    void setValue(int percent);
    bool isCancelled() const;

private:
    struct State;
    std::shared_ptr<State> state;
};
