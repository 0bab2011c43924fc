/*
 * Drives the hand-wheel dialog through its own widgets and checks both ends: labels and row states
 * in the dialog, state line and received commands in the simulator. One simulated controller,
 * started in initTestCase(), serves the whole run, and init() puts the input tables, flag byte and
 * input inversion of hand wheel 0 back before each test and data row. Settings travel from the
 * dialog by saveData() to the simulator, so the tests call roundTrip() after saving and before
 * they read with simField() or mpgCommands(). Input levels go the other way: setInputs() switches
 * them in the simulator and waits until the host sees them.
 */
#include <QtTest>

#include "simdevice.h"
#include "zqeditiowidget.h"
#include "zqeditmpgwidget.h"
#include "zqioput.h"
#include "zqmoduleencoder.h"
#include "zqmoduleioput.h"
#include "zqmodulempg.h"
#include "zqmpg.h"

namespace {

// Inputs 0 and 1 of the simulated board are wired off and on.
const int firstUserInput = 2;

// The hand-wheel commands the simulator received, codes in order, without the polls.
QList<int> mpgCommands(SimProcess &sim)
{
    // Codes are kept in order of arrival and repeats stay in, so a comparison with a fixed list
    // also catches a command that is sent twice.
    QList<int> codes;
    for (const QString &hex : sim.logged("rx")) {
        // The second byte selects the hand-wheel commands and the third is the code, read as hex,
        // so 1F would become 31. The size test must come first, because at(2) asserts on a shorter
        // line.
        const QStringList bytes = hex.split(' ');
        if (bytes.size() >= 3 && bytes.at(1) == QLatin1String("02") && bytes.at(2) != QLatin1String("0C"))
            codes << bytes.at(2).toInt(nullptr, 16);
    }
    return codes;
}

// One field of the simulator's state line of hand wheel 0, "name=value".
QString simField(SimDevice &d, const QString &name)
{
    // The equals sign is part of the match, so asking for "inX" cannot hit a longer name that
    // merely starts the same way.
    for (const QString &field : d.state(QStringLiteral("mpg 0")).split(' '))
        if (field.startsWith(name + QLatin1Char('=')))
            return field.mid(name.size() + 1);
    // An unknown name gives a null string, which fails the comparison with an expected value
    // instead of stopping the run.
    return QString();
}

} // namespace

// The hand-wheel settings dialog over the simulated controller: the live
// decode of the selector inputs, the flag byte and the order of what OK
// writes, the encoder row.
class tst_ZqEditMPGWidget : public QObject
{
    Q_OBJECT
private:
    // Shared by all tests, so whatever init() does not reset carries over from one test to the
    // next.
    SimDevice d;
    // The result of the module lookup is used at once, so this is for use after initTestCase() has
    // started the device.
    ZqMPG *mpg() const { return d.module<ZqModuleMPG>(ZqModule::typeMMPG)->getMPG(0); }
    ZqModuleIOPut *io() const { return d.module<ZqModuleIOPut>(ZqModule::typeMIOPut); }
    ZqModuleEncoder *encoders() const { return d.module<ZqModuleEncoder>(ZqModule::typeMEncoder); }

    // Switches the listed inputs on and all others from firstUserInput up off, so nothing remains
    // from the previous data row. A QVERIFY that fails here leaves only this helper; the calling
    // test runs on with the failure recorded.
    void setInputs(const QList<int> &on)
    {
        for (int i = firstUserInput; i < io()->getInputCount(); ++i) {
            d.sim.control(QStringLiteral("input %1 %2").arg(i).arg(on.contains(i) ? 1 : 0));
            QVERIFY(waitFor([this, i, &on] { return io()->getInput(i)->isNow() == on.contains(i); }));
        }
    }

private slots:
    void initTestCase() { QVERIFY(d.start(testAddress())); }

    // The encoder, the pulse count, the enable output and the velocity mode input are not reset
    // here. A test that depends on one of them sets it itself.
    void init()
    {
        // Axis rows in0, in2, in3 on inputs 2, 3, 4, multiplier rows in0,
        // in1, in2 on inputs 5, 6, 4; the others on input 0, always off.
        const unsigned char axis[] = {2, 0, 3, 4, 0, 0, 0, 0};
        // Input 4 stands in both tables, so a single level feeds the axis and the multiplier
        // decoding at once.
        const unsigned char x[] = {5, 6, 4, 0};
        mpg()->setInAxis(axis, 8);
        mpg()->setInX(x, 4);
        mpg()->setFlag(0);
        // Starts at 0, unlike setInputs(), because the unused rows point at input 0 and count on
        // it reading as off.
        for (int i = 0; i < io()->getInputCount(); ++i)
            io()->getInput(i)->setInv(false);
    }

