#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <atomic>

class ZqDrive;

// The move back to where a paused run stopped, after the axes were moved in
// the pause: at jog speed, the tool axis away from the part first, the other
// axes across, the tool axis in last. A leg starts once the one before has
// ended where it should; one that stops short, or whose drives the controller
// no longer reports, ends the move with nothing more moving.
class ZqPauseReturn : public QObject
{
    Q_OBJECT
public:
    enum class Leg { Idle, Out, Across, In };
    Q_ENUM(Leg)
    struct Target
    {
        ZqDrive *drive = nullptr;
        qint64 count = 0;   // the pause point, in the drive's counts
    };
    // A position report no older than this ends a silence.
    static constexpr int silenceMs = 2000;
    // A drive at rest may report its last counts this much later.
    static constexpr int settleMs = 500;

    explicit ZqPauseReturn(QObject *parent = nullptr);

    // `tool`: the tool axis (no drive when it stays); `fraction`: the share
    // of each drive's jog speed.
    void start(const Target &tool, const QList<Target> &others, double fraction);
    // Stops the drives of the leg smoothly; no signal follows.
    void stop();
    bool isRunning() const { return leg != Leg::Idle; }
    Leg getLeg() const { return leg; }

signals:
    void changedLeg(ZqPauseReturn::Leg leg);
    // Every drive stands at the pause point.
    void arrived();
    void failed(const QString &text);

private:
    void startLeg(Leg next);
    void check();
    void halt();
    void fail(const QString &text);
    QList<Target> targets(Leg l) const;
    static bool reached(const Target &t);
    quint32 reads() const;

    QTimer poll{this};
    // Read by isPossiblyManual() from a script's thread too.
    std::atomic<Leg> leg{Leg::Idle};
    Target out;
    Target in;
    QList<Target> across;
    double fraction = 0.1;
    QElapsedTimer sinceRead;
    QElapsedTimer sinceRest;
    quint32 lastReads = 0;
};
