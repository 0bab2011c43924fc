/*
 * Selects one channel of a controller module by number and offers actions on it in a menu under
 * the label button. setModule() binds the module and direction and sets the number range. From
 * then on the typed getters turn the number into an axis, PWM output, input, output or encoder,
 * and give null when the module is of another type. The menu, its slots and the refresh timer go
 * through these getters, so they act on the channel selected at that moment. While latching is on,
 * the module's next input change sets the number instead of the operator.
 */
#include "zqeditiowidget.h"

#include "zqaxis.h"
#include "zqaxiswidget.h"
#include "zqencoder.h"
#include "zqenternum.h"
#include "zqmoduleaioput.h"
#include "zqmoduleaxis.h"
#include "zqmoduleencoder.h"
#include "zqmoduleioput.h"
#include "zqmodulepwm.h"
#include "zqpwm.h"

#include <QMenu>
#include <QMessageBox>

const QString ZqEditIOWidget::latchStyle = QStringLiteral("background-color: rgb(20 ,255,205)");
const QString ZqEditIOWidget::activeStyle = QStringLiteral("background-color: rgb(255,120,120)");

ZqEditIOWidget::ZqEditIOWidget(QWidget *parent) : QWidget(parent)
{
    ui.setupUi(this);
    // This is the class's own update(), which hides the one of QWidget: it recolours the number
    // box and is not a repaint request.
    connect(&refresh, &QTimer::timeout, this, &ZqEditIOWidget::update);
    refresh.start(refreshMs);
    ui.checkBox->hide();
    // The connections come before the tick at the end, so that a change from unticked also enables
    // the number box and the label. The box itself stays hidden until setCheckable() shows it.
    connect(ui.checkBox, &QCheckBox::toggled, ui.spinBox, &QWidget::setEnabled);
    connect(ui.checkBox, &QCheckBox::toggled, ui.label, &QWidget::setEnabled);
    connect(ui.checkBox, &QCheckBox::toggled, this, &ZqEditIOWidget::toggle);
    connect(ui.label, &QPushButton::clicked, this, &ZqEditIOWidget::onPBClicked);
    ui.checkBox->setChecked(true);
}

int ZqEditIOWidget::kind() const
{
    // Without a module the answer is -1. The getters compare this type before they cast, so the
    // casts depend on it matching the module's real class.
    return module ? module->getTypeModule() : -1;
}

void ZqEditIOWidget::bindRange(int minimum, int count, const QString &label)
{
    // Channels count from 0, so a module with 16 of them gives a maximum of 15.
    ui.spinBox->setRange(minimum, count - 1);
    setLabel(label);
    ui.spinBox->show();
    ui.label->show();
}

void ZqEditIOWidget::setModule(ZqModule *m, bool in)
{
    if (!m) {
        hide();
        return;
    }
    module = m;
    input = in;
    switch (m->getTypeModule()) {
    case ZqModule::typeMAxis:
        input = false;
        bindRange(0, static_cast<ZqModuleAxis *>(m)->getCount(), QStringLiteral("axis"));
        break;
    case ZqModule::typeMPWM:
        bindRange(0, static_cast<ZqModulePWM *>(m)->getCount(), input ? QStringLiteral("in PWM") : QStringLiteral("out PWM"));
        break;
    case ZqModule::typeMIOPut: {
        auto *io = static_cast<ZqModuleIOPut *>(m);
        bindRange(0, input ? io->getInputCount() : io->getOutputCount(),
                  input ? QStringLiteral("input") : QStringLiteral("output"));
        // The module reports changes of all its inputs here; setLatchInput() ignores them unless
        // latching is on.
        connect(io, &ZqModuleIOPut::changedInput, this, &ZqEditIOWidget::setLatchInput);
        break;
    }
    case ZqModule::typeMEncoder:
        // The range starts at -1, which means no encoder is selected; createMenu() opens nothing
        // for it.
        bindRange(-1, static_cast<ZqModuleEncoder *>(m)->getCount(), QStringLiteral("encoder"));
        break;
    case ZqModule::typeMAIOPut: {
        auto *aio = static_cast<ZqModuleAIOPut *>(m);
        bindRange(0, input ? aio->getInputCount() : aio->getOutputCount(),
                  input ? QStringLiteral("ainput") : QStringLiteral("aoutput"));
        break;
    }
    default:
        break;
    }
}

