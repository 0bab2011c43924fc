#ifndef ZQSIMFAULTS_H
#define ZQSIMFAULTS_H

#include <QElapsedTimer>

// Faults the tests inject into the links. Counts are consumed one event at a time.
class ZqSimFaults
{
public:
    ZqSimFaults() { m_real.start(); }

    int dropIn = 0;      // incoming datagrams (serial: frames) ignored whole, no ack
    int dropAck = 0;     // incoming datagrams executed but not acknowledged
    int duplicate = 0;   // outgoing packets sent twice
    int delayMs = 0;     // every outgoing datagram or write held back this long
    int held = 0;        // datagrams or writes held back and not yet out (not a fault)

    static bool take(int &count)
    {
        if (count <= 0)
            return false;
        --count;
        return true;
    }
    void silence(int ms) { m_silentUntil = m_real.elapsed() + ms; }
    bool silent() const { return m_real.elapsed() < m_silentUntil; }
    qint64 silentLeftMs() const { return qMax<qint64>(0, m_silentUntil - m_real.elapsed()); }
    void clear()
    {
        const int stillHeld = held;
        *this = ZqSimFaults();
        held = stillHeld;
    }

private:
    QElapsedTimer m_real;
    qint64 m_silentUntil = 0;
};

#endif
