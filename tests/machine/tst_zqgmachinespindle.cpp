/*
 * Runs the machine against the fixture's simulated controller and compares what the host holds
 * with what the simulator reports, for the spindle, the PWM outputs and the table that maps G-code
 * outputs to controller outputs. Each test builds and starts its own fixture. Commands reach the
 * simulator and come back with a delay, so simulator values are mostly polled, while the host's
 * own lists are compared at once. The spindle tests that depend on a correction table put it in
 * place with setTable(), and calibration then uses runAt() to reach a steady output before it is
 * read. Spindle tables are compared as text, in the form the simulator prints.
 */
#include "machinefixture.h"
#include "rawfile.h"
#include "threadspy.h"
#include "zqspindle.h"

#include <QtTest>

// Holds no fields: what a test needs lives in its own slot, so no slot relies on values left by an
// earlier one.
class tst_ZqGMachineSpindle : public QObject
{
    Q_OBJECT

private slots:
    void followsStateAndSpeed();
    // Qt Test calls the slot ending in _data first, then the slot of the same name once for each
    // row it added.
    void calibration_data();
    void calibration();
    void clearCalibration_data();
    void clearCalibration();
    void correctionText();
    void pwmOutputs();
    void outputTaskTable();
    void outputTaskTableSaveFails();
    void outputTaskTableRefusesWhatItCannotReadBack_data();
    void outputTaskTableRefusesWhatItCannotReadBack();
};

namespace {
// "in:out in:out", as the simulator prints a table.
QString tableText(const QList<ZqSpindleData> &table)
{
    // arg() writes a number with at most six significant digits, so 0.5f gives "0.5" and 20000
    // gives "20000". Two tables that differ only beyond that compare as equal.
    QStringList rows;
    for (const ZqSpindleData &r : table)
        rows << QString("%1:%2").arg(r.inValue).arg(r.outValue);
    return rows.join(' ');
}

// Reverse of tableText(): "200:0 20000:1" gives the rows {200, 0} and {20000, 1}. Skipping empty
// parts makes an empty text an empty table instead of one row of zeros.
QList<ZqSpindleData> table(const QString &text)
{
    QList<ZqSpindleData> rows;
    for (const QString &row : text.split(' ', Qt::SkipEmptyParts))
        rows << ZqSpindleData{row.section(':', 0, 0).toFloat(), row.section(':', 1).toFloat()};
    return rows;
}

// The result is used without a null check, so the planner module has to exist: the tests start the
// fixture before they call this.
ZqSpindle *spindleOf(MachineFixture &m)
{
    return m.module<ZqModulePlanner>(ZqModule::typeMPlanner)->getSpindle();
}

// Runs the spindle at S and waits until it has ramped, the host has its
// output and the planner has reported the spindle output value back.
bool runAt(MachineFixture &m, double S)
{
    // The planner reports in the machine thread: queued to this one.
    QObject receiver;
    // Written only while waitFor() lets this thread's events run, so it needs no lock. The
    // receiver dies on return and takes the connection with it, so a late report cannot write to
    // this local. Starting at 0 means that S = 0 would pass the first check without any report.
    float reported = 0;
    QObject::connect(m.module<ZqModulePlanner>(ZqModule::typeMPlanner), &ZqModulePlanner::changedSOut, &receiver,
                     [&reported](float value) { reported = value; }, Qt::QueuedConnection);
    // Set only after the connection is made, or a quick report could be missed and the wait would
    // run out.
    m.machine->getGCode()->setValue('S', S);
    m.machine->setStateSpindle(1);
    ZqSpindle *spindle = spindleOf(m);
    // All three checks are needed. Input equal to target also holds at the old speed, before the
    // command arrives; the planner's report rules that out. The last check makes sure that
    // getOutValue(), which calibration() reads next, is no longer behind the simulator.
    return waitFor([&] {
        return reported == float(S)
            && m.sim.state("spindle 0", "in") == m.sim.state("spindle 0", "target")
            && std::abs(spindle->getOutValue() - m.sim.state("spindle 0", "out").toFloat()) < 1e-5f;
    });
}

// The table is the last item of the simulator's line. Including "table=" in the match keeps
// "200:0" from passing on a longer table that merely ends with that row, and lets an empty text
// match only an empty table.
bool simHasTable(MachineFixture &m, const QString &text)
{
    return waitFor([&] { return m.sim.stateLine("spindle 0").endsWith("table=" + text); });
}

// Once the controller has the table of the configuration, which the link
// sends when it connects, the new one replaces it.
bool setTable(MachineFixture &m, const QString &text)
{
    ZqSpindle *spindle = spindleOf(m);
    // Without this wait, the table sent on connecting could arrive after the new one and replace
    // it.
    if (!simHasTable(m, tableText(spindle->getDataList())))
        return false;
    spindle->setDataList(table(text));
    // The text goes through table() and back so that it is in printed form: "1.0" would be awaited
    // as "1".
    return simHasTable(m, tableText(table(text)));
}
}

