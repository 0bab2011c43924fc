/*
 * Types hex text into a Modbus console, presses send and compares the regrouped input line, the
 * console's own log and the calls the simulator received. A call passes from the line edit through
 * the bound module to the simulator; a reply or time-out arrives later and adds a second log line.
 * Refusals are checked from both sides, by the ERR line and by a simulator log that is still empty
 * after a round trip. Each data row builds a new console with an empty log, while the device is
 * shared and its log is cleared before each row.
 */
#include <QtTest>

#include "simdevice.h"
#include "zqconsolemodbus.h"
#include "zqmoduledmodbus.h"

namespace {

// The Modbus calls the simulator received, as hex text after the command code.
QStringList calls(SimProcess &sim)
{
    // The first byte of a line is not looked at; 0F and 05 in the next two mark a Modbus call, and
    // what follows them is the call's data.
    QStringList sent;
    for (const QString &hex : sim.logged("rx")) {
        const QStringList bytes = hex.split(' ');
        if (bytes.size() >= 3 && bytes.at(1) == QLatin1String("0F") && bytes.at(2) == QLatin1String("05"))
            sent << bytes.mid(3).join(' ');
    }
    return sent;
}

QString lastLine(const ZqConsoleModbus &console)
{
    // Empty parts are skipped, so a trailing line break does not count as the last line. An empty
    // log gives a null string, which compares equal to "".
    const QStringList lines = console.ui.textEdit->toPlainText().split('\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// The log line without its time stamp "hh:mm:ss:zzz".
QString withoutTime(const QString &line)
{
    // The stamp is 12 characters long, 2+1+2+1+2+1+3. A line without one gets a prefix instead, so
    // that the comparison fails and shows the reason.
    return QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d")).match(line).hasMatch() ? line.mid(12)
                                                                                                    : QStringLiteral("no time: ") + line;
}

} // namespace

// The Modbus console over the simulated controller: the typed digits
// regrouped and sent unchanged, replies and time-outs logged, empty and
// half-byte lines refused.
class tst_ZqConsoleModbus : public QObject
{
    Q_OBJECT
private:
    SimDevice d;
    ZqModuleDModbus *modbus() const { return d.module<ZqModuleDModbus>(ZqModule::typeMDModbus); }

    void type(ZqConsoleModbus &console, const QString &text)
    {
        // Key clicks pass through the line edit's own input checks, which setText() would not
        // enforce. The row with "0x1G2;3" depends on this.
        console.ui.lineEdit->clear();
        QTest::keyClicks(console.ui.lineEdit, text);
    }

private slots:
    void initTestCase() { QVERIFY(d.start(testAddress())); }
    void init()
    {
        QVERIFY(d.roundTrip());
        d.sim.control("log clear");
    }

    void regroupAndSend_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("regrouped");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("logged");
        QTest::newRow("pairs") << "01030A" << "01 03 0A" << QStringList{"01 03 0A"} << " >>>:01 03 0A";
        // Spaces are dropped before pairing: the digits 010300000002 make six bytes wherever the
        // blanks were typed.
        QTest::newRow("spaces anywhere") << " 0 10 3 0000 0002 " << "01 03 00 00 00 02"
                                         << QStringList{"01 03 00 00 00 02"} << " >>>:01 03 00 00 00 02";
        QTest::newRow("lower case kept in the log") << "ff0a" << "ff 0a" << QStringList{"FF 0A"} << " >>>:ff 0a";
        // An odd count still regroups the line, leaving the single digit at the end, but nothing
        // goes out.
        QTest::newRow("odd digit refused") << "1 2 3" << "12 3" << QStringList()
                                           << " ERR:12 3 (odd number of hex digits, not sent)";
        QTest::newRow("empty line sends nothing") << "   " << "" << QStringList() << "";
        QTest::newRow("other characters cannot be typed") << "0x1G2;3" << "01 23" << QStringList{"01 23"}
                                                          << " >>>:01 23";
    }
    void regroupAndSend()
    {
        QFETCH(QString, typed);
        QFETCH(QString, regrouped);
        QFETCH(QStringList, sent);
        QFETCH(QString, logged);
        ZqConsoleModbus console;
        console.setModuleModbus(modbus());
        type(console, typed);
        console.ui.pbSend->click();
        QCOMPARE(console.ui.lineEdit->text(), regrouped);
        // When no log line is expected, the raw last line is compared, because withoutTime() would
        // turn an empty text into "no time: ".
        QCOMPARE(logged.isEmpty() ? lastLine(console) : withoutTime(lastLine(console)), logged);
        // Without the round trip, an empty list could merely mean that the call had not arrived
        // yet.
        QVERIFY(d.roundTrip());
        QCOMPARE(calls(d.sim), sent);
    }

    void replyAndTimeout_data()
    {
        QTest::addColumn<QString>("simulator");
        QTest::addColumn<QString>("logged");
        QTest::newRow("reply in upper case") << "modbus answer 01 03 04 00 2a 00 00"
                                             << " <<<:01 03 04 00 2A 00 00 ";
        QTest::newRow("time-out with the call") << "modbus timeout" << " ERR:01 03 00 00 00 02 ";
    }
    void replyAndTimeout()
    {
        QFETCH(QString, simulator);
        QFETCH(QString, logged);
        ZqConsoleModbus console;
        console.setModuleModbus(modbus());
        // The simulator must know how to answer before the call goes out, and "ok" confirms that
        // it accepted the setting.
        QVERIFY(d.sim.control(simulator).endsWith("ok"));
        type(console, "010300000002");
        console.ui.pbSend->click();
        // The first line is the call itself, written on sending; the second comes only once the
        // event loop has delivered the reply or the time-out.
        QTRY_COMPARE(console.ui.textEdit->toPlainText().split('\n', Qt::SkipEmptyParts).size(), 2);
        QCOMPARE(withoutTime(lastLine(console)), logged);
    }

    // A call that is not sent is logged as refused, never as sent: without
    // a module, and one longer than a call can be (252 bytes).
    void refusedCallIsLoggedAsRefused_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("why");
        // Two bytes would be a valid length, so the missing module is the only reason for this
        // refusal.
        QTest::newRow("no module") << false << 2 << " (no Modbus module, not sent)";
        QTest::newRow("253 bytes") << true << 253 << " (253 bytes: a call holds at most 252, not sent)";
    }
    void refusedCallIsLoggedAsRefused()
    {
        QFETCH(bool, bound);
        QFETCH(int, bytes);
        QFETCH(QString, why);
        ZqConsoleModbus console;
        if (bound)
            console.setModuleModbus(modbus());
        const QString call = QString("01").repeated(bytes);
        type(console, call);
        console.ui.pbSend->click();
        // The expected text is built from the input line after the click, because the log holds
        // the regrouped form: "0101" appears as "01 01".
        QCOMPARE(withoutTime(lastLine(console)), " ERR:" + console.ui.lineEdit->text() + why);
        QVERIFY(d.roundTrip());
        QCOMPARE(calls(d.sim), QStringList());
    }

    // 252 bytes still fit one call.
    void longestCallIsSent()
    {
        ZqConsoleModbus console;
        console.setModuleModbus(modbus());
        // Two digits per byte make 504 typed digits, the largest call just below the refused 253
        // bytes.
        type(console, QString("01").repeated(ZqModuleDModbus::maxCallData));
        console.ui.pbSend->click();
        QVERIFY(withoutTime(lastLine(console)).startsWith(" >>>:01 01"));
        QVERIFY(d.roundTrip());
        QCOMPARE(calls(d.sim).size(), 1);
    }
};

QTEST_MAIN(tst_ZqConsoleModbus)
#include "tst_zqconsolemodbus.moc"
