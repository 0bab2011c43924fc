/*
 * Shows the device's inputs, outputs, PWMs and encoders in tabs and turns double clicks into
 * commands. setDevice() builds the models for each module the device has and wires the module's
 * change signals to them; Init() then gives each existing model a tab and a handler. A handler
 * looks up the element of the clicked row, picks the action by column and, for most actions, asks
 * the operator before calling the element's setter. A missing module leaves its models null, so
 * they get neither tab nor handler, which is why the handlers use their models without a null
 * test.
 */
#include "zqiowidget.h"

#include "taviro.h"
#include "zqaioput.h"
#include "zqaioputviewmodel.h"
#include "zqencoder.h"
#include "zqencoderviewmodel.h"
#include "zqenternum.h"
#include "zqioput.h"
#include "zqioputviewmodel.h"
#include "zqlogdialogs.h"
#include "zqtextform.h"
#include "zqmoduleaioput.h"
#include "zqmoduleencoder.h"
#include "zqmoduleioput.h"
#include "zqmodulepwm.h"
#include "zqoutpwmviewmodel.h"
#include "zqpwm.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QTableView>

// The on/off icons live in the panels' resources.
static void initPanelsResource()
{
    // Needed when the resources are linked in from a static library, where they are not registered
    // by themselves. The macro must stay in a function outside any namespace.
    Q_INIT_RESOURCE(panels);
}

ZqIOWidget::ZqIOWidget(QWidget *parent) : QTabWidget(parent)
{
    initPanelsResource();
}

void ZqIOWidget::setDevice(Taviro *device)
{
    if (!device)
        return;
    // The cast relies on getModule() returning the class that belongs to the type asked for, or
    // null. One module feeds two models, with true for the inputs and false for the outputs.
    if (auto *io = static_cast<ZqModuleIOPut *>(device->getModule(ZqModule::typeMIOPut))) {
        inputs = new ZqIOPutViewModel(io, true, this);
        outputs = new ZqIOPutViewModel(io, false, this);
        connect(io, &ZqModuleIOPut::changedInput, inputs, &ZqIOPutViewModel::update);
        connect(io, &ZqModuleIOPut::changedOutput, outputs, &ZqIOPutViewModel::update);
    }
    if (auto *pwm = static_cast<ZqModulePWM *>(device->getModule(ZqModule::typeMPWM))) {
        pwms = new ZqOutPWMViewModel(pwm, this);
        connect(pwm, &ZqModulePWM::changedOutPWM, pwms, &ZqOutPWMViewModel::updateOutPWM);
    }
    if (auto *aio = static_cast<ZqModuleAIOPut *>(device->getModule(ZqModule::typeMAIOPut))) {
        ainputs = new ZqAIOPutViewModel(aio, true, this);
        aoutputs = new ZqAIOPutViewModel(aio, false, this);
        connect(aio, &ZqModuleAIOPut::changedInput, ainputs, &ZqAIOPutViewModel::update);
        connect(aio, &ZqModuleAIOPut::changedOutput, aoutputs, &ZqAIOPutViewModel::update);
    }
    if (auto *encoder = static_cast<ZqModuleEncoder *>(device->getModule(ZqModule::typeMEncoder))) {
        encoders = new ZqEncoderViewModel(encoder, this);
        connect(encoder, &ZqModuleEncoder::changedEncoder, encoders, &ZqEncoderViewModel::updateEncoder);
    }
}

template<class Handler>
void ZqIOWidget::addTable(ZqIOTableModel *model, const QString &title, Handler handler)
{
    if (!model)
        return;
    auto *table = new QTableView(this);
    // view() finds the table by this name, so it stays untranslated and must differ from tab to
    // tab.
    table->setObjectName(title);
    table->setModel(model);
    addTab(table, title);
    connect(table, &QTableView::doubleClicked, this, handler);
}

void ZqIOWidget::Init()
{
    addTable(inputs, QStringLiteral("DIN"), &ZqIOWidget::setDCTableInput);
    addTable(outputs, QStringLiteral("DOUT"), &ZqIOWidget::setDCTableOutput);
    addTable(pwms, QStringLiteral("OUTPWM"), &ZqIOWidget::setDCTableOutPWM);
    addTable(ainputs, QStringLiteral("AIN"), &ZqIOWidget::setDCTableAInput);
    addTable(aoutputs, QStringLiteral("AOUT"), &ZqIOWidget::setDCTableAOutput);
    addTable(encoders, QStringLiteral("ENC"), &ZqIOWidget::setDCTableEncoder);
}

QTableView *ZqIOWidget::view(const QString &tab) const
{
    // Null before Init() and for a tab that was not made because its module is absent.
    return findChild<QTableView *>(tab);
}

