// The hand-wheel dock, the oscilloscope tab, and the dialogs of the
// controller: device selection, hand wheel, Modbus console.

#include "veskar.h"

#include "taviro.h"
#include "zqconsolemodbus.h"
#include "zqdevicewidget.h"
#include "zqeditmpgwidget.h"
#include "zqgmachine.h"
#include "zqlogapp.h"
#include "zqmoduledmodbus.h"
#include "zqmoduleencoder.h"
#include "zqmoduleioput.h"
#include "zqmodulempg.h"
#include "zqmoduleoscp.h"
#include "zqmpgwidget.h"
#include "zqoscpwidget.h"

#include <QDockWidget>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>

void Veskar::createDockMPG()
{
    ZqMPG *mpg = machine->getMPG();
    if (!mpg)
        return;
    qCDebug(lcApp) << "createDockMPG";
    auto *dock = addDock(nullptr, tr("MPG"), QStringLiteral("MPGDock"), Qt::LeftDockWidgetArea);
    // The seven axis buttons in a row would widen the whole left dock area.
    auto *scroll = new QScrollArea(dock);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumSize(1, 1);
    mpgPanel = new ZqMPGWidget(mpg, scroll);
    scroll->setWidget(mpgPanel);
    dock->setWidget(scroll);
}

void Veskar::createTabOscp()
{
    Taviro *device = machine->getDevice();
    auto *module = device ? static_cast<ZqModuleOscp *>(device->getModule(ZqModule::typeMOscp)) : nullptr;
    if (!module)
        return;
    oscpTab = new ZqOscpWidget(module, this);
    tabs->addTab(oscpTab, tr("Osciloscope"));
    // The controller may say later that it has no oscilloscope: the tab goes.
    connect(oscpTab, &ZqOscpWidget::moduleGone, this, [this] {
        tabs->removeTab(tabs->indexOf(oscpTab));
        oscpTab->deleteLater();
        oscpTab = nullptr;
    });
}

// No controller configured: the operator is offered the choice once the
// window has settled.
void Veskar::selectDeviceAtStart()
{
    Taviro *device = machine->getDevice();
    if (device && device->getUID96().isEmpty())
        QTimer::singleShot(selectDeviceMs, this, &Veskar::onEditDevice);
}

void Veskar::onEditDevice()
{
    if (refusedWhileOn(tr("Device")))
        return;
    Taviro *device = machine->getDevice();
    if (!device)
        return;
    const ZqDeviceInfo info = device->isConnected() ? device->getInfo() : ZqDeviceInfo();
    ZqDeviceWidget dialog(info, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    qCDebug(lcApp) << "changed Device";
    // The name becomes the controller file's name.
    const ZqDeviceInfo chosen = dialog.getDeviceInfo();
    if (!ZqDevice::isValidName(chosen.name))
        return;
    // The device belongs to the machine thread; it takes the record before
    // the close the notice leads to.
    QMetaObject::invokeMethod(device, [device, chosen] { device->setInfo(chosen); }, Qt::QueuedConnection);
    showRestartNotice();
}

void Veskar::onEditMPG()
{
    if (refusedWhileOn(QStringLiteral("MPG")))
        return;
    Taviro *device = machine->getDevice();
    auto *module = device ? static_cast<ZqModuleMPG *>(device->getModule(ZqModule::typeMMPG)) : nullptr;
    ZqMPG *mpg = module ? module->getMPG(0) : nullptr;
    if (!mpg)
        return;
    ZqEditMPGWidget dialog(mpg, static_cast<ZqModuleIOPut *>(device->getModule(ZqModule::typeMIOPut)),
                           static_cast<ZqModuleEncoder *>(device->getModule(ZqModule::typeMEncoder)), this);
    dialog.show();
    if (dialog.exec() != QDialog::Accepted)
        return;
    dialog.saveData();
    if (mpgPanel)
        QTimer::singleShot(mpgRefreshMs, mpgPanel, &ZqMPGWidget::update);
}

void Veskar::onModbusConsole()
{
    if (refusedWhileActive(tr("Modbus term")))
        return;
    ZqConsoleModbus console(this);
    Taviro *device = machine->getDevice();
    if (auto *module = device ? static_cast<ZqModuleDModbus *>(device->getModule(ZqModule::typeMDModbus)) : nullptr)
        console.setModuleModbus(module);
    console.setModal(true);
    console.show();
    console.exec();
}
