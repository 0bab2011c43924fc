// veskar-simulator: a controller of the Taviro family played in software, for
// running and testing the program without a board.

#include "zqsimclock.h"
#include "zqsimcontrol.h"
#include "zqsimdevice.h"
#include "zqsimfaults.h"
#include "zqsimframelog.h"
#include "zqsimptylink.h"
#include "zqsimudplink.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <cstdio>

namespace {

// The help texts of --address and description() spell this number out, so a change here has to be
// repeated in both.
const quint16 controllerPort = 2020;
// Doubles as the text shown in the help and as the option's default value, so it passes through
// moduleKinds() just like a list typed by the user.
const char *defaultModules = "9,5,1,3,16,6,13,8,2,14,15,11,17";

// Ends the process with exit(), which does not unwind the stack: the clock, links and control
// living in main() are not destroyed on this path. Callers rely on it not returning and have no
// error branch of their own.
[[noreturn]] void fail(const QString &text)
{
    fprintf(stderr, "veskar-simulator: %s\n", qPrintable(text));
    exit(2);
}

QList<quint8> moduleKinds(const QString &list)
{
    QList<quint8> kinds;
    // Empty items vanish, so "9,,5" gives two kinds and an empty text gives an empty list. The
    // order of the text is kept, and a repeated kind is passed on as it is.
    for (const QString &item : list.split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint k = item.trimmed().toUInt(&ok);
        // Accepts 1 to 254. The upper bound also ensures that the cast to quint8 below loses
        // nothing.
        if (!ok || k == 0 || k > 254)
            fail(QStringLiteral("bad module kind '%1'").arg(item));
        kinds << quint8(k);
    }
    return kinds;
}

// Packs A.B.C into the upper three bytes, first part highest, and leaves the lowest byte 0:
// "2.3.15" becomes 0x02030F00.
quint32 version(const QString &text)
{
    const QStringList p = text.split('.');
    quint32 v = 0;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const uint part = p.value(i).toUInt(&ok);
        if (p.size() != 3 || !ok || part > 255)
            fail(QStringLiteral("bad firmware version '%1', expected A.B.C").arg(text));
        v |= part << (24 - 8 * i);
    }
    return v;
}

// A UID unique per address, so several simulators on one machine differ.
QByteArray defaultUid(const QHostAddress &address)
{
    const quint32 ip = address.toIPv4Address();
    QByteArray uid("VSKR");
    for (int i = 3; i >= 0; --i)
        uid.append(char((ip >> (8 * i)) & 0xFF));
    return uid + QByteArray::fromHex("00000001");
}

// The start commands of a file; the first that fails ends the simulator.
void runCommands(ZqSimControl *control, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QStringLiteral("cannot read '%1': %2").arg(path, file.errorString()));
    // Counts blank and comment lines too, so the number in an error message is the line's real
    // place in the file.
    int n = 0;
    while (!file.atEnd()) {
        ++n;
        // Everything from the first '#' is cut, wherever it stands, so no command in the file can
        // contain that character.
        const QString line = QString::fromUtf8(file.readLine()).section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        // The last line of the answer decides; the lines before it are output and are shown only
        // when the command fails.
        const QStringList answer = control->execute(line);
        if (answer.isEmpty() || answer.last() != QLatin1String("ok"))
            fail(QStringLiteral("%1:%2: %3: %4").arg(path).arg(n).arg(line, answer.join(QLatin1Char(' '))));
    }
}

