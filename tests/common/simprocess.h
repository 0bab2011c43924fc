#pragma once

// Starts the controller simulator for one test on its own loopback address and
// talks to it over its control channel (standard input and output).

#include "waitfor.h"
#include "zqtestaddress.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QUdpSocket>
#include <QtTest>

class SimProcess
{
public:
    ~SimProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(2000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // Another build's tests may hold the same address for a moment: a
    // simulator that cannot bind is started again for up to 30 s.
    bool start(const QString &address, const QStringList &extra = QStringList())
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (startOnce(address, extra))
                return true;
            m_process.waitForFinished(eventWaitMs);
            const bool busy = m_process.readAllStandardError().contains("cannot bind");
            if (!busy || t.elapsed() > eventWaitMs)
                return false;
            // Try again once the address is free.
            if (!waitFor([&address] { return QUdpSocket().bind(QHostAddress(address), controllerPort); },
                         int(qMax<qint64>(1, eventWaitMs - t.elapsed()))))
                return false;
        }
    }

    // Runs one control command; the output lines, the last being "ok" or "error: ...".
    qint64 processId() const { return m_process.processId(); }

    QStringList control(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        QStringList out;
        for (;;) {
            const QString line = readLine();
            if (line.isNull())
                return out;
            out << line;
            if (line == "ok" || line.startsWith("error"))
                return out;
        }
    }

    // The frames the simulator logged in direction dir ("rx" or "tx"), as hex text.
    QStringList logged(const QString &dir)
    {
        QStringList frames;
        for (const QString &l : control("log " + dir)) {
            const QStringList w = l.split(' ');
            if (w.size() > 3 && w[1] == dir)
                frames << w.mid(3).join(' ');
        }
        return frames;
    }

    // The first state line that starts with `prefix`.
    QString stateLine(const QString &prefix)
    {
        for (const QString &line : control("state"))
            if (line.startsWith(prefix))
                return line;
        return QString();
    }

    // The value of `key` in a state line that starts with `prefix` and a blank.
    QString state(const QString &prefix, const QString &key)
    {
        const QRegularExpression pattern("\\b" + key + "=(\\S+)");
        for (const QString &line : control("state")) {
            const QRegularExpressionMatch m = pattern.match(line);
            if (line.startsWith(prefix + ' ') && m.hasMatch())
                return m.captured(1);
        }
        return QString();
    }

    QString pty() const { return m_pty; }

    // The kinds the simulator lists by default, in its order.
    static QList<int> defaultModules() { return {9, 5, 1, 3, 16, 6, 13, 8, 2, 14, 15, 11, 17}; }

    // Reports a module list that leaves `kind` out, as a controller that lost
    // the module would: a "no module" error for it then takes the module away.
    bool unlistModule(int kind, const QList<int> &listed = defaultModules())
    {
        QString frame = QStringLiteral("send 00 65");
        for (int k : listed)
            if (k != kind)
                frame += QStringLiteral(" %1").arg(k, 2, 16, QLatin1Char('0'));
        return control(frame).value(0) == QLatin1String("ok");
    }

private:
    static constexpr quint16 controllerPort = 2020;

    bool startOnce(const QString &address, const QStringList &extra)
    {
        m_process.setProgram(QStringLiteral(VESKAR_SIMULATOR));
        m_process.setArguments(QStringList{"--address", address} + extra);
        m_process.start();
        if (!m_process.waitForStarted(eventWaitMs))
            return false;
        for (;;) {
            const QString line = readLine();
            if (line.isNull())
                return false;
            if (line.startsWith("pty "))
                m_pty = line.mid(4);
            if (line == "ready")
                return true;
        }
    }

    QString readLine()
    {
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine()) {
            if (t.elapsed() > eventWaitMs || m_process.state() == QProcess::NotRunning)
                return QString();
            m_process.waitForReadyRead(100);
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess m_process;
    QString m_pty;
};
