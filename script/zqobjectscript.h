#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// An object known to scripts under a global name. The engine does not own
// it; a deleted object is skipped when the engine is built again.
struct ZqObjectScript
{
    QPointer<QObject> object;
    QString name;
    QString resetCode; // run before the base script on every enable; empty: none
    // What scripts see of it: everything, or only what its own class adds
    // (a widget's inherited slots are unsafe from an engine in another thread).
    enum class Reach { Whole, OwnClass };
    Reach reach = Reach::Whole;
};
