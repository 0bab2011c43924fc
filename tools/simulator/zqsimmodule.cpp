/*
 * Gives the modules their common command handling and their way of replying. command() answers
 * property and reset requests itself, checks other codes against the table filled by
 * setCommands(), and only then calls the module's handle(). Replies and errors go out through the
 * device, framed with the module's kind.
 */
#include "zqsimmodule.h"

#include "zqsimdevice.h"
#include "zqsimframelog.h"
#include "zqsimreader.h"
#include "zqsimwriter.h"

static const quint8 codeProperties = 0xFF;
static const quint8 codeReset = 0xFE;
static const quint8 errorWrongIndex = 254;

ZqSimModule::ZqSimModule(ZqSimDevice *device, quint8 kind, const QString &name)
    : QObject(device), m_device(device), m_kind(kind), m_name(name)
{
}

void ZqSimModule::command(const QByteArray &data)
{
    ZqSimReader r(data);
    const quint8 code = r.u8();
    if (!r.ok())
        return;
    if (code == codeProperties) {
        reply(0xFE, properties());
        return;
    }
    if (code == codeReset) {
        reset();
        return;
    }
    // The default is -1 because 0 is a valid entry, for a command without required arguments.
    const int need = m_commands.value(code, -1);
    if (need < 0)
        m_device->log()->event(m_name, QStringLiteral("unknown command ") + ZqSimFrameLog::hex(data));
    else if (r.remaining() < need)
        m_device->log()->event(m_name, QStringLiteral("short command ") + ZqSimFrameLog::hex(data));
    else
        handle(code, r);
}

void ZqSimModule::setCommands(std::initializer_list<std::pair<quint8, int>> commands)
{
    // Entries add to the table, so a derived class can call this after its base; a repeated code
    // takes the later length.
    for (const auto &c : commands)
        m_commands.insert(c.first, c.second);
}

void ZqSimModule::timeout(bool heartbeat)
{
    applyTimeoutAction(heartbeat ? actHeart : actConnect);
}

QStringList ZqSimModule::state() const
{
    return {QStringLiteral("%1 actTOHeart=%2 actTOConnect=%3").arg(m_name).arg(actHeart).arg(actConnect)};
}

void ZqSimModule::reply(quint8 code, const QByteArray &args)
{
    m_device->send(ZqSimWriter::frame(m_kind, code, args));
}

void ZqSimModule::error(quint8 code, quint8 index)
{
    reply(0xFF, ZqSimWriter().u8(code).u8(index));
}

bool ZqSimModule::validIndex(quint8 index, int count)
{
    if (index < count)
        return true;
    // The error reply is sent here, so callers just return on false.
    error(errorWrongIndex, index);
    return false;
}

ZqSimClock *ZqSimModule::clock() const
{
    return m_device->clock();
}