bool ZqIOWidget::ask(const QString &question, int row, const QString &where)
{
    // With the default place, row 3 gives "invert input Taviro 3 ?". Any answer but Yes, closing
    // the box included, counts as a refusal.
    const QString text = question + where + QString::number(row) + QStringLiteral(" ?");
    return QMessageBox::question(this, tr("Question"), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool ZqIOWidget::enterNumber(const QString &label, double minimum, double maximum, const QString &suffix,
                             double *value)
{
    ZqEnterNum dialog(this);
    dialog.ui.label->setText(label);
    // The range comes before the value: a spin box clamps what it is given, and with the default
    // upper limit of 99.99 a frequency of 1000 would be cut. A present value outside the range is
    // shown, and returned when accepted, as the nearest limit.
    dialog.ui.doubleSpinBox->setRange(minimum, maximum);
    dialog.ui.doubleSpinBox->setSuffix(suffix);
    dialog.ui.doubleSpinBox->setValue(*value);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *value = dialog.ui.doubleSpinBox->value();
    return true;
}

// Starts with the present label; a cancel keeps it, a confirmed empty text clears it.
void ZqIOWidget::enterLabel(ZqElement *element)
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Set Label"), tr("Label:"), QLineEdit::Normal,
                                               element->getLabel(), &ok);
    if (!ok)
        return;
    // An empty answer means the label is acceptable; otherwise the reason goes into the message
    // and the old label stays.
    const QString why = ZqElement::labelProblem(text);
    if (!why.isEmpty())
        QMessageBox::warning(this, tr("Set Label"), tr("The label \"%1\" is not taken: it holds %2.").arg(ZqTextForm::excerpt(text), why));
    else
        element->setLabel(text);
}

void ZqIOWidget::setDCTableInput(const QModelIndex &index)
{
    qCDebug(lcDialogs) << "setDClick In" << index.row();
    ZqIOPut *in = inputs->element(index.row());
    if (!in)
        return;
    if (index.column() == 1 && ask(tr("invert input"), index.row()))
        in->setInv(!in->isInv());
    else if (index.column() == 2)
        enterLabel(in);
}

void ZqIOWidget::setDCTableOutput(const QModelIndex &index)
{
    ZqIOPut *out = outputs->element(index.row());
    if (!out)
        return;
    switch (index.column()) {
    case 0:
        // Switches at once, without a question, to the opposite of isNow().
        out->setOut(!out->isNow());
        break;
    case 1:
        if (ask(tr("invert output"), index.row(), QStringLiteral(" Taviro::MIOPut ")))
            out->setInv(!out->isInv());
        break;
    case 2:
        enterLabel(out);
        break;
    }
}

void ZqIOWidget::setDCTableOutPWM(const QModelIndex &index)
{
    ZqPWM *pwm = pwms->element(index.row());
    if (!pwm)
        return;
    double value = 0;
    switch (index.column()) {
    case 0:
        // The box starts at the present value, and a cancel sends nothing to the element.
        value = double(pwm->getValue());
        if (enterNumber(QStringLiteral("Eneter value:"), 0, 1, QString(), &value))
            pwm->setOut(float(value));
        break;
    case 1:
        value = double(pwm->getFreq());
        if (enterNumber(QStringLiteral("Eneter Frequency:"), 1, 30000, QStringLiteral("Hz"), &value))
            pwm->setFreq(float(value));
        break;
    case 2:
        if (ask(tr("invert output"), index.row()))
            pwm->setInv(!pwm->isInv());
        break;
    }
}

void ZqIOWidget::setDCTableAInput(const QModelIndex &index)
{
    ZqAIOPut *in = ainputs->element(index.row());
    if (in && index.column() == 1 && ask(tr("invert input"), index.row()))
        in->setInv(!in->isInv());
}

void ZqIOWidget::setDCTableAOutput(const QModelIndex &index)
{
    ZqAIOPut *out = aoutputs->element(index.row());
    if (!out)
        return;
    if (index.column() == 0) {
        double value = double(out->getValue());
        if (enterNumber(QStringLiteral("Eneter value:"), 0, 1, QString(), &value))
            out->setValue(float(value));
    } else if (index.column() == 1 && ask(tr("invert output"), index.row())) {
        out->setInv(!out->isInv());
    }
}

void ZqIOWidget::setDCTableEncoder(const QModelIndex &index)
{
    ZqEncoder *encoder = encoders->element(index.row());
    if (!encoder || index.column() != 0)
        return;
    // Read before the question, so the command matches what the operator was asked even if the
    // state changes while the box is open.
    const bool on = encoder->isOn();
    if (ask(on ? tr("set disable encoder") : tr("set enable encoder"), index.row()))
        encoder->setEnable(!on);
}