void ZqEditIOWidget::setValue(int index)
{
    // An index beyond the module's channels is not cut to the last one. With four encoders the
    // range ends at 3, so index 5 shows -1, no encoder.
    ui.spinBox->setValue(index > ui.spinBox->maximum() ? -1 : index);
}

ZqIOPut *ZqEditIOWidget::getIOPut() const
{
    if (kind() != ZqModule::typeMIOPut)
        return nullptr;
    auto *io = static_cast<ZqModuleIOPut *>(module.data());
    return input ? io->getInput(value()) : io->getOutput(value());
}

ZqEncoder *ZqEditIOWidget::getEncoder() const
{
    // Only a widget bound as an input yields an encoder.
    if (kind() != ZqModule::typeMEncoder || !input)
        return nullptr;
    return static_cast<ZqModuleEncoder *>(module.data())->getEncoder(value());
}

ZqPWM *ZqEditIOWidget::getPWM() const
{
    // Only a widget bound as an output yields a PWM channel, so a PWM input gets no menu.
    if (kind() != ZqModule::typeMPWM || input)
        return nullptr;
    return static_cast<ZqModulePWM *>(module.data())->getOut(value());
}

ZqAxis *ZqEditIOWidget::getAxis() const
{
    if (kind() != ZqModule::typeMAxis)
        return nullptr;
    return static_cast<ZqModuleAxis *>(module.data())->getAxis(value());
}

void ZqEditIOWidget::update()
{
    if (kind() != ZqModule::typeMIOPut)
        return;
    // Latching goes before the input's state, so its colour stays until a change arrives or the
    // operator cancels.
    if (latch) {
        setSpinStyle(latchStyle);
        return;
    }
    if (const ZqIOPut *element = getIOPut())
        setSpinStyle(element->isNow() ? activeStyle : QString());
}

// A style sheet set re-polishes the box: only a change is set.
void ZqEditIOWidget::setSpinStyle(const QString &style)
{
    if (ui.spinBox->styleSheet() != style)
        ui.spinBox->setStyleSheet(style);
}

void ZqEditIOWidget::setCheckable(bool enable)
{
    if (module)
        ui.checkBox->setVisible(enable);
}

void ZqEditIOWidget::setChecked(bool check)
{
    ui.checkBox->setChecked(check);
    // QCheckBox reports only changes, so this emit also tells listeners when the state set is the
    // one it already had.
    emit toggle(check);
}

void ZqEditIOWidget::addInvers(QMenu *menu, bool inverted)
{
    QAction *invers = menu->addAction(tr("invers"), this, &ZqEditIOWidget::onActTogInvers);
    invers->setCheckable(true);
    invers->setChecked(inverted);
}

