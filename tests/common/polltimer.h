#pragma once

#include "waitfor.h"

#include <QSignalSpy>
#include <QTimer>

// A module polls through one single-shot timer that re-arms itself, however
// often the link came back: there is one such timer, and after its next run
// it is armed again with the poll interval.
inline bool pollsThroughOneTimer(QObject *module, int intervalMs)
{
    const QList<QTimer *> timers = module->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    if (timers.size() != 1 || !timers.first()->isSingleShot())
        return false;
    QTimer *poll = timers.first();
    QSignalSpy runs(poll, &QTimer::timeout);
    return runs.wait(eventWaitMs) && poll->isActive() && poll->interval() == intervalMs;
}