// Counter-clockwise is a negative speed; the controller's table turns the
// speed into the output.
void tst_ZqGMachineSpindle::followsStateAndSpeed()
{
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    // Chosen for a round result: 10100 lies at (10100 - 200) / (20000 - 200) = 0.5 of the range.
    // The output is the same for -10100, as the table is entered with the speed without its sign.
    QVERIFY(setTable(m, "200:0 20000:1"));
    m.machine->getGCode()->setValue('S', 10100);
    m.machine->setStateSpindle(-1);
    QCOMPARE(m.machine->getStateSpindle(), -1);
    // Polled because the input ramps; once it has arrived, the output belongs to it and is
    // compared directly.
    QTRY_COMPARE(m.sim.state("spindle 0", "in"), QString("-10100"));
    QCOMPARE(m.sim.state("spindle 0", "out"), QString("0.5"));
    QTRY_COMPARE(m.machine->getCurSOut(), -10100.0f);
    m.machine->setStateSpindle(0);
    QTRY_COMPARE(m.sim.state("spindle 0", "in"), QString("0"));
    QCOMPARE(m.sim.state("spindle 0", "target"), QString("0"));
    QCOMPARE(m.machine->getStateSpindle(), 0);
}

// At 120 % the spindle's output becomes the table's value for S; the
// override is back at 100 % and the output stays where it was.
void tst_ZqGMachineSpindle::calibration_data()
{
    // "row" is the index at which S is expected in the table afterwards; -1 means that the
    // correction is refused with "message".
    QTest::addColumn<QString>("before");
    QTest::addColumn<double>("S");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("message");
    QTest::newRow("new S in order") << "200:0 15000:0.9 20000:1" << 5150.0 << 1 << QString();
    QTest::newRow("known S replaced") << "200:0 5150:0.2 20000:1" << 5150.0 << 1 << QString();
    // 5150 is also above the only row's 200, yet the number of points is what gets reported: that
    // check comes before the range.
    QTest::newRow("one row") << "200:0" << 5150.0 << -1 << "At least 2 points must be set in the settings.";
    // The limits are the last and first input values of the table itself: 6000 is above 5000 here,
    // 150 is below 200 in the next row.
    QTest::newRow("above the maximum") << "200:0 5000:1" << 6000.0 << -1
                                       << "The current value of S is above the maximum.Smax=5000";
    QTest::newRow("below the minimum") << "200:0 20000:1" << 150.0 << -1
                                       << "The current value of S is below the minimum.Smin=200";
}

