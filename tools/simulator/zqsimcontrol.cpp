/*
 * Turns text lines into actions on the simulated controller. Lines arrive from standard input or a
 * local socket, and both paths end in execute(), which splits the line into words, finds the
 * command by its first word and runs its handler on the rest. A handler reaches the device, its
 * modules, the clock, the log or the fault settings through the control object, adds output lines,
 * and returns an empty text for success or the reason for failure. That text becomes the closing
 * "ok" or "error: ..." line, which tells the reader that an answer is complete.
 */
#include "zqsimcontrol.h"

#include "zqsimaioput.h"
#include "zqsimaxis.h"
#include "zqsimclock.h"
#include "zqsimconnect.h"
#include "zqsimdevice.h"
#include "zqsimfaults.h"
#include "zqsimframelog.h"
#include "zqsimencoder.h"
#include "zqsimioput.h"
#include "zqsimmodbus.h"
#include "zqsimmodule.h"
#include "zqsimplanner.h"
#include "zqsimuart.h"
#include "zqsimwriter.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A whole number in decimal or with 0x; false when it is not one or outside lo..hi.
bool number(const QString &text, qint64 lo, qint64 hi, qint64 *value)
{
    // Base 0 lets the prefix choose the base: 0x10 gives 16, and a leading 0 means octal, so 010
    // gives 8.
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 0);
    // Both bounds are inclusive. On failure *value stays as it was, so callers must not read an
    // uninitialised variable after a false result; they rely on || stopping at the first failed
    // check.
    if (!ok || v < lo || v > hi)
        return false;
    *value = v;
    return true;
}

QString badArgs(const QString &usage)
{
    // The text is not empty, which is what makes execute() report the command as failed.
    return QStringLiteral("usage: ") + usage;
}

bool hexBytes(const QStringList &args, int from, QByteArray *bytes)
{
    // The words are joined without a separator, so "01 02 03" and "010203" give the same bytes. No
    // words at all give an empty array and true; callers that need content check the count or the
    // size themselves.
    const QByteArray text = args.mid(from).join(QString()).toLatin1();
    if (text.size() % 2 != 0)
        return false;
    // fromHex() skips characters that are not hex digits, so without this check a typing error
    // would quietly shorten the data. Characters outside Latin-1 have become '?' by now and fail
    // here too. The uchar cast matters because isxdigit() is undefined for negative values.
    for (char c : text)
        if (!isxdigit(uchar(c)))
            return false;
    *bytes = QByteArray::fromHex(text);
    return true;
}

}

// The clock and log are fetched once and kept, while modules are looked up each time a command
// needs them, so the device may create its modules after this object exists.
ZqSimControl::ZqSimControl(ZqSimDevice *device, ZqSimFaults *faults, QObject *parent)
    : QObject(parent), m_device(device), m_faults(faults), m_clock(device->clock()), m_log(device->log()),
      m_commands(table(this))
{
}

