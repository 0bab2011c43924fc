/*
 * Runs the simulator program as a child process and checks its outer side: command line, start-up
 * command file, local control socket and standard input. A start that succeeds prints "ready"; a
 * refused one exits with code 2 and a message on standard error. Tests that need a working
 * simulator's replies use SimProcess, the others a bare QProcess, which leaves exit code and raw
 * output open to checks.
 */
#include "rawfile.h"
#include "simprocess.h"

#include <QLocalSocket>
#include <QTemporaryDir>

class tst_ZqSimControl : public QObject
{
    Q_OBJECT
private slots:
    void helpListsOptionsAndCommands()
    {
        QProcess p;
        p.start(QStringLiteral(VESKAR_SIMULATOR), {"--help"});
        QVERIFY(p.waitForFinished(eventWaitMs));
        const QString help = QString::fromUtf8(p.readAllStandardOutput());
        for (const char *word : {"--address", "--speed", "--control", "--modules", "--firmware",
                                 "--commands", "input I 0|1", "home I A COUNTS +|-", "dropack N", "silence MS", "reboot [MS]", "log "})
            QVERIFY2(help.contains(QLatin1String(word)), word);
    }

    void localSocketTakesTheSameCommands()
    {
        // The process id keeps test runs at the same time from meeting on one socket name.
        const QString name = QStringLiteral("veskar-sim-test-%1").arg(QCoreApplication::applicationPid());
        SimProcess sim;
        // Speed 0 pauses the clock. That lets "advance" be accepted and makes the time read
        // exactly 250.000.
        QVERIFY(sim.start(m_address, {"--control", name, "--speed", "0"}));
        QLocalSocket s;
        s.connectToServer(name);
        QVERIFY(s.waitForConnected(eventWaitMs));
        s.write("advance 250\ntime\n");
        QByteArray got;
        // Three lines are due: "ok" for advance, then the time and its own "ok". The socket may
        // deliver them in pieces, so the loop counts line ends.
        while (got.count('\n') < 3 && s.waitForReadyRead(eventWaitMs))
            got += s.readAll();
        QCOMPARE(QString::fromUtf8(got).split('\n', Qt::SkipEmptyParts), (QStringList{"ok", "250.000", "ok"}));
    }

    void closedInputPipeEndsTheSimulator()
    {
        QProcess p;
        p.start(QStringLiteral(VESKAR_SIMULATOR), {"--address", m_address});
        QVERIFY(p.waitForStarted(eventWaitMs));
        QByteArray out;
        // QTRY_VERIFY evaluates its expression again on each try, so the output piles up in out
        // even when "ready" arrives split.
        QTRY_VERIFY((out += p.readAllStandardOutput()).contains("ready"));
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(eventWaitMs));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    }

    // A machine's switches come with the simulator's start: a file of
    // control commands; one that fails names its line and ends the start.
    void startCommandsFromAFile()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath("switches"), bad = dir.filePath("bad");
        // Comment lines, blank lines and trailing comments must be skipped. With both axes at 0,
        // input 2 (closed from 0 down) reads 1, and input 3 (closed from 800 up) reads 0.
        writeRawAt(good, "# X home switch, closed from where X stands on down\nhome 2 0 0 -\n\nhome 3 1 800 +  # Y\n");
        writeRawAt(bad, "home 2 0 0 -\nhome 3 1 800 x\n");
        {
            // The block destroys this simulator before the next process is given the same address.
            SimProcess sim;
            QVERIFY(sim.start(m_address, {"--commands", good, "--speed", "0"}));
            const QStringList io = sim.control("state ioput");
            QCOMPARE(io.filter(QStringLiteral("ioput in 2 level=1 inv=0 value=1 ")).size(), 1);
            QVERIFY(io.filter(QStringLiteral("ioput in 3 level=0")).size() == 1);
        }
        QProcess p;
        p.start(QStringLiteral(VESKAR_SIMULATOR), {"--address", m_address, "--commands", bad});
        QVERIFY(p.waitForFinished(eventWaitMs));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().contains(QString(bad + ":2: home 3 1 800 x: error: usage").toUtf8()));
        QVERIFY(!p.readAllStandardOutput().contains("ready"));
    }

    void badCommandLinesAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("address") << QStringList{"--address", "localhost:1"};
        QTest::newRow("module kind") << QStringList{"--modules", "9,300"};
        QTest::newRow("module twice") << QStringList{"--modules", "9,5,5"};
        QTest::newRow("firmware") << QStringList{"--firmware", "2.3"};
        QTest::newRow("uid") << QStringList{"--uid", "0102"};
        QTest::newRow("speed") << QStringList{"--speed", "-1"};
        QTest::newRow("commands file") << QStringList{"--commands", "/nonexistent/switches"};
    }
    void badCommandLinesAreRefused()
    {
        QFETCH(QStringList, arguments);
        QProcess p;
        // The good address comes first, so that in the other rows only the row's own arguments can
        // be at fault.
        p.start(QStringLiteral(VESKAR_SIMULATOR), QStringList{"--address", m_address} + arguments);
        QVERIFY(p.waitForFinished(eventWaitMs));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(p.readAllStandardError().startsWith("veskar-simulator: "));
    }

private:
    const QString m_address = testAddress();
};

QTEST_GUILESS_MAIN(tst_ZqSimControl)
#include "tst_zqsimcontrol.moc"
