#include "zqdevicewidget.h"

#include "zqdevice.h"

#include <QPointer>
#include <QPushButton>

namespace {
const char *driverNote = "<a href=\"https://www.taviro.example/drivers/vcp\">VCP driver for WINDOWS</a>";
}

ZqDeviceWidget::ZqDeviceWidget(ZqDeviceInfo info, QWidget *parent, Discovery discovery)
    : QDialog(parent), current(std::move(info)),
      discover(discovery ? std::move(discovery) : Discovery([] { return ZqDevice::availableDevices(); }))
{
    ui.setupUi(this);
    setModal(true);
    updateList();
    connect(ui.pbUpdate, &QPushButton::clicked, this, &ZqDeviceWidget::updateList);
    ui.labelDriver->setText(QLatin1String(driverNote));
    ui.labelDriver->setTextFormat(Qt::RichText);
    ui.labelDriver->setOpenExternalLinks(true);
    ui.labelDriver->hide();
}

QString ZqDeviceWidget::entryText(const ZqDeviceInfo &info)
{
    const QString address = info.address.isNull() ? QString() : info.address.toString();
    return info.name + QLatin1Char('.') + info.typeFW + QStringLiteral(" (") + info.portName + address
           + QStringLiteral(") id:") + info.uid;
}

void ZqDeviceWidget::setDiscovering(bool on)
{
    discovering = on;
    ui.pbUpdate->setEnabled(!on);
    ui.buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!on);
}

void ZqDeviceWidget::updateList()
{
    if (discovering)
        return;
    setDiscovering(true);
    // Discovery processes events: the dialog may be gone when it returns.
    QPointer<ZqDeviceWidget> self(this);
    const Discovery run = discover;
    const QList<ZqDeviceInfo> found = run();
    if (!self)
        return;
    setDiscovering(false);
    devices = found;
    ui.cbDevice->clear();
    if (!current.uid.isEmpty())
        devices << current;
    if (devices.isEmpty())
        ui.cbDevice->addItem(tr("no device"));
    for (const ZqDeviceInfo &info : qAsConst(devices))
        ui.cbDevice->addItem(entryText(info));
    ui.cbDevice->setCurrentIndex(0);
}

ZqDeviceInfo ZqDeviceWidget::getDeviceInfo() const
{
    if (devices.isEmpty())
        return ZqDeviceInfo();
    return devices.value(ui.cbDevice->currentIndex());
}
