/*
 * Decides from a packet's 8-bit counter whether it continues the numbering, repeats it or hints at
 * a new one. With 10 taken last, 11 is taken, but 1 is a stray; once the question is delivered, 1
 * is held, then 2, and a status in 3 makes 3 the new last.
 */
#include "zqpacketwindow.h"

ZqPacketWindow::Verdict ZqPacketWindow::judge(quint8 counter, bool carriesStatus)
{
    if (counter == m_last)
        return Verdict::Repeat;
    // The cast makes the counter wrap, so 0 follows 255; without it the sum would be 256 and never
    // match.
    if (!m_numbered || counter == quint8(m_last + 1))
        return take(counter, Verdict::Take);
    switch (m_phase) {
    case Phase::None:
        break;
    case Phase::Asking:
        if (counter == m_candidate)
            return Verdict::StrayAgain;
        break;
    case Phase::Waiting:
        // The stray sent again after the question: its numbering goes on from it.
        if (counter == m_candidate) {
            m_phase = Phase::Holding;
            m_candidate = quint8(counter + 1);
            m_held = 1;
            return Verdict::Hold;
        }
        break;
    case Phase::Holding:
        // The candidate is one past the newest held packet, so this is that packet again.
        if (counter == quint8(m_candidate - 1))
            return Verdict::Repeat;
        if (counter != m_candidate)
            break;
        if (carriesStatus)
            return take(counter, Verdict::Renumber);
        if (m_held < maxHeld) {
            ++m_held;
            m_candidate = quint8(counter + 1);
            return Verdict::Hold;
        }
        break;
    }
    return stray(counter);
}

void ZqPacketWindow::restart()
{
    const quint8 last = m_last;
    *this = ZqPacketWindow();
    // Keeping the last counter lets judge still recognise a repeat after the reset.
    m_last = last;
}

void ZqPacketWindow::questionDelivered()
{
    if (m_phase == Phase::Asking)
        m_phase = Phase::Waiting;
}

ZqPacketWindow::Verdict ZqPacketWindow::take(quint8 counter, Verdict verdict)
{
    m_numbered = true;
    m_last = counter;
    m_phase = Phase::None;
    m_held = 0;
    return verdict;
}

ZqPacketWindow::Verdict ZqPacketWindow::stray(quint8 counter)
{
    m_phase = Phase::Asking;
    m_candidate = counter;
    m_held = 0;
    return Verdict::Stray;
}
