/*
 * Holds the master end of a pseudo-terminal and moves frames between it and the Qt event loop. Two
 * states alternate: with no program on the slave, watchHangup() polls; once one opens it, the
 * notifier drives readMaster() until a read reports the close and polling resumes. Outgoing frames
 * pass through send(), append() and writeOut(), with m_out keeping what the kernel has not yet
 * taken. open() has to succeed first, since it creates the descriptor and the notifier.
 */
#include "zqsimptylink.h"

#include "zqsimfaults.h"
#include "zqsimframelog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

ZqSimPtyLink::ZqSimPtyLink(ZqSimFaults *faults, ZqSimFrameLog *log, QObject *parent)
    : ZqSimLink(QStringLiteral("pty"), faults, log, parent)
{
    // While no program holds the slave open the master reports a hang-up on
    // every read, so it is watched by a slow poll instead of the notifier.
    m_hangupPoll.setInterval(20);
    connect(&m_hangupPoll, &QTimer::timeout, this, &ZqSimPtyLink::watchHangup);
    m_writeRetry.setSingleShot(true);
    connect(&m_writeRetry, &QTimer::timeout, this, &ZqSimPtyLink::writeOut);
}

ZqSimPtyLink::~ZqSimPtyLink()
{
    if (m_master >= 0)
        ::close(m_master);
}

bool ZqSimPtyLink::open(QString *error)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_path = QString::fromLocal8Bit(ptsname(m_master));
    // The slave is opened briefly to put the line in raw mode; otherwise the terminal layer would
    // echo, edit or translate the binary bytes.
    const int slave = ::open(ptsname(m_master), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
        termios t;
        if (tcgetattr(slave, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
        }
        ::close(slave);
    }
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    m_readNotifier->setEnabled(false);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &ZqSimPtyLink::readMaster);
    m_hangupPoll.start();
    return true;
}

void ZqSimPtyLink::watchHangup()
{
    pollfd p{m_master, POLLIN, 0};
    // The zero timeout makes this a mere look at the state, so the event loop is not held up.
    if (::poll(&p, 1, 0) < 0 || (p.revents & POLLHUP))
        return;
    m_hangupPoll.stop();
    m_peerOpen = true;
    m_log->event(name(), QStringLiteral("opened"));
    m_readNotifier->setEnabled(true);
}

void ZqSimPtyLink::readMaster()
{
    char buf[4096];
    const ssize_t n = ::read(m_master, buf, sizeof buf);
    if (n < 0 && errno == EAGAIN)
        return;
    // End of file and any error but EAGAIN count as a close; Linux reports a closed slave as EIO.
    if (n <= 0) {
        // The program closed the port: what was half received or unsent is gone.
        m_readNotifier->setEnabled(false);
        m_peerOpen = false;
        m_in.clear();
        m_out.clear();
        m_log->event(name(), QStringLiteral("closed"));
        m_hangupPoll.start();
        return;
    }
    // The bytes have already been read, so input arriving during silence is lost, not handled
    // later.
    if (m_faults->silent()) {
        m_log->event(name(), QStringLiteral("silent, ignored ") + ZqSimFrameLog::hex(QByteArray(buf, int(n))));
        return;
    }
    m_in.append(buf, int(n));
    if (!m_in.isEmpty() && m_in.at(0) == 0)
        m_log->event(name(), QStringLiteral("length 0, input discarded"));
    for (const QByteArray &f : cut(m_in)) {
        if (ZqSimFaults::take(m_faults->dropIn))
            m_log->event(name(), QStringLiteral("dropped frame ") + ZqSimFrameLog::hex(f));
        else
            emit frameReceived(f, this);
    }
}

void ZqSimPtyLink::send(const QByteArray &frame)
{
    if (!m_peerOpen)
        return;
    m_log->frame(QStringLiteral("tx"), name(), frame);
    // Both copies form one block, so append() takes or drops them together.
    const QByteArray bytes = ZqSimFaults::take(m_faults->duplicate) ? frame + frame : frame;
    if (m_faults->delayMs > 0) {
        ++m_faults->held;
        QTimer::singleShot(m_faults->delayMs, this, [this, bytes] {
            --m_faults->held;
            append(bytes);
            writeOut();
        });
        return;
    }
    append(bytes);
    writeOut();
}

// A program that holds the port open but stops reading must not make the
// simulator grow without end: past the limit, frames are dropped and logged.
void ZqSimPtyLink::append(const QByteArray &bytes)
{
    static const int maxPending = 1 << 20;
    // The block is refused whole, never cut, so the stream keeps its frame boundaries.
    if (m_out.size() + bytes.size() > maxPending) {
        m_log->event(name(), QStringLiteral("host does not read, frame dropped"));
        return;
    }
    m_out += bytes;
}

void ZqSimPtyLink::restart()
{
    m_in.clear();
    m_out.clear();
}

void ZqSimPtyLink::writeOut()
{
    // Also catches a delayed frame whose timer fires after the program has closed the port.
    if (!m_peerOpen) {
        m_out.clear();
        return;
    }
    if (m_faults->silent()) {
        // The extra millisecond puts the retry past the end of the silence.
        m_writeRetry.start(int(m_faults->silentLeftMs()) + 1);
        return;
    }
    while (!m_out.isEmpty()) {
        const ssize_t n = ::write(m_master, m_out.constData(), size_t(m_out.size()));
        if (n <= 0) {
            if (errno == EAGAIN || errno == EINTR)
                m_writeRetry.start(2);
            return;
        }
        // The kernel may take only part of the data; the rest stays at the front for the next
        // round.
        m_out.remove(0, int(n));
    }
}