    void decode_data()
    {
        QTest::addColumn<bool>("axisBinary");
        QTest::addColumn<bool>("xBinary");
        QTest::addColumn<QList<int>>("inputs");
        QTest::addColumn<QString>("axis");
        QTest::addColumn<QString>("x");
        QTest::newRow("nothing active") << false << false << QList<int>() << "off" << "XE0";
        QTest::newRow("one per axis: the highest of in0 and in2 wins") << false << false << QList<int>{2, 3} << "3"
                                                                       << "XE0";
        // Binary rows weigh 1, 2 and 4: in0 gives 1 and in2 gives 4, so axis 5. The same two
        // inputs gave axis 3 in the row above.
        QTest::newRow("binary: in0 and in2 count 5") << true << false << QList<int>{2, 3} << "5" << "XE0";
        // Input 4 is in3 of the axis and in2 of the multiplier.
        QTest::newRow("binary leaves in3 out") << true << false << QList<int>{2, 4} << "1" << "XE3";
        // in0 gives 1 and in1 gives 2, together 3.
        QTest::newRow("multiplier binary: in0 and in1") << false << true << QList<int>{5, 6} << "off" << "XE3";
        // Only in0 counts for the multiplier, hence XE1. Input 4 still selects axis 4, since it is
        // in3 of the axis table and that one is decoded one per axis.
        QTest::newRow("multiplier binary leaves in2 out") << false << true << QList<int>{5, 4} << "4" << "XE1";
        QTest::newRow("multiplier one per choice: in1") << false << false << QList<int>{6} << "off" << "XE2";
    }
    void decode()
    {
        QFETCH(bool, axisBinary);
        QFETCH(bool, xBinary);
        QFETCH(QList<int>, inputs);
        QFETCH(QString, axis);
        QFETCH(QString, x);
        setInputs(inputs);
        ZqEditMPGWidget dialog(mpg(), io(), encoders());
        // The boxes are changed without saving, while the stored flag byte is still 0 from init().
        // The labels therefore have to follow the boxes and not the stored setting.
        dialog.ui.cbInAbianry->setChecked(axisBinary);
        dialog.ui.cbInXbianry->setChecked(xBinary);
        // The retrying compare runs the event loop, which gives the dialog time to refresh its
        // labels.
        QTRY_COMPARE(dialog.ui.labelA->text(), axis);
        QTRY_COMPARE(dialog.ui.labelX->text(), x);
    }

    // Binary coding reads in0..in2 (axis) and in0, in1 (multiplier) only;
    // the dialog takes the coding from the flag byte.
    void binaryDisablesTheRowsItDoesNotRead()
    {
        // Must be set before the dialog is built, since the first check below looks at what the
        // dialog loaded.
        mpg()->setFlag(ZqMPG::flagAxisBinary);
        ZqEditMPGWidget dialog(mpg(), io(), encoders());
        const auto enabled = [](const QList<ZqEditIOWidget *> &rows) {
            QList<bool> list;
            for (const ZqEditIOWidget *row : rows)
                list << row->isEnabled();
            return list;
        };
        QCOMPARE(enabled(dialog.axisRows()), (QList<bool>{true, true, true, false, false, false, false, false}));
        QCOMPARE(enabled(dialog.xRows()), (QList<bool>{true, true, true, true}));
        // Swaps the two codings, so one pass shows rows being enabled again as well as disabled.
        dialog.ui.cbInXbianry->setChecked(true);
        dialog.ui.cbInAbianry->setChecked(false);
        QCOMPARE(enabled(dialog.axisRows()), (QList<bool>{true, true, true, true, true, true, true, true}));
        QCOMPARE(enabled(dialog.xRows()), (QList<bool>{true, true, false, false}));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit MPG: 0"));
        QCOMPARE(dialog.ui.gbInA->title(), QStringLiteral("Input (Axis)"));
    }