// Builds the menu for the selected channel, or returns null when there is nothing to offer. The
// caller must delete the menu: its parent would otherwise keep each one opened until this widget
// goes.
QMenu *ZqEditIOWidget::createMenu()
{
    if (!module || !isChecked() || value() < 0)
        return nullptr;
    auto *menu = new QMenu(this);
    // At most one of these getters returns an object, since each requires a different module type.
    if (getAxis()) {
        menu->addAction(tr("edit"), this, &ZqEditIOWidget::onActEditAxis);
    } else if (ZqPWM *pwm = getPWM()) {
        addInvers(menu, pwm->isInv());
        // Six significant digits are shown, so 25000 reads "F:25000Hz".
        menu->addAction(QStringLiteral("F:%1Hz").arg(QString::number(double(pwm->getFreq()), 'g', 6)), this,
                        &ZqEditIOWidget::onActSetFreq);
    } else if (ZqIOPut *io = getIOPut()) {
        addInvers(menu, io->isInv());
        if (input) {
            QAction *latchAction = menu->addAction(tr("latch input"), this, &ZqEditIOWidget::onActLatchInput);
            latchAction->setCheckable(true);
            latchAction->setChecked(latch);
        } else if (io->isInv() != bool(io->getFlags() & ZqIOPut::flagPrev)) {
            menu->addAction(tr("def invers"), this, &ZqEditIOWidget::onActDefInvers);
        }
    } else if (ZqEncoder *encoder = getEncoder()) {
        // The count is read once while the menu is built and does not follow the encoder; the
        // entry has no action.
        menu->addAction(QString::number(encoder->count()));
        menu->addAction(QStringLiteral(">>0"), this, &ZqEditIOWidget::onActResetEncoder);
        addInvers(menu, encoder->isInv());
    }
    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

// Under the label button's lower-left corner.
void ZqEditIOWidget::onPBClicked()
{
    QMenu *menu = createMenu();
    if (!menu)
        return;
    menu->exec(mapToGlobal(ui.label->pos() + QPoint(0, ui.label->height())));
    delete menu;
}

// The axis page as a dialog of its own; it writes the axis itself on OK.
void ZqEditIOWidget::onActEditAxis()
{
    ZqAxis *axis = getAxis();
    if (!axis)
        return;
    // The page can live on the stack because exec() returns only after it has been closed.
    ZqAxisWidget page(axis, false, 0, this);
    page.setShowButtonDialog(true);
    page.setEditSpindle(true);
    page.setModal(true);
    page.show();
    page.exec();
}

void ZqEditIOWidget::onActTogInvers()
{
    const QString text = input ? tr("invert input") : tr("invert output");
    if (QMessageBox::question(this, tr("Question"), text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        togInvers();
}

void ZqEditIOWidget::togInvers()
{
    if (ZqPWM *pwm = getPWM())
        pwm->setInv(!pwm->isInv());
    else if (ZqIOPut *io = getIOPut())
        io->setInv(!io->isInv());
    else if (ZqEncoder *encoder = getEncoder())
        encoder->setInv(!encoder->isInv());
}

void ZqEditIOWidget::onActDefInvers()
{
    if (QMessageBox::question(this, tr("Question"), tr("set defautl invert output"), QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (ZqIOPut *io = getIOPut())
        io->setDefInvOut();
}

void ZqEditIOWidget::onActLatchInput()
{
    // Choosing the entry again cancels latching. The number box is locked meanwhile, but the label
    // button still opens the menu.
    latch = !latch;
    ui.spinBox->setEnabled(!latch);
}

// Fed by every input change of the module: the first one while latching
// is the one selected.
void ZqEditIOWidget::setLatchInput(int index)
{
    if (!latch)
        return;
    // Cleared at the first change, so later ones leave the number alone; the latch colour goes at
    // the next refresh.
    latch = false;
    ui.spinBox->setValue(index);
    ui.spinBox->setEnabled(true);
}

void ZqEditIOWidget::onActResetEncoder()
{
    if (ZqEncoder *encoder = getEncoder())
        encoder->setCount(0);
}

void ZqEditIOWidget::onActSetFreq()
{
    ZqPWM *pwm = getPWM();
    if (!pwm)
        return;
    ZqEnterNum dialog(this);
    dialog.ui.label->setText(QStringLiteral("Eneter Frequency:"));
    // The range is set before the value, which would otherwise be cut to the box's former range. A
    // frequency of 40000 shows as 30000, and OK then writes 30000.
    dialog.ui.doubleSpinBox->setRange(1, 30000);
    dialog.ui.doubleSpinBox->setSuffix(QStringLiteral("Hz"));
    dialog.ui.doubleSpinBox->setValue(double(pwm->getFreq()));
    if (dialog.exec() == QDialog::Accepted)
        pwm->setFreq(float(dialog.ui.doubleSpinBox->value()));
}