// Each row holds the name, the usage, the help text and the handler. helpText() builds the table
// with a null self, so self may be captured here but must not be dereferenced outside a handler's
// body.
QVector<ZqSimControl::Command> ZqSimControl::table(ZqSimControl *self)
{
    // Shorthand for a count argument shared by the fault commands.
    auto counted = [self](int ZqSimFaults::*field, const QString &usage) -> Handler {
        // Everything is captured by copy because this handler outlives the call of counted() that
        // made it. `field` points to a member, not to an object; it is applied to the fault
        // settings when the command runs.
        return [self, field, usage](const QStringList &a, QStringList &) {
            qint64 n;
            if (a.size() != 1 || !number(a[0], 0, 1000000, &n))
                return badArgs(usage);
            // Assigns instead of adding: "drop 3" and then "drop 2", with no datagram in between,
            // leaves 2 pending, and 0 cancels the fault.
            self->m_faults->*field = int(n);
            return QString();
        };
    };
    // Shorthand for an on|off switch of the axis module's answers.
    auto axisAnswers = [self](void (ZqSimAxis::*set)(bool), const QString &usage) -> Handler {
        return [self, set, usage](const QStringList &a, QStringList &) {
            ZqSimAxis *axes = self->m_device->module<ZqSimAxis>();
            if (a.size() != 1 || (a[0] != "on" && a[0] != "off"))
                return badArgs(usage);
            // Arguments are checked before the module, so a mistyped command shows its usage even
            // on a controller without axes.
            if (!axes)
                return QStringLiteral("no axis module");
            (axes->*set)(a[0] == "on");
            return QString();
        };
    };
    // The order of the rows is the order in the help output. execute() takes the first row whose
    // name matches, so a second row with the same name would be unreachable.
    return {
        {"help", "help", "list the control commands",
         [](const QStringList &, QStringList &out) { out << helpText().split('\n'); return QString(); }},
        {"state", "state [module]", "state of the device and every module and element (one module by name)",
         [self](const QStringList &a, QStringList &out) {
             // The device's full list is filtered by the first word of each line. The added space
             // demands the whole word: "state device" matches the line "device model=..." but
             // "state dev" matches nothing and answers just "ok".
             const QStringList all = self->m_device->state();
             for (const QString &l : all)
                 if (a.isEmpty() || l.startsWith(a[0] + ' '))
                     out << l;
             return QString();
         }},
        {"log", "log [rx|tx|ev|udp|pty|clear]",
         "frame log: '<ms> rx|tx <link> <frame bytes>' and '<ms> ev <link> <event>', simulated time",
         [self](const QStringList &a, QStringList &out) {
             // value(0) gives an empty text when there is no argument, so a bare "log" passes an
             // empty filter to lines().
             if (a.value(0) == "clear")
                 self->m_log->clear();
             else
                 out << self->m_log->lines(a.value(0));
             return QString();
         }},
        {"input", "input I 0|1", "electrical level at digital input I (the host sees it through the inversion)",
         [self](const QStringList &a, QStringList &) {
             ZqSimIOPut *io = self->m_device->module<ZqSimIOPut>();
             qint64 i, level;
             // The order of the checks matters: the size guards a[0] and a[1], and i and level
             // have values only once both number() calls have succeeded.
             if (a.size() != 2 || !number(a[0], 0, 255, &i) || !number(a[1], 0, 1, &level))
                 return badArgs("input I 0|1");
             // A controller without the module and an index the module refuses get the same
             // answer.
             if (!io || !io->setLevel(int(i), level != 0))
                 return QStringLiteral("no digital input %1").arg(i);
             return QString();
         }},
        {"slip", "slip A N", "axis A's motor loses N steps (negative: gains); its encoder, if any, sees it",
         [self](const QStringList &a, QStringList &) {
             ZqSimAxis *axes = self->m_device->module<ZqSimAxis>();
             qint64 i, n;
             if (a.size() != 2 || !number(a[0], 0, 255, &i) || !number(a[1], -1000000, 1000000, &n))
                 return badArgs("slip A N");
             // The command counts lost steps while slip() takes the change of position, so the
             // sign is turned: "slip 0 5" passes -5. The limit of a million keeps the negated
             // value well inside qint32.
             if (!axes || !axes->slip(int(i), qint32(-n)))
                 return QStringLiteral("no axis %1").arg(i);
             return QString();
         }},
        {"sensor", "sensor I A FROM TO|clear",
         "input I is on while axis A stands within FROM..TO of its present counts (a switch fixed on the machine); clear removes all",
         [self](const QStringList &a, QStringList &) {
             ZqSimAxis *axes = self->m_device->module<ZqSimAxis>();
             // Tried before the usual argument check, because "clear" does not fit the form with
             // four arguments.
             if (axes && a.value(0) == "clear") {
                 axes->clearSensors();
                 return QString();
             }
             qint64 i, axis, from, to;
             // FROM and TO are limited to the 32-bit range here, so the casts to qint32 below
             // cannot cut anything off.
             if (a.size() != 4 || !number(a[0], 0, 255, &i) || !number(a[1], 0, 255, &axis)
                 || !number(a[2], INT32_MIN, INT32_MAX, &from) || !number(a[3], INT32_MIN, INT32_MAX, &to))
                 return badArgs("sensor I A FROM TO|clear");
             if (!axes || !axes->setSensor(int(i), int(axis), qint32(from), qint32(to)))
                 return QStringLiteral("no axis %1 or input %2").arg(axis).arg(i);
             return QString();
         }},
        {"surface", "surface A COUNTS +|-|clear",
         "a probe surface: the planner's probe input is on while axis A stands at or beyond COUNTS of its present "
         "counts, reached going + or -; clear removes it",
         [self](const QStringList &a, QStringList &) {
             ZqSimPlanner *planner = self->m_device->module<ZqSimPlanner>();
             // Input 0 stands for "no probe input", whether the planner is absent or reports 0
             // itself.
             const int input = planner ? planner->probeInput() : 0;
             // beyond() uses the axis module without testing for null, so its presence has to be
             // settled here.
             if (!self->m_device->module<ZqSimAxis>() || input == 0)
                 return QStringLiteral("no probe input");
             return self->beyond(input, a, QStringLiteral("surface A COUNTS +|-|clear"));
         }},
        {"home", "home I A COUNTS +|-|I clear",
         "a home switch wired to input I: on while axis A stands at or beyond COUNTS of its present counts, "
         "reached going + or -; clear removes it",
         [self](const QStringList &a, QStringList &) {
             const QString usage = QStringLiteral("home I A COUNTS +|-|I clear");
             qint64 input;
             // The input is taken off first; what remains, "A COUNTS +|-" or "clear", has the same
             // form as the arguments of "surface", so beyond() can parse both. The usage goes
             // along so that its errors name this command.
             if (a.isEmpty() || !number(a[0], 0, 255, &input))
                 return badArgs(usage);
             // Guards the unchecked axis pointer in beyond().
             if (!self->m_device->module<ZqSimAxis>())
                 return QStringLiteral("no axis module");
             return self->beyond(int(input), a.mid(1), usage);
         }},
        {"stateitem", "stateitem on|off", "off: the axis module leaves requests for data item 4 (mode and status) unanswered",
         axisAnswers(&ZqSimAxis::answerStateItem, "stateitem on|off")},
        {"positem", "positem on|off", "off: the axis module leaves requests for the step counts (items 0, 2, 3) unanswered",
         axisAnswers(&ZqSimAxis::answerPositionItems, "positem on|off")},
        {"ainput", "ainput I VALUE", "value of analog input I, sent to the host at once",
         [self](const QStringList &a, QStringList &) {
             ZqSimAIOPut *aio = self->m_device->module<ZqSimAIOPut>();
             qint64 i;
             bool ok = false;
             // A missing second argument reads as an empty text, which toFloat() rejects through
             // ok, so the conversion may come before the size check.
             const float v = a.value(1).toFloat(&ok);
             if (a.size() != 2 || !number(a[0], 0, 255, &i) || !ok)
                 return badArgs("ainput I VALUE");
             if (!aio || !aio->setInput(int(i), v))
                 return QStringLiteral("no analog input %1").arg(i);
             return QString();
         }},
        {"encoder", "encoder I PULSES", "PULSES (may be negative) at counter I; counted while it is on",
         [self](const QStringList &a, QStringList &) {
             ZqSimEncoder *enc = self->m_device->module<ZqSimEncoder>();
             qint64 i, n;
             // The limits of a billion either way fit into qint32, so the cast below keeps the
             // value.
             if (a.size() != 2 || !number(a[0], 0, 255, &i) || !number(a[1], -1000000000, 1000000000, &n))
                 return badArgs("encoder I PULSES");
             if (!enc || !enc->pulses(int(i), qint32(n)))
                 return QStringLiteral("no counter %1").arg(i);
             return QString();
         }},
        {"uart", "uart I HEX", "bytes received on the controller's serial port I, sent to the host",
         [self](const QStringList &a, QStringList &) {
             ZqSimUART *uart = self->m_device->module<ZqSimUART>();
             qint64 i;
             QByteArray bytes;
             // The bytes may be spread over several words: "uart 0 01 02" delivers two bytes to
             // port 0.
             if (a.size() < 2 || !number(a[0], 0, 255, &i) || !hexBytes(a, 1, &bytes))
                 return badArgs("uart I HEX");
             if (!uart || !uart->receive(int(i), bytes))
                 return QStringLiteral("no serial port %1").arg(i);
             return QString();
         }},
        {"modbus", "modbus answer HEX|timeout", "the next Modbus call gets this answer, or times out",
         [self](const QStringList &a, QStringList &) {
             ZqSimModbus *modbus = self->m_device->module<ZqSimModbus>();
             QByteArray bytes;
             if (!modbus)
                 return QStringLiteral("no Modbus module");
             // "timeout" must stand alone, while the answer may span several words. An answer of
             // more than 252 bytes is refused with the usage text, and no new answer is set.
             if (a.size() == 1 && a[0] == "timeout")
                 modbus->setNextTimeout();
             else if (a.size() >= 2 && a[0] == "answer" && hexBytes(a, 1, &bytes) && bytes.size() <= 252)
                 modbus->setNextAnswer(bytes);
             else
                 return badArgs("modbus answer HEX|timeout");
             return QString();
         }},
        {"drop", "drop N", "ignore the next N incoming datagrams, acks included (serial: frames), unanswered",
         counted(&ZqSimFaults::dropIn, "drop N")},
        {"dropack", "dropack N", "execute the next N incoming datagrams but send no ack",
         counted(&ZqSimFaults::dropAck, "dropack N")},
        {"dup", "dup N", "send the next N outgoing packets (serial: frames) twice",
         counted(&ZqSimFaults::duplicate, "dup N")},
        {"delay", "delay MS", "hold every outgoing datagram or write back MS ms (0 ends it)",
         counted(&ZqSimFaults::delayMs, "delay MS")},
        {"silence", "silence MS", "neither hear nor send anything for MS ms (real time)",
         [self](const QStringList &a, QStringList &) {
             qint64 ms;
             // The upper limit of 3600000 ms is one hour.
             if (a.size() != 1 || !number(a[0], 0, 3600000, &ms))
                 return badArgs("silence MS");
             self->m_faults->silence(int(ms));
             return QString();
         }},
        {"latebeat", "latebeat MS",
         "the next heartbeat request leaves MS ms after it falls due, as a loaded network or host holds it; the "
         "controller awaits no answer meanwhile",
         [self](const QStringList &a, QStringList &) {
             qint64 ms;
             ZqSimConnect *connect = self->m_device->module<ZqSimConnect>();
             if (a.size() != 1 || !number(a[0], 1, 60000, &ms))
                 return badArgs("latebeat MS");
             if (!connect)
                 return QStringLiteral("no connection module");
             connect->delayNextBeat(int(ms));
             return QString();
         }},
        {"faults", "faults [clear]", "show or clear the pending faults, and how many datagrams are still held back",
         [self](const QStringList &a, QStringList &out) {
             // Clearing comes before the report, so "faults clear" shows the values as they stand
             // afterwards.
             if (a.value(0) == "clear")
                 self->m_faults->clear();
             out << QStringLiteral("drop=%1 dropack=%2 dup=%3 delay=%4 held=%5 silence=%6")
                        .arg(self->m_faults->dropIn).arg(self->m_faults->dropAck)
                        .arg(self->m_faults->duplicate).arg(self->m_faults->delayMs)
                        .arg(self->m_faults->held).arg(self->m_faults->silentLeftMs());
             return QString();
         }},
        {"reboot", "reboot [MS]",
         "reboot: status 0, modules at power-on state, counters reset; then silent MS ms like a restarting board",
         [self](const QStringList &a, QStringList &) {
             // Stays 0 when MS is left out; silence() is then still called, with 0.
             qint64 ms = 0;
             if (a.size() > 1 || (a.size() == 1 && !number(a[0], 0, 3600000, &ms)))
                 return badArgs("reboot [MS]");
             // The reboot runs in full before the silence is set, so the modules are already at
             // their power-on state when the silent time begins.
             self->m_device->reboot();
             self->m_faults->silence(int(ms));
             return QString();
         }},
        {"error", "error KIND CODE INDEX",
         "send the error reply 0xFF [CODE][INDEX] of module KIND (KIND 0: device error [CODE][INDEX])",
         [self](const QStringList &a, QStringList &) {
             qint64 kind, code, index;
             if (a.size() != 3 || !number(a[0], 0, 255, &kind) || !number(a[1], 0, 255, &code)
                 || !number(a[2], 0, 255, &index))
                 return badArgs("error KIND CODE INDEX");
             // The frame goes to the link the device is currently talking to. Before the first
             // frame from a host, and after a reboot, there is none: nothing is sent, yet the
             // command answers "ok".
             self->m_device->send(ZqSimWriter::frame(quint8(kind), 0xFF, ZqSimWriter().u8(code).u8(index)));
             return QString();
         }},
        {"send", "send HEX", "send one frame: the bytes after the length byte (kind, code, arguments)",
         [self](const QStringList &a, QStringList &) {
             QByteArray bytes;
             // Two bytes are the minimum, the kind and the code. With the length byte added in
             // front, 254 bytes make a frame of 255, the most ZqSimDevice::send() lets through.
             if (!hexBytes(a, 0, &bytes) || bytes.size() < 2 || bytes.size() > 254)
                 return badArgs("send HEX");
             self->m_device->send(ZqSimWriter::frame(quint8(bytes[0]), quint8(bytes[1]), bytes.mid(2)));
             return QString();
         }},
        {"forge", "forge COUNTER|next[+N] HEX[,HEX...]",
         "send frames (each the bytes after its length byte) in one datagram with this packet counter (next: the "
         "one the controller would use next, +N after it), outside the numbering (serial: the frames as they are), "
         "as a stranger using the controller's address would",
         [self](const QStringList &a, QStringList &) {
             const QString usage = QStringLiteral("forge COUNTER|next[+N] HEX[,HEX...]");
             const QString at = a.value(0);
             qint64 counter = 0;
             qint64 after = 0;
             // "next+3" leaves 3 in `after`. If the part behind the plus is no number from 0 to
             // 255, `next` is false and the text then fails as a plain counter too, which ends in
             // the usage message.
             const bool next = at == "next" || (at.startsWith("next+") && number(at.mid(5), 0, 255, &after));
             if (a.size() < 2 || (!next && !number(at, 0, 255, &counter)))
                 return badArgs(usage);
             QByteArray frames;
             // Words are joined before the split at commas, so blanks do not matter: "0102, 0304"
             // gives two frames. A doubled or trailing comma leaves an empty piece, which fails
             // the minimum of two bytes.
             for (const QString &text : a.mid(1).join(QString()).split(',')) {
                 QByteArray bytes;
                 if (!hexBytes({text}, 0, &bytes) || bytes.size() < 2 || bytes.size() > 254)
                     return badArgs(usage);
                 frames += ZqSimWriter::frame(quint8(bytes[0]), quint8(bytes[1]), bytes.mid(2));
             }
             // The limit applies to the sum, length bytes included: two frames of 127 given bytes
             // come to 2 * 128 = 256 and are refused.
             if (frames.size() > 255)
                 return badArgs(usage);
             // One int carries both forms: 0 to 255 is a literal counter, and negative values
             // count from the next one, so "next" becomes -1 and "next+3" becomes -4.
             self->m_device->forge(next ? -1 - int(after) : int(counter), frames);
             return QString();
         }},
        {"userdata", "userdata [OFFSET HEX]",
         "the controller's 256 bytes of user data as hex; with OFFSET and HEX, those bytes written there first",
         [self](const QStringList &a, QStringList &out) {
             const QString usage = QStringLiteral("userdata [OFFSET HEX]");
             qint64 offset = 0;
             QByteArray bytes;
             // A lone OFFSET is an error. Without arguments offset stays 0 and bytes stays empty,
             // so the write below changes nothing and the command just prints the data.
             if (a.size() == 1 || (a.size() > 1 && (!number(a[0], 0, 255, &offset) || !hexBytes(a, 1, &bytes))))
                 return badArgs(usage);
             if (!self->m_device->setUserData(int(offset), bytes))
                 return QStringLiteral("past the end of the user data");
             out << QString::fromLatin1(self->m_device->userData().toHex());
             return QString();
         }},
        {"version", "version A.B.C", "firmware version the controller reports",
         [self](const QStringList &a, QStringList &) {
             const QStringList p = a.value(0).split('.');
             qint64 v[3];
             if (a.size() != 1 || p.size() != 3 || !number(p[0], 0, 255, &v[0]) || !number(p[1], 0, 255, &v[1])
                 || !number(p[2], 0, 255, &v[2]))
                 return badArgs("version A.B.C");
             // The three parts fill the upper bytes and the lowest stays 0: 1.2.3 becomes
             // 0x01020300. The version reply and the state line unpack it with the same shifts, so
             // the three places must change together.
             self->m_device->identity().version = quint32(v[0] << 24 | v[1] << 16 | v[2] << 8);
             return QString();
         }},
        {"speed", "speed F", "simulated clock speed: 1 real time, 10 ten times faster, 0 paused",
         [self](const QStringList &a, QStringList &) {
             bool ok = false;
             const double f = a.value(0).toDouble(&ok);
             // 0 is allowed and pauses the clock, the state that "advance" needs.
             if (a.size() != 1 || !ok || f < 0 || f > 10000)
                 return badArgs("speed F");
             self->m_clock->setSpeed(f);
             return QString();
         }},
        {"advance", "advance MS", "move the paused clock on by MS ms, running what falls due",
         [self](const QStringList &a, QStringList &) {
             qint64 ms;
             // The limit of 864000000 ms is ten days of simulated time.
             if (a.size() != 1 || !number(a[0], 0, 864000000, &ms))
                 return badArgs("advance MS");
             return self->m_clock->advance(ms) ? QString() : QStringLiteral("the clock is not paused");
         }},
        {"time", "time", "simulated time in ms",
         [self](const QStringList &, QStringList &out) {
             // Dividing by 1000.0 keeps the microseconds as decimals: 1500 us prints as 1.500.
             out << QString::number(self->m_clock->nowUs() / 1000.0, 'f', 3);
             return QString();
         }},
        {"quit", "quit", "end the simulator",
         [self](const QStringList &, QStringList &) {
             // Slots connected directly run before this handler returns, and the "ok" line is
             // written after that; a slot that ended the process on the spot would lose the
             // answer.
             emit self->quitRequested();
             return QString();
         }},
    };
}

