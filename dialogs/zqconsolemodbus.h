#pragma once

#include "ui_zqconsolemodbus.h"

#include <QDialog>
#include <QPointer>

class ZqModuleDModbus;

// A terminal for the controller's Modbus master: the typed hexadecimal
// bytes go unchanged to the module as one call (no address, check sum or
// framing added); the sent call, the replies and the time-outs are logged
// with time stamps.
class ZqConsoleModbus : public QDialog
{
    Q_OBJECT

public:
    explicit ZqConsoleModbus(QWidget *parent = nullptr);

    void setModuleModbus(ZqModuleDModbus *module);

    // Digits in pairs from the left, spaces dropped: "1 2 3" gives "12 3".
    static QString regroup(const QString &text);

    Ui::ZqConsoleModbus ui;

private slots:
    void sendData();
    void reciveData(QByteArray data);
    void timeoutData(QByteArray data);

private:
    void log(const QString &mark, const QString &text);
    static QString hexText(const QByteArray &data);

    QPointer<ZqModuleDModbus> module;
};
