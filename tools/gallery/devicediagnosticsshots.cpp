// Shots of the hand-wheel dialogs, the device selection, the Modbus console
// and the oscilloscope over the gallery's machine.

#include "zqgallery.h"

#include "waitfor.h"
#include "zqchoscpwidget.h"
#include "zqconsolemodbus.h"
#include "zqdevicewidget.h"
#include "zqeditiowidget.h"
#include "zqeditmpgwidget.h"
#include "zqioput.h"
#include "zqmoduledmodbus.h"
#include "zqmoduleencoder.h"
#include "zqmoduleioput.h"
#include "zqmodulempg.h"
#include "zqmoduleoscp.h"
#include "zqmpg.h"
#include "zqmpgwidget.h"
#include "zqoscpwidget.h"

#include <QPushButton>

namespace {

Taviro *device(ZqGalleryFixture &f)
{
    return f.machine().device();
}

// The caller must pair M with the right kind by hand: static_cast checks nothing at run time, so a
// mismatched pair still compiles and then uses the module as the wrong class.
template<class M>
M *module(ZqGalleryFixture &f, ZqModule::typeModule kind)
{
    return static_cast<M *>(device(f)->getModule(kind));
}

ZqMPG *mpg(ZqGalleryFixture &f)
{
    return module<ZqModuleMPG>(f, ZqModule::typeMMPG)->getMPG(0);
}

// The machine's wheel as the operator set it up: axis inputs 2 to 4
// binary-coded, input 3 on (axis 2), multiplier by the host.
QWidget *editMPG(ZqGalleryFixture &f)
{
    // The unused places in both arrays are zero. With input 2 as the lowest bit, input 3 alone
    // reads as 0*1 + 1*2 + 0*4 = 2, which is the text awaited in labelA below.
    const unsigned char axis[] = {2, 3, 4, 0, 0, 0, 0, 0};
    const unsigned char x[] = {5, 6, 0, 0};
    mpg(f)->setInAxis(axis, 8);
    mpg(f)->setInX(x, 4);
    mpg(f)->setFlag(ZqMPG::flagAxisBinary | ZqMPG::flagXByHost);
    auto *io = module<ZqModuleIOPut>(f, ZqModule::typeMIOPut);
    f.machine().sim.control(QStringLiteral("input 3 1"));
    // The host's copy of the input follows the simulator with a delay, so the dialog is built only
    // once that copy shows the input on.
    waitFor([io] { return io->getInput(3)->isNow(); });
    auto *dialog = new ZqEditMPGWidget(mpg(f), io, module<ZqModuleEncoder>(f, ZqModule::typeMEncoder));
    waitFor([dialog] { return dialog->ui.labelA->text() == QLatin1String("2"); }, 1000);
    // The machine is shared with the shots that follow, so the input is switched off again once
    // the dialog has shown the axis.
    f.machine().sim.control(QStringLiteral("input 3 0"));
    return dialog;
}

// The flags go to the wheel before the panel is built over it. With flags at zero no axis button
// is clicked and the wait's condition holds from the start; otherwise the shot needs rbY checked.
QWidget *mpgPanel(ZqGalleryFixture &f, quint8 flags)
{
    mpg(f)->setFlag(flags);
    auto *panel = new ZqMPGWidget(mpg(f));
    if (flags)
        panel->ui.rbY->click();
    waitFor([panel, flags] { return !flags || panel->ui.rbY->isChecked(); }, 1000);
    return panel;
}

QWidget *deviceSelection(ZqGalleryFixture &)
{
    ZqDeviceInfo usb;
    usb.name = QStringLiteral("TQR71B");
    usb.typeFW = QStringLiteral("FW");
    usb.portName = QStringLiteral("ttyACM0");
    usb.uid = QStringLiteral("3A0047001851383033393437");
    // The copy keeps the name and firmware type, so the two devices differ in how they are reached
    // and in uid. The dialog is opened on this one while its list function offers just the serial
    // one.
    ZqDeviceInfo net = usb;
    net.portName.clear();
    net.address = QHostAddress(QStringLiteral("192.168.0.20"));
    net.uid = QStringLiteral("2C0031000A51383336383232");
    // The function object can be called after this builder has returned, so usb is captured by
    // value.
    return new ZqDeviceWidget(net, nullptr, [usb] { return QList<ZqDeviceInfo>{usb}; });
}

// A sent call answered, one that timed out, one refused.
QWidget *modbusConsole(ZqGalleryFixture &f)
{
    auto *console = new ZqConsoleModbus;
    console->setModuleModbus(module<ZqModuleDModbus>(f, ZqModule::typeMDModbus));
    const auto send = [console](const QString &text) {
        console->ui.lineEdit->setText(text);
        console->ui.pbSend->click();
    };
    // Counts line breaks, not lines: text of two lines has one break. A wait for 1 therefore ends
    // when a second line has begun, and the wait for 4 when a fifth has.
    const auto lines = [console] { return console->ui.textEdit->toPlainText().count(QLatin1Char('\n')); };
    // The simulator must know its reply before the request leaves, so each modbus command comes
    // before the click that sends.
    f.machine().sim.control(QStringLiteral("modbus answer 01 03 04 00 2A 00 00"));
    send(QStringLiteral("010300000002"));
    waitFor([&] { return lines() >= 1; }, 5000);
    f.machine().sim.control(QStringLiteral("modbus timeout"));
    send(QStringLiteral("02 03 00 10 00 01"));
    waitFor([&] { return lines() >= 4; }, 5000);
    // Seven hex digits do not make whole bytes. No reply is awaited after this one.
    send(QStringLiteral("0103000"));
    return console;
}

// Input 2 switched on and off, analog input 1 stepped, recorded for a
// second of the controller's clock and stopped (the channels keep their
// sources; nothing samples while stopped).
QWidget *oscilloscope(ZqGalleryFixture &f)
{
    auto *oscp = module<ZqModuleOscp>(f, ZqModule::typeMOscp);
    auto *view = new ZqOscpWidget(oscp);
    view->resize(900, 420);
    view->ui.cBoxPeriod->setCurrentIndex(2);   // 200 ms, a span of 1 s
    // The element is picked by its text, so the names passed in must match the box's entries
    // exactly; a box that is not editable keeps its old choice when nothing matches.
    const auto choose = [view](int channel, const char *kind, int index, int item) {
        ZqChOscpWidget *selector = view->selector(channel);
        selector->ui.groupBox->setChecked(true);
        selector->ui.cbElement->setCurrentText(QLatin1String(kind));
        selector->ui.sbIndex->setValue(index);
        selector->ui.cbTypeData->setCurrentIndex(item);
    };
    choose(0, "typeEInput", 2, 0);
    choose(1, "typeEAInput", 1, 0);
    SimProcess &sim = f.machine().sim;
    // Sets a known level before recording starts, so that the trace does not begin with a value
    // left by another shot.
    sim.control(QStringLiteral("ainput 1 0"));
    view->ui.pbRun->click();
    const double steps[] = {2, 5, -3, 4, 1};
    // Ten passes of 0.1 s fill the 1 s span. The digital input changes on each pass, starting at 0
    // and ending at 1, while the five analog steps run through twice.
    for (int i = 0; i < 10; ++i) {
        sim.control(QStringLiteral("input 2 %1").arg(i % 2));
        sim.control(QStringLiteral("ainput 1 %1").arg(steps[i % 5]));
        // The time is taken from the recording, not from the host's clock, so a slow host still
        // gets at least 0.1 s of samples for each step.
        const double until = view->runningTime() + 0.1;
        waitFor([view, until] { return view->runningTime() >= until; }, 5000);
    }
    // The graph is drawn with the full recording, and then the second click on the same button
    // stops it. The inputs go back to zero only after that, or the return to zero could end up in
    // the trace.
    view->updateGraph();
    view->ui.pbRun->click();
    sim.control(QStringLiteral("input 2 0"));
    sim.control(QStringLiteral("ainput 1 0"));
    return view;
}

} // namespace

QList<ZqGalleryShot> deviceDiagnosticsShots()
{
    return {
        {QStringLiteral("zqeditmpgwidget"), editMPG},
        {QStringLiteral("zqmpgwidget-host"), [](ZqGalleryFixture &f) { return mpgPanel(f, 0xE0); }},
        {QStringLiteral("zqmpgwidget-inputs"), [](ZqGalleryFixture &f) { return mpgPanel(f, 0x00); }},
        {QStringLiteral("zqdevicewidget"), deviceSelection},
        {QStringLiteral("zqconsolemodbus"), modbusConsole},
        {QStringLiteral("zqoscpwidget"), oscilloscope},
    };
}
