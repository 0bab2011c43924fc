/*
 * Starts the simulator as a child process and talks to it in lines of text. Startup and commands
 * share one line buffer, which is filled until a stop line or the time limit and cleared before
 * each command, so one exchange must end before the next begins. Without VESKAR_SIMULATOR nothing
 * is started and tests skip through the macro at the end.
 */
#pragma once

// Runs the controller simulator for one test: its own loopback address, its
// control channel on standard input and output.

#include "linkpeer.h"

#include <QProcess>
#include <QRegularExpression>

class Simulator
{
public:
    explicit Simulator(const QString &address, const QStringList &arguments = {})
    {
#ifdef VESKAR_SIMULATOR
        m_process.setProgram(QStringLiteral(VESKAR_SIMULATOR));
        m_process.setArguments(QStringList{"--address", address} + arguments);
        m_process.start();
        m_ready = readUntil([](const QString &line) { return line == "ready"; }, 5000);
        // The path is taken from lines that came no later than "ready"; "pty /dev/pts/3" gives
        // "/dev/pts/3".
        for (const QString &line : qAsConst(m_lines)) {
            if (line.startsWith("pty "))
                m_pty = line.mid(4);
        }
#else
        Q_UNUSED(address)
        Q_UNUSED(arguments)
#endif
    }
    ~Simulator()
    {
        if (m_process.state() == QProcess::Running) {
            // The process is asked to quit and gets two seconds before it is killed; the last wait
            // collects its exit.
            m_process.write("quit\n");
            if (!m_process.waitForFinished(2000))
                m_process.kill();
            m_process.waitForFinished(1000);
        }
    }

    bool isReady() const { return m_ready; }
    QString ptyPath() const { return m_pty; }

    // One control command; its output lines, without the final "ok". Empty
    // and `failed` set on "error: ...".
    QStringList command(const QString &text, int ms = 10000)
    {
        m_lines.clear();
        m_process.write(text.toLatin1() + '\n');
        QString last;
        readUntil([&last](const QString &line) {
            last = line;
            return line == "ok" || line.startsWith("error");
        }, ms);
        m_lines.removeLast();
        m_failed = last != "ok";
        return m_failed ? QStringList() : m_lines;
    }
    bool failed() const { return m_failed; }

    // A "key=value" of the state line starting with `prefix`.
    QString state(const QString &prefix, const QString &key)
    {
        for (const QString &line : command("state")) {
            // The added space keeps the prefix "axis 1" from matching a line for "axis 10".
            if (!line.startsWith(prefix + ' '))
                continue;
            // The key goes into the pattern unescaped, so it must hold no special characters.
            const QRegularExpressionMatch m = QRegularExpression("\\b" + key + "=(\\S+)").match(line);
            if (m.hasMatch())
                return m.captured(1);
        }
        return QString();
    }

private:
    template<class Stop>
    bool readUntil(Stop stop, int ms)
    {
        bool done = false;
        waitFor([&] {
            while (m_process.canReadLine()) {
                const QString line = QString::fromLatin1(m_process.readLine()).trimmed();
                m_lines << line;
                if (stop(line))
                    done = true;
                // Later lines stay in the process buffer for the next call.
                if (done)
                    break;
            }
            return done;
        }, ms);
        return done;
    }

    QProcess m_process;
    QStringList m_lines;
    QString m_pty;
    bool m_ready = false;
    bool m_failed = false;
};

#ifdef VESKAR_SIMULATOR
#define REQUIRE_SIMULATOR(sim) QVERIFY2((sim).isReady(), "the simulator did not start")
#else
// Both forms return from the calling function, so the macro belongs directly in a test function.
#define REQUIRE_SIMULATOR(sim) QSKIP("the controller simulator is not built")
#endif