// A switch on `input` that closes where axis A reaches COUNTS going + or -
// and stays closed beyond: arguments "A COUNTS +|-" or "clear".
QString ZqSimControl::beyond(int input, const QStringList &a, const QString &usage)
{
    // Not tested for null: callers must have made sure that the axis module exists.
    ZqSimAxis *axes = m_device->module<ZqSimAxis>();
    if (a.size() == 1 && a[0] == "clear") {
        // Affects just this input, unlike "sensor clear". The command answers "ok" whether or not
        // a sensor was set.
        axes->removeSensor(input);
        return QString();
    }
    qint64 axis, at;
    // value() yields an empty text for a missing third argument, so this is fine ahead of the size
    // check.
    const QString side = a.value(2);
    if (a.size() != 3 || !number(a[0], 0, 255, &axis) || !number(a[1], INT32_MIN, INT32_MAX, &at)
        || (side != "+" && side != "-"))
        return badArgs(usage);
    // One end of the range is the point itself, the other the limit of the 32-bit counts: "100 +"
    // gives 100..INT32_MAX and "-50 -" gives INT32_MIN..-50. The point belongs to the range in
    // both cases.
    const qint32 from = side == "+" ? qint32(at) : INT32_MIN;
    const qint32 to = side == "+" ? INT32_MAX : qint32(at);
    if (!axes->setSensor(input, int(axis), from, to))
        return QStringLiteral("no axis %1 or input %2").arg(axis).arg(input);
    return QString();
}

