#pragma once

#include "sgprobe.h"
#include "zqgmachinelocker.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class ZqModulePlanner;

// The machine's probing list and the steps that work through it: one step
// each time the machine finds the motion of the step before over and the
// drives at rest, giving the G-code lines the step moves by. Scripts add to
// the list and read it from their threads while the machine steps it; every
// member takes the list's lock and calls nothing of the machine under it.
class ZqProbing
{
    Q_DECLARE_TR_FUNCTIONS(ZqProbing)

public:
    // The steps of a request; the values are the codes its messages carry.
    enum class Step { Position = 0, Touch = 5, Evaluate = 10, TouchAgain = 15, EvaluateAgain = 50, Done = 55 };

    void clear();
    void add(const SGProbe &request);
    int count() const;
    QList<SGProbe> list() const;
    // Index -1: every request (and there is one).
    bool isComplete(int index) const;
    bool isActive(int index) const;
    // The measured point of a complete request; nothing otherwise.
    std::optional<ZqGPoint> result(int index) const;
    // A refused run leaves its requests waiting no longer, and without a result.
    void dropRun();

    // A run begins at the first step of the first active request.
    void start();
    Step step() const;
    bool hasActive() const;
    // At the step after a request's last: that request is done, the next
    // begins (true); false at any other step.
    bool passDone();
    struct Next
    {
        QStringList texts;   // the lines the step moves by
        QString fault;       // the probe input is not as the step needs it
    };
    // The active request's next step, its lines. `in`: the probe input;
    // `latched`: the point the controller latched at the probe's rising edge.
    Next next(ZqModulePlanner *mp, bool in, const std::function<ZqGPoint()> &latched);

private:
    QString fault(ZqModulePlanner *mp, bool in) const;
    void stepXY(int index, ZqModulePlanner *mp, const std::function<ZqGPoint()> &latched, QStringList &texts);
    void stepZ(SGProbe &p, ZqModulePlanner *mp, const std::function<ZqGPoint()> &latched, QStringList &texts);
    void finishXY(int index, ZqModulePlanner *mp, const std::function<ZqGPoint()> &latched, QStringList &texts);
    void finishZ(SGProbe &p, ZqModulePlanner *mp, const std::function<ZqGPoint()> &latched, QStringList &texts);
    int activeIndex() const;

    mutable ZqRankedMutex mutex{ZqLockRank::Probe};
    QList<SGProbe> requests;
    Step current = Step::Position;
};
