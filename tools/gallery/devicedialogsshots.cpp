// Shots of the device dialogs over the gallery's machine: the element
// selector row, the I/O monitor's tabs, the PID editors, the axis and the
// spindle pages.

#include "zqgallery.h"

#include "zqaxiswidget.h"
#include "zqerrorpidwidget.h"
#include "zqeditiowidget.h"
#include "zqiowidget.h"
#include "zqmoduleaxis.h"
#include "zqmoduleioput.h"
#include "zqmodulepwm.h"
#include "zqmodulespindle.h"
#include "zqmparaxiswidget.h"
#include "zqpidwidget.h"
#include "zqpwm.h"
#include "zqspindle.h"
#include "zqspindlewidget.h"
#include "waitfor.h"

#include <QTableView>
#include <QVBoxLayout>

namespace {

Taviro *device(ZqGalleryFixture &f)
{
    return f.machine().device();
}

ZqAxis *axis(ZqGalleryFixture &f, int n)
{
    return static_cast<ZqModuleAxis *>(device(f)->getModule(ZqModule::typeMAxis))->getAxis(n);
}

// An input row with input 4 active, a checked output row, a latching row.
QWidget *selectorRows(ZqGalleryFixture &f)
{
    // Kept as the base type because the selector rows take any module; the one read of an input
    // below casts it.
    ZqModule *io = device(f)->getModule(ZqModule::typeMIOPut);
    // Nothing here switches input 4 off again: the row is grabbed after this function returns and
    // must still show it active. The monitor's DIN tab, built next on the same machine, finds it
    // on as well.
    f.machine().sim.control(QStringLiteral("input 4 1"));
    waitFor([io] { return static_cast<ZqModuleIOPut *>(io)->getInput(4)->isNow(); });
    auto *box = new QWidget;
    auto *rows = new QVBoxLayout(box);
    // The three rows are children of the box, so deleting the box after the grab frees them too.
    auto *active = new ZqEditIOWidget(box);
    active->setModule(io, true);
    active->setValue(4);
    auto *output = new ZqEditIOWidget(box);
    output->setModule(io, false);
    output->setCheckable(true);
    output->setValue(5);
    output->setLabel(QStringLiteral("Enable"));
    auto *encoder = new ZqEditIOWidget(box);
    encoder->setModule(device(f)->getModule(ZqModule::typeMEncoder), true);
    // This row can be checked but is left unchecked and gets no value, in contrast to the output
    // row above.
    encoder->setCheckable(true);
    encoder->setChecked(false);
    for (QWidget *row : {static_cast<QWidget *>(active), static_cast<QWidget *>(output), static_cast<QWidget *>(encoder)})
        rows->addWidget(row);
    box->resize(220, 130);
    // The active row is recognised by its spin box getting a style sheet, which happens some time
    // after setValue. The wait's result is not used, so a timeout still gives a picture.
    waitFor([active] { return !active->ui.spinBox->styleSheet().isEmpty(); }, 500);
    return box;
}

// Brings the device into a state worth showing for the tab asked for, then opens the monitor on
// it. Tabs other than DIN and OUTPWM show the machine as the earlier shots left it.
QWidget *ioMonitor(ZqGalleryFixture &f, const QString &tab)
{
    if (tab == QLatin1String("DIN")) {
        auto *io = static_cast<ZqModuleIOPut *>(device(f)->getModule(ZqModule::typeMIOPut));
        // The label is set on the machine's own input, not on the monitor, so it stays there for
        // later shots.
        io->getInput(2)->setLabel(QStringLiteral("door"));
    }
    if (tab == QLatin1String("OUTPWM")) {
        ZqPWM *pwm = static_cast<ZqModulePWM *>(device(f)->getModule(ZqModule::typeMPWM))->getOut(1);
        pwm->setEnable(true);
        pwm->setFreq(50);
        // The host has to see the output as on before the monitor is built. The output is not
        // switched off afterwards.
        waitFor([pwm] { return pwm->isOn(); });
    }
    auto *monitor = new ZqIOWidget;
    monitor->setDevice(device(f));
    // The device is given first, then Init runs, and only then is a tab looked up by its name.
    monitor->Init();
    monitor->setCurrentWidget(monitor->view(tab));
    monitor->resize(360, 420);
    return monitor;
}

QWidget *pidEditor(ZqGalleryFixture &)
{
    ZqPidData pid;
    pid.P = 2.5f;
    pid.I = 0.0125f;
    pid.FFP = 0.75f;
    return new ZqPidWidget(QStringLiteral("Axis 2"), pid);
}

// Both shots use the same data and scale and differ only in the flag passed to setFminutes, so the
// pictures can be compared side by side.
QWidget *errorPidEditor(bool minutes)
{
    ZqErrorPidData data;
    data.Fmin = 500;
    data.Fmax = 1000;
    data.Emax = 50;
    auto *editor = new ZqErrorPidWidget(QStringLiteral("Axis 2"), data, 0.01);
    editor->setUnit(QStringLiteral("mm"));
    editor->setFminutes(minutes);
    return editor;
}

// The motor kind is written to the shared axis 3 and stays there. Each caller passes its own kind,
// so these shots do not depend on their order. The slave and spindle flags go to the page alone.
QWidget *axisPage(ZqGalleryFixture &f, ZqAxis::typeMotorAxis kind, bool slave, bool spindle)
{
    ZqAxis *edited = axis(f, 3);
    edited->setTypeMotor(kind);
    auto *page = new ZqAxisWidget(edited, slave, 0.25, nullptr);
    page->setUnit(QStringLiteral("mm"));
    if (spindle) {
        page->setShowButtonDialog(true);
        page->setEditSpindle(true);
    }
    return page;
}

QWidget *spindlePage(ZqGalleryFixture &f, ZqElement::typeElement kind)
{
    // Spindle 0 is shared by both spindle shots, and each call sets the element kind and the whole
    // curve again, so neither inherits from the other.
    ZqSpindle *spindle = static_cast<ZqModuleSpindle *>(device(f)->getModule(ZqModule::typeMSpindle))->getSpindle(0);
    spindle->setElementSOut(kind, 1);
    // The points lie on a straight line up to full output at 24000: 6000 / 24000 = 0.25 and 12000
    // / 24000 = 0.5. They are listed by rising speed.
    spindle->setDataList({{0, 0}, {6000, 0.25f}, {12000, 0.5f}, {24000, 1}});
    spindle->setAcc(2000);
    // Deceleration is given as a negative number, acceleration as a positive one.
    spindle->setDec(-3000);
    return new ZqSpindleWidget(spindle);
}

// Needs no device: the row holds plain values, so the fixture is left alone.
QWidget *motorParameterRow(ZqGalleryFixture &)
{
    auto *row = new ZqMParAxisWidget;
    row->setName(QStringLiteral("plus"));
    row->setMPar(ZqMParAxis(16000, -16000, 0, 160000));
    return row;
}

} // namespace