void tst_ZqGMachineSpindle::calibration()
{
    QFETCH(QString, before);
    QFETCH(double, S);
    QFETCH(int, row);
    QFETCH(QString, message);
    MachineFixture m;
    QVERIFY(m.start());
    QVERIFY(m.switchOn());
    ZqSpindle *spindle = spindleOf(m);
    QVERIFY(setTable(m, before));
    // Set before the run, so that the output read below is the one at 120 %. The report that
    // runAt() waits for is still S itself, without the override.
    m.machine->setPercentS(120);
    QVERIFY(runAt(m, S));
    const float out = spindle->getOutValue();
    // Both spies start only now, so the change to 120 % above is not counted and exactly one
    // change, back to 100 %, is expected below.
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ThreadSpy percent(m.machine.get(), &ZqGMachine::changedPercentSOut);

    m.machine->addCurrentSCor();
    // A refusal must change nothing: the table and the 120 % override both stay.
    if (row < 0) {
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.at(0).at(1).toString(), "Error setting correction S output spindle." + message);
        QCOMPARE(tableText(spindle->getDataList()), tableText(table(before)));
        QCOMPARE(m.machine->getPercentS(), 120.0f);
        return;
    }
    // A known S keeps the number of rows and only takes the new output. Otherwise a row is
    // inserted so that the inputs stay in rising order: 200, 15000, 20000 becomes 200, 5150,
    // 15000, 20000.
    QList<ZqSpindleData> expected = table(before);
    if (expected.at(row).inValue == float(S))
        expected[row].outValue = out;
    else
        expected.insert(row, ZqSpindleData{float(S), out});
    QVERIFY(messages.isEmpty());
    QCOMPARE(tableText(spindle->getDataList()), tableText(expected));
    QVERIFY(simHasTable(m, tableText(expected)));
    QCOMPARE(m.machine->getPercentS(), 100.0f);
    QCOMPARE(percent.count(), 1);
    // With the override back at 1 the simulator's input is S alone, and the new row has to turn it
    // into the output measured at 120 %.
    QTRY_COMPARE(m.sim.state("planner", "kS"), QString("1"));
    QTRY_COMPARE(m.sim.state("spindle 0", "in"), QString::number(S));
    QVERIFY(std::abs(m.sim.state("spindle 0", "out").toFloat() - out) < 1e-5f);
}

void tst_ZqGMachineSpindle::clearCalibration_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("end points kept") << "200:0 5150:0.3 20000:1" << "200:0 20000:1";
    // The first and last rows are kept, and here they are the same row, so it appears twice. An
    // empty table has neither and stays empty.
    QTest::newRow("one row twice") << "200:0" << "200:0 200:0";
    QTest::newRow("empty") << "" << "";
}

void tst_ZqGMachineSpindle::clearCalibration()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    MachineFixture m;
    QVERIFY(m.start());
    ZqSpindle *spindle = spindleOf(m);
    QVERIFY(setTable(m, before));
    m.machine->clearSCorList();
    // The host's list changes within the call, so it is compared directly; the controller's copy
    // follows and is awaited.
    QCOMPARE(tableText(spindle->getDataList()), after);
    QVERIFY(simHasTable(m, after));
}

// The old correction list of a configuration file: pairs, a last odd
// number dropped.
void tst_ZqGMachineSpindle::correctionText()
{
    MachineFixture m;
    QVERIFY(m.start());
    m.machine->setStringCorrectSOut("1000,1100,20000,19500,7");
    QCOMPARE(m.machine->correctSOut(), QString("1000,1100,20000,19500"));
}

void tst_ZqGMachineSpindle::pwmOutputs()
{
    MachineFixture m;
    QVERIFY(m.start());
    m.machine->setOutPWMFreq(0, 100);
    // A status reply asked for before the controller took the frequency may bring the old one back.
    QTRY_COMPARE(m.sim.state("pwm out 0", "freq"), QString("100"));
    QTRY_COMPARE(m.machine->getOutPWMFreq(0), 100.0);
    m.machine->setEnableOutPWM(0);
    // At 100 Hz the period is 10 ms, so a pulse of 5 ms gives 5 / 10 = 0.5. This is why the
    // frequency has to be in force on the host first.
    m.machine->setOutPWMTp(0, 5);
    QTRY_COMPARE(m.sim.state("pwm out 0", "value"), QString("0.5"));
    QCOMPARE(m.sim.state("pwm out 0", "freq"), QString("100"));
    QCOMPARE(m.sim.state("pwm out 0", "on"), QString("1"));
    QTRY_VERIFY(m.machine->isEnableOutPWM(0));
    QTRY_COMPARE(m.machine->getOutPWMK(0), 0.5);
    QCOMPARE(m.machine->getOutPWMFreq(0), 100.0);
    QCOMPARE(m.machine->getOutPWMTp(0), 5.0);
    // Longer than the period: always on.
    m.machine->setOutPWMTp(0, 20);
    // 20 / 10 would be 2; the value is held at 1.
    QTRY_COMPARE(m.sim.state("pwm out 0", "value"), QString("1"));
    m.machine->setOutPWMK(0, 0.25);
    QTRY_COMPARE(m.sim.state("pwm out 0", "value"), QString("0.25"));
    // No such output: nothing, and nothing to read.
    m.machine->setOutPWMK(9, 0.5);
    QCOMPARE(m.machine->getOutPWMK(9), 0.0);
    QVERIFY(!m.machine->isEnableOutPWM(9));
}

