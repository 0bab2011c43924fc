/*
 * Keeps three dependent choices in step and sends the result to the oscilloscope module. A new
 * source list refills the kinds, the kind sets the index range and the data kinds, and
 * updateSource() then sends kind, index and data kind together for the channel. Several signals
 * can fire during one change, so the module may get more than one call.
 */
#include "zqchoscpwidget.h"

#include "zqaxis.h"
#include "zqdevice.h"
#include "zqioput.h"
#include "zqmoduleaxis.h"
#include "zqmoduleioput.h"
#include "zqmoduleplanner.h"

#include <QMetaEnum>
#include <QPainter>

ZqChOscpWidget::ZqChOscpWidget(ZqModuleOscp *module, unsigned char channel, QWidget *parent)
    : QWidget(parent), module(module), channel(channel)
{
    ui.setupUi(this);
    // Connected ahead of updateSource(), as Qt calls slots in the order of connection: the index
    // range and data kinds fit the new kind before its last sending.
    connect(ui.cbElement, qOverload<int>(&QComboBox::currentIndexChanged), this, &ZqChOscpWidget::updateIElement);
    ui.groupBox->setTitle(tr("Channel") + QLatin1Char(' ') + QString::number(channel + 1));
    connect(module, &ZqModuleOscp::changedSource, this, &ZqChOscpWidget::setSource);
    // The lists are filled before the sending slots are connected, so the module gets one call
    // from updateSource() below instead of one per step.
    setSource(module->getSources());
    connect(ui.cbElement, qOverload<int>(&QComboBox::currentIndexChanged), this, &ZqChOscpWidget::updateSource);
    connect(ui.cbTypeData, qOverload<int>(&QComboBox::currentIndexChanged), this, &ZqChOscpWidget::updateSource);
    connect(ui.sbIndex, qOverload<int>(&QSpinBox::valueChanged), this, &ZqChOscpWidget::updateSource);
    connect(ui.groupBox, &QGroupBox::toggled, this, &ZqChOscpWidget::updateSource);
    updateSource();
}

// A scale of 0 is ignored and the former one stays; any other value is signalled, even an
// unchanged one.
void ZqChOscpWidget::setScale(double scale)
{
    if (scale == 0)
        return;
    m_scale = scale;
    emit changedScale(scale);
}

void ZqChOscpWidget::setSource(QList<ZqSrcChOscp> _src)
{
    if (_src != sources)
        sources = _src;
    updateElement();
}

// Each kind once, in the order the controller first names it.
void ZqChOscpWidget::updateElement()
{
    ui.cbElement->clear();
    const QMetaEnum names = QMetaEnum::fromType<ZqElement::typeElement>();
    QList<int> kinds;
    for (const ZqSrcChOscp &source : qAsConst(sources)) {
        if (kinds.contains(source.kind))
            continue;
        kinds << source.kind;
        ui.cbElement->addItem(QString::fromLatin1(names.valueToKey(source.kind)), int(source.kind));
    }
    // Needed for an empty source list, where no item is added whose signal would refresh the index
    // and data kinds.
    updateIElement();
}

// An empty list has no item data, which makes the kind 0.
ZqElement::typeElement ZqChOscpWidget::currentKind() const
{
    return ZqElement::typeElement(ui.cbElement->currentData().toInt());
}

void ZqChOscpWidget::updateIElement()
{
    ui.sbIndex->setEnabled(true);
    const ZqDevice *device = module ? module->getDevice() : nullptr;
    // A null module stays null through the cast, so the tests below still work.
    const auto *io = device ? static_cast<ZqModuleIOPut *>(device->getModule(ZqModule::typeMIOPut)) : nullptr;
    const auto *axes = device ? static_cast<ZqModuleAxis *>(device->getModule(ZqModule::typeMAxis)) : nullptr;
    switch (currentKind()) {
    case ZqElement::typeEInput:
        if (io)
            ui.sbIndex->setRange(0, io->getInputCount() - 1);
        break;
    case ZqElement::typeEOutput:
        if (io)
            ui.sbIndex->setRange(0, io->getOutputCount() - 1);
        break;
    case ZqElement::typeEAxis:
        if (axes)
            ui.sbIndex->setRange(0, axes->getCount() - 1);
        break;
    case ZqElement::typeEPlanner:
        ui.sbIndex->setRange(0, 0);
        break;
    default:
        ui.sbIndex->setEnabled(false);
        break;
    }
    updateTypeData();
}

QString ZqChOscpWidget::dataName(ZqElement::typeElement kind, int item)
{
    QMetaEnum names;
    switch (kind) {
    case ZqElement::typeEInput:
    case ZqElement::typeEOutput: names = QMetaEnum::fromType<ZqIOPut::typeDataIOPut>(); break;
    case ZqElement::typeEAxis: names = QMetaEnum::fromType<ZqAxis::typeDataAxis>(); break;
    case ZqElement::typeEPlanner: names = QMetaEnum::fromType<ZqModulePlanner::typeDataPlanner>(); break;
    default: return QStringLiteral("no initial");
    }
    return QString::fromLatin1(names.valueToKey(item));
}

void ZqChOscpWidget::updateTypeData()
{
    ui.cbTypeData->clear();
    const ZqElement::typeElement kind = currentKind();
    QList<int> items;
    for (const ZqSrcChOscp &source : qAsConst(sources)) {
        // A data kind is listed once per element kind, even if several sources name it.
        if (source.kind != kind || items.contains(source.item))
            continue;
        items << source.item;
        ui.cbTypeData->addItem(dataName(kind, source.item), int(source.item));
    }
}

void ZqChOscpWidget::updateSource()
{
    if (!module)
        return;
    // Unticking sends the empty kind, so the channel is cleared in the module while the choices
    // stay on the page.
    if (!ui.groupBox->isChecked()) {
        module->setSourceChannel(channel, ZqElement::typeEEmpty, 0, 0);
        return;
    }
    module->setSourceChannel(channel, currentKind(), quint8(ui.sbIndex->value()),
                             quint8(ui.cbTypeData->currentData().toInt()));
}

void ZqChOscpWidget::setColor(QColor color)
{
    QPixmap swatch(ui.color->size());
    // A new pixmap starts with undefined content, so it is cleared first.
    swatch.fill(Qt::transparent);
    QPainter painter(&swatch);
    // One pixel smaller each way, because drawRect() draws its right and bottom lines just outside
    // the rectangle: for 20 by 10 pixels the box is 19 by 9.
    const QRect box = swatch.rect().adjusted(0, 0, -1, -1);
    painter.drawRect(box);
    painter.fillRect(box, color);
    // The painter has to release the pixmap before it is handed on.
    painter.end();
    ui.color->setPixmap(swatch);
}