QList<ZqGalleryShot> deviceDialogsShots()
{
    QList<ZqGalleryShot> shots = {
        {QStringLiteral("zqeditiowidget-rows"), selectorRows},
    };
    // The lambdas run long after this loop has ended, so each captures its pointer by value; the
    // pointer stays valid because string literals live as long as the program. The tab name also
    // gives the file name: OUTPWM becomes zqiowidget-outpwm.
    for (const char *tab : {"DIN", "DOUT", "OUTPWM", "AIN", "AOUT", "ENC"})
        shots << ZqGalleryShot{QStringLiteral("zqiowidget-") + QString::fromLatin1(tab).toLower(),
                               [tab](ZqGalleryFixture &f) { return ioMonitor(f, QString::fromLatin1(tab)); }};
    // The list order is the order of building, and these shots share one device. A shot that needs
    // a certain state has to set it itself, as axisPage and spindlePage do.
    shots << ZqGalleryShot{QStringLiteral("zqpidwidget"), pidEditor}
          << ZqGalleryShot{QStringLiteral("zqerrorpidwidget-sec"), [](ZqGalleryFixture &) { return errorPidEditor(false); }}
          << ZqGalleryShot{QStringLiteral("zqerrorpidwidget-min"), [](ZqGalleryFixture &) { return errorPidEditor(true); }}
          << ZqGalleryShot{QStringLiteral("zqaxiswidget-step"),
                           [](ZqGalleryFixture &f) { return axisPage(f, ZqAxis::AXIS_stepMotor, false, false); }}
          << ZqGalleryShot{QStringLiteral("zqaxiswidget-encoder-slave"),
                           [](ZqGalleryFixture &f) { return axisPage(f, ZqAxis::AXIS_encoderStepMotor, true, false); }}
          << ZqGalleryShot{QStringLiteral("zqaxiswidget-spindle"),
                           [](ZqGalleryFixture &f) { return axisPage(f, ZqAxis::AXIS_spindleStepMotor, false, true); }}
          << ZqGalleryShot{QStringLiteral("zqmparaxiswidget"), motorParameterRow}
          << ZqGalleryShot{QStringLiteral("zqspindlewidget-pwm"),
                           [](ZqGalleryFixture &f) { return spindlePage(f, ZqElement::typeEOutPWM); }}
          << ZqGalleryShot{QStringLiteral("zqspindlewidget-axis"),
                           [](ZqGalleryFixture &f) { return spindlePage(f, ZqElement::typeEAxis); }};
    return shots;
}