QString ZqSimControl::helpText()
{
    // Builds a second table just for its texts. The handlers in it hold a null self and are
    // dropped without being run, which is why the help is available without a simulator.
    QStringList lines;
    for (const Command &c : table(nullptr))
        lines << QStringLiteral("  %1%2").arg(c.usage, -30).arg(c.help);
    // The width of -30 above aligns the usage to the left and fills it with blanks; a longer usage
    // is not cut.
    return lines.join('\n');
}

QStringList ZqSimControl::execute(const QString &line)
{
    // simplified() also removes the line end, including a carriage return, and folds runs of white
    // space, so no argument can contain a blank.
    const QStringList words = line.simplified().split(' ', Qt::SkipEmptyParts);
    QStringList out;
    // A blank line yields an empty list, without even an "ok".
    if (words.isEmpty())
        return out;
    for (const Command &c : qAsConst(m_commands)) {
        if (c.name != words[0])
            continue;
        // A handler may have added lines before it fails; they are kept, and the verdict still
        // comes last.
        const QString error = c.run(words.mid(1), out);
        out << (error.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error: ") + error);
        return out;
    }
    out << QStringLiteral("error: unknown command %1, try help").arg(words[0]);
    return out;
}

void ZqSimControl::listenStdin()
{
    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, &ZqSimControl::readStdin);
}