    void flagByte_data()
    {
        QTest::addColumn<bool>("axisOn");
        QTest::addColumn<bool>("xOn");
        QTest::addColumn<bool>("vOn");
        QTest::addColumn<bool>("axisBinary");
        QTest::addColumn<bool>("xBinary");
        QTest::addColumn<bool>("inverse");
        QTest::addColumn<QString>("flags");
        // The group boxes work in reverse: a checked group leaves its bit at 0, an unchecked one
        // sets it. The other three boxes set their bits when checked.
        QTest::newRow("all from inputs") << true << true << true << false << false << false << "00";
        QTest::newRow("inverse") << true << true << true << false << false << true << "04";
        QTest::newRow("both binary") << true << true << true << true << true << false << "18";
        QTest::newRow("axis by the host") << false << true << true << false << false << false << "20";
        QTest::newRow("multiplier by the host") << true << false << true << false << false << false << "40";
        QTest::newRow("velocity mode by the host") << true << true << false << false << false << false << "80";
        // All the bits from the rows above together: 04 + 18 + 20 + 40 + 80 = fc.
        QTest::newRow("everything set") << false << false << false << true << true << true << "fc";
    }
    void flagByte()
    {
        QFETCH(bool, axisOn);
        QFETCH(bool, xOn);
        QFETCH(bool, vOn);
        QFETCH(bool, axisBinary);
        QFETCH(bool, xBinary);
        QFETCH(bool, inverse);
        QFETCH(QString, flags);
        ZqEditMPGWidget dialog(mpg(), io(), encoders());
        dialog.ui.gbInA->setChecked(axisOn);
        dialog.ui.gbInX->setChecked(xOn);
        dialog.ui.gbInV->setChecked(vOn);
        dialog.ui.cbInAbianry->setChecked(axisBinary);
        dialog.ui.cbInXbianry->setChecked(xBinary);
        dialog.ui.cbInv->setChecked(inverse);
        dialog.saveData();
        QVERIFY(d.roundTrip());
        // The text is compared as it stands, so the expected digits have to be lower case and two
        // long.
        QCOMPARE(simField(d, "flags"), "0x" + flags);
        // The dialog built anew shows the byte as it was written.
        ZqEditMPGWidget again(mpg(), io(), encoders());
        QCOMPARE(again.ui.gbInA->isChecked(), axisOn);
        QCOMPARE(again.ui.cbInXbianry->isChecked(), xBinary);
        QCOMPARE(again.ui.cbInv->isChecked(), inverse);
    }

    // OK writes all seven items in their order, the unchanged ones too; an
    // unchecked group keeps its input numbers.
    void saveWritesEverythingInOrder()
    {
        ZqEditMPGWidget dialog(mpg(), io(), encoders());
        // Changes in1 of the axis from 0 to 5 and the last multiplier row from 0 to 2; the other
        // rows keep the numbers from init() and must come back unchanged.
        dialog.axisRows().at(1)->setValue(5);
        dialog.xRows().at(3)->setValue(2);
        dialog.ui.gbInA->setChecked(false);
        dialog.ui.editOutENB->setValue(9);
        dialog.ui.editInV->setValue(4);
        dialog.ui.encoder->setValue(2);
        dialog.ui.sbPulses->setValue(400);
        // Lets the writes of init() arrive before the log is cleared. Otherwise they could still
        // turn up in the log and be counted as commands of saveData().
        QVERIFY(d.roundTrip());
        d.sim.control("log clear");
        dialog.saveData();
        QVERIFY(d.roundTrip());
        // The pulse count has no code of its own in this list; it is checked below through
        // getPulses().
        QCOMPARE(mpgCommands(d.sim), (QList<int>{ZqMPG::cmdInAxis, ZqMPG::cmdInX, ZqMPG::cmdOutENB, ZqMPG::cmdInVmode,
                                                 ZqMPG::cmdFlag, ZqMPG::cmdEncoder}));
        QCOMPARE(simField(d, "inAxis"), QStringLiteral("02,05,03,04,00,00,00,00"));
        QCOMPARE(simField(d, "inX"), QStringLiteral("05,06,04,02"));
        QCOMPARE(simField(d, "outENB"), QStringLiteral("9"));
        QCOMPARE(simField(d, "inVmode"), QStringLiteral("4"));
        // Only the unchecked axis group sets a bit, yet the axis table above was written in full.
        QCOMPARE(simField(d, "flags"), QStringLiteral("0x20"));
        QCOMPARE(simField(d, "encoder"), QStringLiteral("2"));
        QCOMPARE(mpg()->getPulses(), quint16(400));
        QCOMPARE(dialog.ui.sbPulses->minimum(), 5);
        QCOMPARE(dialog.ui.sbPulses->maximum(), 20000);
    }

    // "None" is 255 on the wire and -1 in the row; without an encoder
    // module the row is bound to nothing and still writes "none", not 0.
    void encoderNone_data()
    {
        QTest::addColumn<bool>("withModule");
        QTest::newRow("encoder module") << true;
        QTest::newRow("no encoder module") << false;
    }
    void encoderNone()
    {
        QFETCH(bool, withModule);
        // Comes before the dialog is built, so that the row loads "none".
        mpg()->setEncoder(ZqMPG::noEncoder);
        ZqEditMPGWidget dialog(mpg(), io(), withModule ? encoders() : nullptr);
        if (withModule)
            QCOMPARE(dialog.ui.encoder->value(), -1);
        // Changes the encoder behind the open dialog. The simulator then holds 1, and the 255
        // checked below can only come from saveData().
        mpg()->setEncoder(1);
        QVERIFY(d.roundTrip());
        dialog.saveData();
        QVERIFY(d.roundTrip());
        QCOMPARE(simField(d, "encoder"), QStringLiteral("255"));
        QCOMPARE(mpg()->getEncoder(), ZqMPG::noEncoder);
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_ZqEditMPGWidget)
#include "tst_zqeditmpgwidget.moc"
