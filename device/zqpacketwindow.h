#pragma once

#include <QtGlobal>

// Which of the controller's numbered packets the link takes. The controller
// sends its next packet only once the last one was acknowledged, so the one
// after the last taken is taken and the last again is a repeat. Any other
// counter is a stray: a stranger's datagram, a late copy, or a controller
// that restarted and numbers anew. A new numbering is taken only once the
// controller's status, asked after the jump and delivered to it, comes back
// in a later packet of that numbering: its packets are held until then,
// and a stray is not acknowledged, so the controller sends it again.
class ZqPacketWindow
{
public:
    enum class Verdict {
        Take,       // acknowledged and read
        Repeat,     // acknowledged (the last acknowledgement was lost), not read again
        Stray,      // not acknowledged, not read; the status is asked
        StrayAgain, // the stray once more, its question on the way: not acknowledged
        Hold,       // acknowledged and kept, read once its numbering is taken
        Renumber,   // acknowledged; the held packets, then this one, are read
    };

    // Held packets of a numbering not yet taken: beyond this it is dropped.
    static constexpr int maxHeld = 16;

    // Judges a packet and keeps what it tells; `carriesStatus` when it holds
    // a report of the controller's status.
    Verdict judge(quint8 counter, bool carriesStatus);
    // The status asked after the latest stray has reached the controller.
    void questionDelivered();
    // A stray waits for its status question to reach the controller.
    bool isAsking() const { return m_phase == Phase::Asking; }
    // The socket was opened again: the next packet begins the numbering,
    // unless it repeats the last one taken.
    void restart();

private:
    enum class Phase {
        None,      // no new numbering in sight
        Asking,    // a stray seen, its status question not yet delivered
        Waiting,   // question delivered: the stray, sent again, is held
        Holding,   // packets of the new numbering held, its status awaited
    };

    Verdict take(quint8 counter, Verdict verdict);
    Verdict stray(quint8 counter);

    bool m_numbered = false;
    quint8 m_last = 255;
    Phase m_phase = Phase::None;
    quint8 m_candidate = 0;   // Asking, Waiting: the stray; Holding: the counter held next
    int m_held = 0;
};