QString description()
{
    // The element counts in this text are written by hand; only the command list at its end comes
    // from ZqSimControl.
    return QStringLiteral(
        "Plays a Taviro motion controller on UDP port 2020 of --address and on a serial\n"
        "pseudo-terminal. At start it prints 'udp <address>:2020', 'pty <device path>'\n"
        "and 'ready'. Control commands are read line by line from standard input and,\n"
        "with --control, from a local socket; each answers its output lines and then\n"
        "'ok' or 'error: <why>'. When standard input is a pipe and closes, the\n"
        "simulator ends. Times in the log are simulated milliseconds.\n\n"
        "Elements per module (those of the TQR71B default configuration where it has\n"
        "the module): ioput 7 inputs and 13 outputs, axis 4 (100 kHz), pwm 3,\n"
        "spindle 1, planner 64 buffer elements, aioput 4 inputs and 2 outputs,\n"
        "encoder 4, mpg 1, uart 2, modbus 2, can 2, oscp 4 channels.\n\n"
        "Axes move along trapezoid or S-curve profiles. A limit switch stops its axis\n"
        "by its action; a move started towards a switch that is on is refused with the\n"
        "limit fault. Limits off (command 23) frees an axis from its soft limits. A\n"
        "slave axis follows its main axis except during moves flagged 0x80 (moves of\n"
        "one axis alone, as a home search sends them). The planner runs its elements\n"
        "on positions of its own, not on the axis module's.\n\nControl commands:\n")
        + ZqSimControl::helpText();
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veskar-simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    parser.addHelpOption();
    const QCommandLineOption addressOpt("address", "IPv4 address to serve UDP port 2020 on (default 127.0.0.1).", "ip", "127.0.0.1");
    const QCommandLineOption modelOpt("model", "Model name in the property text (default TQR71B).", "name", "TQR71B");
    const QCommandLineOption typeOpt("fw-type", "Firmware type in the property text (default M3).", "type", "M3");
    const QCommandLineOption versionOpt("firmware", "Firmware version A.B.C (default 2.3.15).", "version", "2.3.15");
    const QCommandLineOption uidOpt("uid", "96-bit UID as 24 hex digits (default derived from the address).", "hex");
    const QCommandLineOption modulesOpt("modules", QStringLiteral("Module kinds in module-list order (default %1).").arg(defaultModules), "kinds", defaultModules);
    const QCommandLineOption axesOpt("axes", "Number of axes of the axis module, 1 to 32 (default 4).", "count", "4");
    const QCommandLineOption speedOpt("speed", "Simulated clock speed: 1 real time (default), 10 ten times faster, 0 paused (step with 'advance').", "factor", "1");
    const QCommandLineOption controlOpt("control", "Also take control commands on this local socket name.", "name");
    const QCommandLineOption commandsOpt("commands",
                                         "Run the control commands of this file before 'ready', one a line ('#' starts "
                                         "a comment): the machine's switches, say. A command that fails ends the "
                                         "simulator.",
                                         "file");
    parser.addOptions({addressOpt, modelOpt, typeOpt, versionOpt, uidOpt, modulesOpt, axesOpt, speedOpt, controlOpt,
                       commandsOpt});
    // Handles --help and unknown options by ending the program itself, so the code below sees only
    // options that were parsed.
    parser.process(app);

    const QHostAddress address(parser.value(addressOpt));
    // Text that is no address gives an object without a protocol, so this one test refuses it
    // together with IPv6 addresses.
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        fail(QStringLiteral("bad address '%1'").arg(parser.value(addressOpt)));
    bool ok = false;
    const double speed = parser.value(speedOpt).toDouble(&ok);
    // Zero passes on purpose: it is the paused clock that is moved on by 'advance'.
    if (!ok || speed < 0)
        fail(QStringLiteral("bad speed '%1'").arg(parser.value(speedOpt)));

    // The device, links and control get pointers to these objects. Locals are destroyed in reverse
    // order, so the clock, log and faults have to be declared first to outlive their users.
    ZqSimClock clock(speed);
    ZqSimFrameLog log(&clock);
    ZqSimFaults faults;
    ZqSimDevice device(&clock, &log);
    ZqSimDevice::Identity &id = device.identity();
    id.model = parser.value(modelOpt);
    id.firmwareType = parser.value(typeOpt);
    id.version = version(parser.value(versionOpt));
    id.uid = defaultUid(address);
    if (parser.isSet(uidOpt)) {
        const QByteArray hex = parser.value(uidOpt).toLatin1();
        id.uid = QByteArray::fromHex(hex);
        if (hex.size() != 24 || id.uid.size() != 12)
            fail(QStringLiteral("bad UID '%1', expected 24 hex digits").arg(parser.value(uidOpt)));
    }
    const int axes = parser.value(axesOpt).toInt(&ok);
    if (!ok || axes < 1 || axes > 32)
        fail(QStringLiteral("bad axis count '%1'").arg(parser.value(axesOpt)));
    // The axis count and the identity are both in place before the modules are created.
    device.axisCount = axes;
    QString error;
    if (!device.createModules(moduleKinds(parser.value(modulesOpt)), &error))
        fail(error);

    // Both links share one fault set and one log. They get no parent because they live on the
    // stack, where a parent must not delete them.
    ZqSimUdpLink udp(&faults, &log, nullptr);
    if (!udp.bind(address, controllerPort, &error))
        fail(QStringLiteral("cannot bind %1:%2: %3").arg(address.toString()).arg(controllerPort).arg(error));
    device.addLink(&udp);
    ZqSimPtyLink pty(&faults, &log, nullptr);
    if (!pty.open(&error))
        fail(QStringLiteral("cannot open a pseudo-terminal: ") + error);
    device.addLink(&pty);

    ZqSimControl control(&device, &faults, nullptr);
    // Queued, because quit() has no effect before exec() runs. A quit requested by the start
    // commands is thus kept and carried out once the event loop starts.
    QObject::connect(&control, &ZqSimControl::quitRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // Runs before standard input or the local socket is listened to, so no outside command can
    // come between those of the file.
    if (parser.isSet(commandsOpt))
        runCommands(&control, parser.value(commandsOpt));
    control.listenStdin();
    if (parser.isSet(controlOpt) && !control.listenLocal(parser.value(controlOpt), &error))
        fail(QStringLiteral("cannot listen on '%1': %2").arg(parser.value(controlOpt), error));

    // The flush matters when standard output is a pipe: the text would otherwise stay in the
    // buffer and a program waiting for 'ready' would hang.
    printf("udp %s:%u\npty %s\nready\n", qPrintable(address.toString()), controllerPort, qPrintable(pty.path()));
    fflush(stdout);
    return app.exec();
}