void ZqSimControl::readStdin()
{
    char buf[4096];
    // One read for each activation is enough: the notifier fires again while input remains.
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        // At end of file the descriptor stays readable, so an enabled notifier would keep firing
        // without end.
        m_stdin->setEnabled(false);
        // A pipe that closes means the test driving the simulator has gone: a
        // simulator left behind would hold its address. Other input (a terminal,
        // /dev/null when started in the background) just ends the commands.
        struct stat st;
        if (fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
            emit quitRequested();
        return;
    }
    // A read can stop in the middle of a line or of a UTF-8 character. The raw bytes are collected
    // here and decoded once the newline has arrived; a last line without one is not executed.
    m_stdinBuffer.append(buf, int(n));
    int nl;
    while ((nl = m_stdinBuffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_stdinBuffer.left(nl));
        m_stdinBuffer.remove(0, nl + 1);
        const QStringList out = execute(line);
        if (out.isEmpty())
            continue;
        const QByteArray answer = (out.join('\n') + '\n').toUtf8();
        fwrite(answer.constData(), 1, size_t(answer.size()), stdout);
        // Standard output into a pipe is buffered in blocks, so without the flush a test waiting
        // for its answer would hang.
        fflush(stdout);
    }
}

bool ZqSimControl::listenLocal(const QString &name, QString *error)
{
    m_server = new QLocalServer(this);
    // On Unix a process that crashed leaves its socket file behind, and listen() would then fail
    // with the address in use. The name must therefore belong to one running simulator at a time.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        *error = m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Several clients may be waiting when the signal arrives, so the queue is emptied.
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            // The server owns its sockets until it is destroyed itself; without this, closed
            // connections would pile up.
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // An incomplete line stays in the socket's buffer until the rest arrives, so no
                // buffer is needed here as for standard input.
                while (s->canReadLine()) {
                    const QString line = QString::fromUtf8(s->readLine());
                    // A blank line is answered with an empty line here, whereas standard input
                    // gives no answer to it.
                    s->write((execute(line).join('\n') + '\n').toUtf8());
                }
            });
        }
    });
    return true;
}
