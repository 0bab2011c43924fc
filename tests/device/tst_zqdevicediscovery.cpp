#include <QtTest>

#include "linkpeer.h"
#include "simprocess.h"
#include "zqdevice.h"

#include <sched.h>

namespace {
const QString address = testAddress(0);

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(eventWaitMs) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}
}

class tst_ZqDeviceDiscovery : public QObject
{
    Q_OBJECT
private slots:
    void nothingToAsk()
    {
        QElapsedTimer clock;
        clock.start();
        QVERIFY(ZqDevice::availableDevices({}, {}).isEmpty());
        QVERIFY(clock.elapsed() >= 500);
        QVERIFY(clock.elapsed() < eventWaitMs);
    }

    void networkController()
    {
        SimProcess sim;
        QVERIFY(sim.start(address));
        sim.control("log clear");
        // Asked twice, answers twice: listed once.
        const QList<ZqDeviceInfo> found = ZqDevice::availableDevices({}, {QHostAddress(address), QHostAddress(address)});
        QCOMPARE(found.size(), 1);
        const ZqDeviceInfo &info = found.first();
        QCOMPARE(info.name, QString("TQR71B"));
        QCOMPARE(info.typeFW, QString("M3"));
        QCOMPARE(info.portName, QString());
        QCOMPARE(info.address, QHostAddress(address));
        QCOMPARE(info.uid, sim.state("device", "uid"));
        QCOMPARE(info.version.toString(), QString("2.3.15"));
        QCOMPARE(info.modules, QList<ZqModule::typeModule>());
        // The request is the UID request alone; then only who the controller
        // is was asked: nothing set, reset or claimed, not even at the close.
        const QStringList received = sim.control("log rx");
        QVERIFY(received.value(0).endsWith("rx udp 03 00 05", Qt::CaseInsensitive));
        for (const QString &line : received.filter(" rx "))
            QVERIFY2(QRegularExpression(" rx udp 0[35] 00 0[2356e]( |$)", QRegularExpression::CaseInsensitiveOption)
                         .match(line).hasMatch(),
                     qPrintable(line));
        QCOMPARE(sim.state("device", "status"), QString("0"));
    }

    void serialController()
    {
        SimProcess sim;
        QVERIFY(sim.start(address));
        PtyPeer silent;
        QElapsedTimer clock;
        clock.start();
        const QList<ZqDeviceInfo> found = ZqDevice::availableDevices({silent.portName(), sim.pty(), "/nonexistent/tty"}, {});
        QVERIFY(clock.elapsed() >= 3000);   // the silent port keeps the last wait going
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().portName, QString(sim.pty()).remove("/dev/"));
        QVERIFY(found.first().address.isNull());
        QCOMPARE(found.first().uid, sim.state("device", "uid"));
        // The silent port was opened and asked like every other.
        QVERIFY(silent.readAvailable(100).startsWith(QByteArray::fromHex("030006030003")));
    }

    // Real broadcast over a virtual Ethernet pair in a network namespace of this
    // test's own: needs root and iproute2. Runs last, the namespace stays.
    void broadcast()
    {
#ifndef VESKAR_SIMULATOR
        QSKIP("the controller simulator is not built");
#endif
        if (unshare(CLONE_NEWNET) != 0)
            QSKIP("no network namespace here (needs root): broadcast discovery not tried");
        if (!run("ip", {"link", "set", "lo", "up"})
            || !run("ip", {"link", "add", "vk0", "type", "veth", "peer", "name", "vk1"})
            || !run("ip", {"addr", "add", "10.231.0.1/24", "brd", "+", "dev", "vk0"})
            || !run("ip", {"link", "set", "vk0", "up"}) || !run("ip", {"link", "set", "vk1", "up"}))
            QSKIP("cannot make a virtual Ethernet pair (iproute2 or veth missing): broadcast discovery not tried");
        // Bound to every address, so the broadcast reaches it.
        SimProcess sim;
        QVERIFY(sim.start("0.0.0.0"));
        // Only the network: the machine's own serial ports are left alone.
        QVERIFY(ZqDevice::broadcastAddresses().contains(QHostAddress("10.231.0.255")));
        const QList<ZqDeviceInfo> found = ZqDevice::availableDevices({}, ZqDevice::broadcastAddresses());
        QList<QHostAddress> addresses;
        for (const ZqDeviceInfo &info : found)
            addresses << info.address;
        QVERIFY2(addresses.contains(QHostAddress("10.231.0.1")), qPrintable(QString::number(found.size())));
    }
};

QTEST_GUILESS_MAIN(tst_ZqDeviceDiscovery)
#include "tst_zqdevicediscovery.moc"
