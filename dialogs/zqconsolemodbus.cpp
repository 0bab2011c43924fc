#include "zqconsolemodbus.h"

#include "zqmoduledmodbus.h"

#include <QRegularExpressionValidator>
#include <QTime>

ZqConsoleModbus::ZqConsoleModbus(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
    connect(ui.pbSend, &QPushButton::clicked, this, &ZqConsoleModbus::sendData);
    ui.lineEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Fa-f0-9 ]*")), ui.lineEdit));
}

void ZqConsoleModbus::setModuleModbus(ZqModuleDModbus *m)
{
    module = m;
    connect(m, &ZqModuleDModbus::reciveCallData, this, &ZqConsoleModbus::reciveData);
    connect(m, &ZqModuleDModbus::timeoutCallData, this, &ZqConsoleModbus::timeoutData);
}

QString ZqConsoleModbus::regroup(const QString &text)
{
    QString digits = text.trimmed();
    digits.remove(QLatin1Char(' '));
    QStringList pairs;
    for (int i = 0; i < digits.size(); i += 2)
        pairs << digits.mid(i, 2);
    return pairs.join(QLatin1Char(' '));
}

void ZqConsoleModbus::log(const QString &mark, const QString &text)
{
    ui.textEdit->append(QTime::currentTime().toString(QStringLiteral("hh:mm:ss:zzz")) + mark + text);
}

// An empty line is no call, and half a byte at the end would reach the
// slave as a byte the operator did not type: neither is sent. A call the
// module does not send (too long, no module, the link refused it) is
// logged as refused, never as sent.
void ZqConsoleModbus::sendData()
{
    const QString text = regroup(ui.lineEdit->text());
    ui.lineEdit->setText(text);
    if (text.isEmpty())
        return;
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.last().size() != 2) {
        log(QStringLiteral(" ERR:"), text + tr(" (odd number of hex digits, not sent)"));
        return;
    }
    QByteArray call;
    for (const QString &part : parts)
        call.append(char(part.toUInt(nullptr, 16)));
    QString refused;
    if (!module)
        refused = tr(" (no Modbus module, not sent)");
    else if (call.size() > ZqModuleDModbus::maxCallData)
        refused = tr(" (%1 bytes: a call holds at most %2, not sent)").arg(call.size()).arg(ZqModuleDModbus::maxCallData);
    else if (!module->sendCallData(call))
        refused = tr(" (not sent)");
    log(refused.isEmpty() ? QStringLiteral(" >>>:") : QStringLiteral(" ERR:"), text + refused);
}

QString ZqConsoleModbus::hexText(const QByteArray &data)
{
    QString text;
    for (char byte : data)
        text += QStringLiteral("%1 ").arg(quint8(byte), 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

void ZqConsoleModbus::reciveData(QByteArray data)
{
    log(QStringLiteral(" <<<:"), hexText(data) + QStringLiteral("\r\n"));
}

void ZqConsoleModbus::timeoutData(QByteArray data)
{
    log(QStringLiteral(" ERR:"), hexText(data) + QStringLiteral("\r\n"));
}