// G-code output 3 is controller output 5: an output task to it switches
// the controller's output.
void tst_ZqGMachineSpindle::outputTaskTable()
{
    MachineFixture m;
    QVERIFY(m.start());
    // The type is part of the key: dout 3 and aout 3 stand side by side and lead to different
    // devices. The file is read at a start, hence the restart that follows.
    QVERIFY(m.writeConfigFile("m6xdata.csv", "type;gcode;device\ndout;3;5\naout;3;1\ndout;4;6\n"));
    QVERIFY(m.restart());
    QCOMPARE(m.machine->indexM6XData("dout", 3), 5);
    QCOMPARE(m.machine->indexM6XData("aout", 3), 1);
    QCOMPARE(m.machine->indexM6XData("dout", 9), -1);
    QCOMPARE(m.machine->indexM6XData("pwm", 3), -1);

    auto *mp = m.module<ZqModulePlanner>(ZqModule::typeMPlanner);
    const int device = m.machine->indexM6XData("dout", 3);
    // The task carries the device number from the table, 5, not the G-code number 3.
    QVERIFY(mp->addM6X(ZqElement::typeEOutput, quint8(device), 1, 1000, 0, ZqModulePlanner::typeM6XTask(0)));
    QVERIFY(mp->startMov());
    QTRY_COMPARE(m.sim.state("ioput out 5", "value"), QString("1"));

    // The list is a copy, so removing dout 3 from it has no effect until it is set. The lookup
    // then changes at once, and the restart shows that the file was written too.
    ZqDataList list = m.machine->getM6XDataList();
    list.rows.removeFirst();
    QVERIFY(m.machine->setM6XDataList(list));
    QCOMPARE(m.machine->indexM6XData("dout", 3), -1);
    QVERIFY(m.restart());
    QCOMPARE(m.machine->indexM6XData("dout", 4), 6);
    QCOMPARE(m.machine->indexM6XData("dout", 3), -1);
}

void tst_ZqGMachineSpindle::outputTaskTableSaveFails()
{
    MachineFixture m;
    QVERIFY(m.start());
    // A folder in its place: the table cannot be written.
    QVERIFY(QDir().mkpath(ZqPaths::configFile("m6xdata.csv")));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    ZqDataList list;
    list.rows << QVariantMap{{"type", "dout"}, {"gcode", 3}, {"device", 5}};
    QVERIFY(!m.machine->setM6XDataList(list));
    // Polled, as the message may arrive only after the call has returned.
    QTRY_COMPARE(messages.count(), 1);
    QVERIFY(messages.at(0).at(1).toString().startsWith("Error save file "));
    QVERIFY(messages.at(0).at(1).toString().contains(ZqPaths::configFile("m6xdata.csv") + ": "));
    // A failed save does not take the mapping away: dout 3 answers 5, as the list says.
    QCOMPARE(m.machine->indexM6XData("dout", 3), 5);
}

// A table the file could not give back at the next start is not stored:
// the operator hears which row and why, the table in force and its file
// stay as they were.
void tst_ZqGMachineSpindle::outputTaskTableRefusesWhatItCannotReadBack_data()
{
    // Each row is appended to a table that already holds dout 3 on device 5 with index 1, so it is
    // row 2. "told" is the part of the message after "is not saved, ".
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QString>("told");
    QTest::newRow("no output type") << QVariantMap{{"type", "out"}, {"gcode", 4}, {"device", 6}}
                                    << "its row 2: the column \"type\": \"out\" is neither dout nor aout.";
    QTest::newRow("device beyond a byte") << QVariantMap{{"type", "dout"}, {"gcode", 4}, {"device", 300}}
                                          << "its row 2: the column \"device\": \"300\" is out of range (0 to 255).";
    QTest::newRow("output of a fraction") << QVariantMap{{"type", "dout"}, {"gcode", 4.5}, {"device", 6}}
                                          << "its row 2: the column \"gcode\": \"4.5\" is not a whole number.";
    QTest::newRow("output given twice") << QVariantMap{{"type", "dout"}, {"gcode", 3}, {"device", 6}}
                                        << "its row 2: the output dout 3 is given twice (first at line 2).";
    QTest::newRow("device column in capitals") << QVariantMap{{"type", "dout"}, {"gcode", 4}, {"Device", 6}}
                                               << "its columns: the column \"Device\" is unknown (the table has \"device\").";
    // Only the first control character found is named, though U+0003 follows.
    QTest::newRow("note with a control character")
        << QVariantMap{{"type", "dout"}, {"gcode", 4}, {"device", 6}, {"note", "\x02valve\x03"}}
        << "its row 2: the column \"note\": \"\x02valve\x03\" holds the control character U+0002, which the file cannot "
           "hold.";
    QTest::newRow("note outside the code page")
        << QVariantMap{{"type", "dout"}, {"gcode", 4}, {"device", 6}, {"note", QString::fromUtf8("Kühlung")}}
        << QString::fromUtf8("its row 2: the column \"note\": \"Kühlung\" holds the character \"ü\" (U+00FC), which the "
                             "code page Windows-1251 of the file does not hold.");
    // G-code output 4 is new, so the index alone clashes with the first row.
    QTest::newRow("index given twice") << QVariantMap{{"type", "dout"}, {"gcode", 4}, {"device", 6}, {"index", 1}}
                                       << "its row 2: the index 1 is given twice (first at line 2).";
}

void tst_ZqGMachineSpindle::outputTaskTableRefusesWhatItCannotReadBack()
{
    QFETCH(QVariantMap, row);
    QFETCH(QString, told);
    MachineFixture m;
    QVERIFY(m.start());
    ZqDataList list;
    list.rows << QVariantMap{{"type", "dout"}, {"gcode", 3}, {"device", 5}, {"index", 1}};
    QVERIFY(m.machine->setM6XDataList(list));
    // Read after the accepted save, so it is the state that the refused one has to leave byte for
    // byte.
    const QByteArray file = readRaw(ZqPaths::configFile("m6xdata.csv"));
    ThreadSpy messages(m.machine.get(), &ZqGMachine::sendMessage);
    list.rows << row;
    QVERIFY(!m.machine->setM6XDataList(list));
    QTRY_COMPARE(messages.count(), 1);
    const QString text = messages.at(0).at(1).toString();
    QVERIFY2(text == "The table " + QDir::toNativeSeparators(ZqPaths::configFile("m6xdata.csv")) + " is not saved, " + told,
             qPrintable(text));
    // The list, the lookup and the file are checked separately, since a refusal that came too late
    // could have changed just one of them.
    QCOMPARE(m.machine->getM6XDataList().rows.size(), 1);
    QCOMPARE(m.machine->indexM6XData("dout", 3), 5);
    QCOMPARE(readRaw(ZqPaths::configFile("m6xdata.csv")), file);
}

// The Q_OBJECT class is declared in a .cpp file, so the moc file has to be included after it;
// without that its meta-object is not linked.
QTEST_MAIN(tst_ZqGMachineSpindle)
#include "tst_zqgmachinespindle.moc"
