/*
 * Fills a settings page from one axis and writes it back in saveDataAxis(), which accept() runs.
 * The motor kind steers the page: setEditSpindle() fills its list, and a change of kind goes
 * through updateTypeMotor(), which shows or hides the groups. The profile and PID editors write
 * straight to the axis instead, and open again after a refused write. The axis may vanish while an
 * editor's event loop runs, so the pointer is tested again before each of those writes.
 */
#include "zqaxiswidget.h"

#include "zqaxis.h"
#include "zqdevice.h"
#include "zqerrorpidwidget.h"
#include "zqlogdialogs.h"
#include "zqmodule.h"
#include "zqpamwidget.h"
#include "zqpidwidget.h"
#include "zqrefusedfield.h"
#include "zqrefusedwrites.h"

#include <QPushButton>

namespace {

// The step-motor set is shown per 16 controller counts.
constexpr float shownPerCount = 0.0625f;
// The inverse of shownPerCount. Both are powers of two, so scaling adds no rounding: 1600 counts
// show as 100 and go back as 1600.
constexpr float countsPerShown = 16;

// The groups each motor kind shows, "Dynamic" apart.
struct MotorGroups
{
    // groupsOf() fills these by position, so a new or moved field means changing each of its rows.
    bool pulse, mpar, encoder, pid, errorPos, io;
};

MotorGroups groupsOf(int kind)
{
    switch (kind) {
    case ZqAxis::AXIS_stepMotor: return {true, false, false, false, false, true};
    case ZqAxis::AXIS_errStepMotor: return {true, false, false, false, true, true};
    case ZqAxis::AXIS_encoderStepMotor: return {true, true, true, true, true, true};
    case ZqAxis::AXIS_errEncoderStepMotor: return {true, false, true, true, true, true};
    default: return {false, false, false, false, false, false};
    }
}

bool isEncoderKind(int kind)
{
    return kind == ZqAxis::AXIS_encoderStepMotor || kind == ZqAxis::AXIS_errEncoderStepMotor;
}

// mid(5) cuts the "AXIS_" prefix: AXIS_stepMotor reads stepMotor. A number the enum does not name
// gives an empty text.
QString motorName(int kind)
{
    return QString::fromLatin1(QMetaEnum::fromType<ZqAxis::typeMotorAxis>().valueToKey(kind)).mid(5);
}

// Null when any link from the axis to the device is missing; the axis itself must not be null.
ZqModule *moduleOf(const ZqAxis *axis, ZqModule::typeModule kind)
{
    const ZqDevice *device = axis->getModule() ? axis->getModule()->getDevice() : nullptr;
    return device ? device->getModule(kind) : nullptr;
}

} // namespace

// The axis must exist here, as its index is read at once; later uses go through the QPointer,
// which turns null when the axis is destroyed.
ZqAxisWidget::ZqAxisWidget(ZqAxis *edited, bool isSlave, double offset, QWidget *parent)
    : QDialog(parent)
    , axis(edited)
    , axisIndex(edited->getIndex())
    , slave(isSlave)
{
    ui.setupUi(this);
    ui.gbDynamic->setVisible(!slave);
    ui.gbOffset->setVisible(slave);
    ui.sbOffset->setValue(slave ? offset : 0);

    // The position in this list is the action's number: getActIn() sets the index and
    // saveDataAxis() casts it back to ZqIOPut::typeActionInput, so the order of the texts must not
    // change.
    const QStringList actions = QStringLiteral("no,SDstop,EMGStop").split(QLatin1Char(','));
    const std::pair<QComboBox *, ZqAxis::typeInputAxis> lists[] = {{ui.cbActInALM, ZqAxis::AXIS_inALM},
                                                                   {ui.cbActInPEL, ZqAxis::AXIS_inPEL},
                                                                   {ui.cbActInMEL, ZqAxis::AXIS_inMEL},
                                                                   {ui.cbActInORG, ZqAxis::AXIS_inORG}};
    for (const auto &[list, role] : lists) {
        list->addItems(actions);
        list->setCurrentIndex(axis->getActIn(role));
    }
    bindInputs();
    bindOutputs();

    ui.cbTypePulse->addItems(QStringLiteral("SD,CW/CCW,AB,ABx2,ABx4,SDx2,CW/CCWx2").split(QLatin1Char(',')));
    ui.cbTypePulse->setCurrentIndex(axis->getTypePulse());
    // Bit 1 inverts the step signal and bit 0 the direction: 0x02 ticks step alone, 0x03 both.
    // saveDataAxis() puts the same bits together again.
    ui.cbInvStep->setChecked(axis->getOutSDinv() & 0x02);
    ui.cbInvDir->setChecked(axis->getOutSDinv() & 0x01);
    // The axis keeps seconds and the page shows milliseconds: 0.05 reads 50.
    ui.sbDelaySCurveMs->setValue(double(axis->getDelaySCurve()) * 1000);

    connect(ui.pbEditParSMPlus, &QPushButton::clicked, this, &ZqAxisWidget::onEditParSMPlus);
    connect(ui.pbEditPid, &QPushButton::clicked, this, &ZqAxisWidget::onEditPid);
    connect(ui.pbEditErrorPid, &QPushButton::clicked, this, &ZqAxisWidget::onEditErrorPid);
    ui.gbInput->setToolTip(
        tr("<b>Inputs number</font></b><ol><li>inPEL - plus  end limit</li><li>inMEL - minus end limit</li>"
           "<li>inALM - alarm input from driver controller</li></ol><b>Type Action</font></b><ol><li>no - no "
           "action</li><li>EMGStop - emergency stop</li><li>SDStop - slow down stop</li></ol>"));
    ui.gbOutput->setToolTip(tr("<b>Outputs number</font></b><ol><li>outENB -  enable to driver controller</li>"
                               "<li>outRALM - reset alarm to driver controller</li></ol>"));
    ui.gbDynamic->setToolTip(QStringLiteral("<img src='/image/scurve.png'/> Book"));

    // Connected after the rows are set, so the stored actions stay.
    const auto onToggle = [this](ZqEditIOWidget *row, QComboBox *action, ZqIOPut::typeActionInput on) {
        connect(row, &ZqEditIOWidget::toggle, this,
                [this, action, on](bool checked) { onInputToggled(action, checked, on); });
    };
    onToggle(ui.editInALM, ui.cbActInALM, ZqIOPut::actInEmgStop);
    onToggle(ui.editInPEL, ui.cbActInPEL, ZqIOPut::actInEmgStop);
    onToggle(ui.editInMEL, ui.cbActInMEL, ZqIOPut::actInEmgStop);
    onToggle(ui.editInORG, ui.cbActInORG, ZqIOPut::actInSdStop);
    // Connected before setEditSpindle() below fills the list, so that the first filling already
    // shows the groups of the stored kind.
    connect(ui.cbTypeMotor, qOverload<int>(&QComboBox::currentIndexChanged), this, &ZqAxisWidget::updateTypeMotor);

    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &ZqAxisWidget::accept);
    connect(ui.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Hidden until setShowButtonDialog() asks for the buttons, as when the page runs as a dialog
    // of its own.
    ui.buttonBox->hide();
    setEditSpindle(false);
}

void ZqAxisWidget::bindInputs()
{
    ZqModule *io = moduleOf(axis, ZqModule::typeMIOPut);
    const std::tuple<ZqEditIOWidget *, const char *, ZqAxis::typeInputAxis> rows[] = {
        {ui.editInALM, "inALM", ZqAxis::AXIS_inALM},
        {ui.editInORG, "inORG", ZqAxis::AXIS_inORG},
        {ui.editInPEL, "inPEL", ZqAxis::AXIS_inPEL},
        {ui.editInMEL, "inMEL", ZqAxis::AXIS_inMEL}};
    for (const auto &[row, label, role] : rows) {
        row->setModule(io, true);
        row->setLabel(QLatin1String(label));
        const int index = axis->getInput(role)->getIndex();
        row->setValue(index);
        row->setCheckable(true);
        // Index 0 means that no input is assigned, so its row starts unticked. indexOf() turns an
        // unticked row back into 0, whatever number it still holds.
        row->setChecked(index != 0);
    }
}

// Works as bindInputs() does, for the two outputs: a stored index of 0 leaves the row unticked.
void ZqAxisWidget::bindOutputs()
{
    ZqModule *io = moduleOf(axis, ZqModule::typeMIOPut);
    const std::tuple<ZqEditIOWidget *, const char *, ZqAxis::typeOutputAxis> rows[] = {
        {ui.editOutRALM, "outRALM", ZqAxis::AXIS_outRALM}, {ui.editOutENB, "outENB", ZqAxis::AXIS_outENB}};
    for (const auto &[row, label, role] : rows) {
        row->setModule(io, false);
        const int index = axis->getOutput(role)->getIndex();
        row->setValue(index);
        row->setCheckable(true);
        row->setChecked(index != 0);
        row->setLabel(QLatin1String(label));
    }
}

// A stored kind that this mode or controller does not offer stays chosen,
// marked, so that saving the page unchanged does not switch the motor off.
void ZqAxisWidget::setEditSpindle(bool spindle)
{
    if (!axis)
        return;
    QComboBox *list = ui.cbTypeMotor;
    // Clearing a filled list already signals updateTypeMotor(), which therefore has to cope with
    // an empty list.
    list->clear();
    // The kind travels as item data, because its position differs between the modes and with the
    // encoder module.
    const auto add = [list](ZqAxis::typeMotorAxis kind) { list->addItem(motorName(kind), int(kind)); };
    add(ZqAxis::AXIS_noMotor);
    if (spindle) {
        add(ZqAxis::AXIS_spindleStepMotor);
    } else {
        add(ZqAxis::AXIS_stepMotor);
        add(ZqAxis::AXIS_errStepMotor);
        if (ZqModule *encoders = moduleOf(axis, ZqModule::typeMEncoder)) {
            add(ZqAxis::AXIS_encoderStepMotor);
            add(ZqAxis::AXIS_errEncoderStepMotor);
            ui.encoder->setModule(encoders, true);
            // The axis stores 255 for no encoder and the row shows it as -1; saveDataAxis() turns
            // it back.
            ui.encoder->setValue(axis->getEncoder() == 255 ? -1 : axis->getEncoder());
        }
    }
    const int stored = axis->getTypeMotor();
    // With an encoder kind stored and no encoder module, findData() gives -1, and the kind is
    // added as the last item.
    int found = list->findData(stored);
    if (found < 0) {
        list->addItem(motorName(stored) + tr(" (not available)"), stored);
        found = list->count() - 1;
    }
    // Choosing item 0 signals nothing, since QComboBox made it current when it was added; the
    // groups were set for it then.
    list->setCurrentIndex(found);
}

// The signal's index goes unused: the kind comes from the item data, and an empty list counts as
// 0.
void ZqAxisWidget::updateTypeMotor(int)
{
    const int kind = ui.cbTypeMotor->count() ? ui.cbTypeMotor->currentData().toInt() : 0;
    if (kind < ZqAxis::AXIS_noMotor || kind > ZqAxis::AXIS_errStepMotor)
        return;
    const MotorGroups shown = groupsOf(kind);
    ui.gbTypePulse->setVisible(shown.pulse);
    ui.gbMParPlus->setVisible(shown.mpar);
    ui.gbEncoder->setVisible(shown.encoder);
    ui.gbPID->setVisible(shown.pid);
    ui.gbErrorPos->setVisible(shown.errorPos);
    ui.gbInput->setVisible(shown.io);
    ui.gbOutput->setVisible(shown.io);
    // The dynamics group does not follow groupsOf(): it shows without a motor, hides for a
    // spindle, and otherwise shows unless the axis is a slave.
    if (kind == ZqAxis::AXIS_noMotor)
        ui.gbDynamic->show();
    else if (kind == ZqAxis::AXIS_spindleStepMotor)
        ui.gbDynamic->hide();
    else
        ui.gbDynamic->setVisible(!slave);
}

int ZqAxisWidget::typeMotor() const
{
    return ui.cbTypeMotor->currentData().toInt();
}

// Ticking a row replaces the chosen action with the preset one. Unticking only greys the list out:
// its choice stays, and saveDataAxis() still writes it beside input index 0.
void ZqAxisWidget::onInputToggled(QComboBox *action, bool on, int actionOn)
{
    action->setEnabled(on);
    if (on)
        action->setCurrentIndex(actionOn);
}

// Inputs 0 and 1 stand for no input and may be shared.
bool ZqAxisWidget::isUniqueInputs() const
{
    const QList<quint8> used = {quint8(getIndexInALM()), quint8(getIndexInORG()), quint8(getIndexInPEL()),
                                quint8(getIndexInMEL())};
    // Each index is looked for behind its own place only, so it never meets itself. With ALM 5,
    // ORG 0, PEL 5 and MEL 1, the search for 5 from place 1 finds place 2, and the inputs are not
    // unique.
    for (int i = 0; i < used.size(); ++i)
        if (used.at(i) > 1 && used.indexOf(used.at(i), i + 1) > 0)
            return false;
    return true;
}

// Only 0 is free to share here, unlike with the inputs: two ticked rows that both name output 1
// clash.
bool ZqAxisWidget::isUniqueOutputs() const
{
    return !(ui.editOutENB->isChecked() && ui.editOutRALM->isChecked() && getIndexOutENB() != 0
             && getIndexOutENB() == getIndexOutRALM());
}

// saveDataAxis() does not write the offset, so the caller has to fetch it here; for an axis that
// is no slave the field starts at 0.
double ZqAxisWidget::getOffset() const
{
    qCDebug(lcDialogs) << "getOffset";
    return ui.sbOffset->value();
}

// The text is also kept for the error-PID editor, which gets it when it opens.
void ZqAxisWidget::setUnit(const QString &text)
{
    unit = text;
    ui.sbOffset->setSuffix(unit);
}

// Zero or a negative size is logged and the former size stays, 1.0 at first. The error-PID editor
// receives it.
void ZqAxisWidget::setStepSize(double stepsize)
{
    if (stepsize > 0)
        stepSize = stepsize;
    else
        qCDebug(lcDialogs) << "ZqAxisWidget::setStepSize error stepsize";
}

QStringList ZqAxisWidget::saveDataAxis()
{
    if (!axis)
        return {ZqRefusedWrites::moduleGone()};
    QStringList refused;
    // Back from milliseconds to seconds: 50 is written as 0.05. A refusal is noted by name and the
    // remaining writes still go ahead.
    if (!axis->setDelaySCurve(float(ui.sbDelaySCurveMs->value() / 1000), true))
        refused << tr("curve S");
    // An unticked row writes 0, which takes the assignment away.
    axis->setInALM(getIndexInALM());
    axis->setInORG(getIndexInORG());
    axis->setInPEL(getIndexInPEL());
    axis->setInMEL(getIndexInMEL());
    axis->setOutRALM(getIndexOutRALM());
    axis->setOutENB(getIndexOutENB());
    axis->setActIn(ZqAxis::AXIS_inALM, ZqIOPut::typeActionInput(getActInALM()));
    axis->setActIn(ZqAxis::AXIS_inPEL, ZqIOPut::typeActionInput(getActInPEL()));
    axis->setActIn(ZqAxis::AXIS_inMEL, ZqIOPut::typeActionInput(getActInMEL()));
    axis->setActIn(ZqAxis::AXIS_inORG, ZqIOPut::typeActionInput(getActInORG()));
    axis->setTypePulse(ZqAxis::typePulseAxis(ui.cbTypePulse->currentIndex()),
                       quint8((ui.cbInvDir->isChecked() ? 0x01 : 0) | (ui.cbInvStep->isChecked() ? 0x02 : 0)));
    const int kind = typeMotor();
    // An encoder kind kept without the encoder module keeps its encoder too.
    if (!isEncoderKind(kind))
        axis->setEncoder(255);
    else if (ui.encoder->isEnable())
        axis->setEncoder(ui.encoder->value() < 0 ? 255 : quint8(ui.encoder->value()));
    // Written only when it differs, so a stored kind that is kept as not available is not sent to
    // the axis again.
    if (kind != axis->getTypeMotor())
        axis->setTypeMotor(ZqAxis::typeMotorAxis(kind));
    return refused;
}

// Nothing is written while stopsWrite() holds the page back. After a refused write the page stays
// open, though the writes that the axis took remain. Called from elsewhere than the page's own
// buttons, it saves without closing.
void ZqAxisWidget::accept()
{
    if (ZqRefusedField::stopsWrite(this))
        return;
    const QStringList refused = saveDataAxis();
    if (!refused.isEmpty()) {
        ZqRefusedWrites::warn(this, title(), refused);
        return;
    }
    // From the page's own buttons: the page runs as a dialog of its own.
    if (sender() == ui.buttonBox)
        QDialog::accept();
}

// Uses the index copied at construction, so the warning that the axis is gone can still name it.
QString ZqAxisWidget::title() const
{
    return QStringLiteral("Axis ") + QString::number(axisIndex);
}

// The plus-direction set in the profile editor, per 16 controller counts;
// its start speed is not edited and goes back as stored.
void ZqAxisWidget::onEditParSMPlus()
{
    if (refusedWithoutAxis())
        return;
    // Kept for the start speed: the editor shows 0 in a locked field, and stored.Vst goes back in
    // its place.
    const ZqMParAxis stored = axis->getStepMotorMParPlus();
    dataPad profile;
    profile.Vst = 0;
    profile.Vma = double(stored.Vma * shownPerCount);
    profile.Aac = double(stored.Aac * shownPerCount);
    profile.Ade = double(stored.Ade * shownPerCount);
    profile.name = QStringLiteral("stepMototPlus");
    ZqPamWidget editor(profile, 10000000, this);
    editor.setEnabledEditName(false);
    editor.setEnabledEditVst(false);
    editor.setUnit(QStringLiteral("1"));
    editor.setFminutes(false);
    editor.show();
    // Cancel leaves the loop without a write. A refused write warns and runs the same editor
    // again, so the entered values are still there.
    while (editor.exec() == QDialog::Accepted) {
        const dataPad edited = editor.getPad();
        if (refusedWithoutAxis())
            return;
        // The order is acceleration, deceleration, start speed, top speed. An edited top speed of
        // 100 is written as 1600 counts.
        if (axis->setMPar(float(edited.Aac) * countsPerShown, float(edited.Ade) * countsPerShown, stored.Vst,
                          float(edited.Vma) * countsPerShown, ZqAxis::MPAR_stepMotorPlus))
            return;
        ZqRefusedWrites::warn(&editor, title(), {tr("Step Motor Parametr")});
    }
}

void ZqAxisWidget::onEditPid()
{
    if (refusedWithoutAxis())
        return;
    ZqPidWidget editor(title(), axis->getPidData(), this);
    editor.setModal(true);
    editor.show();
    // A refused record leaves the editor open with the operator's values.
    while (editor.exec() == QDialog::Accepted) {
        // Asked again because exec() runs an event loop, in which the axis may have been destroyed
        // since the first test.
        if (refusedWithoutAxis())
            return;
        if (axis->setPidData(editor.getPidData()))
            return;
        ZqRefusedWrites::warn(&editor, title(), {tr("PID")});
    }
}

// Runs like onEditPid(), but the editor also needs the step size, unit and minutes flag, so these
// must be set on the page before it opens.
void ZqAxisWidget::onEditErrorPid()
{
    if (refusedWithoutAxis())
        return;
    ZqErrorPidWidget editor(title(), axis->getErrorPidData(), stepSize, this);
    editor.setUnit(unit);
    editor.setFminutes(fminutes);
    editor.setModal(true);
    editor.show();
    while (editor.exec() == QDialog::Accepted) {
        if (refusedWithoutAxis())
            return;
        if (axis->setErrorPidData(editor.getErrorPidData()))
            return;
        ZqRefusedWrites::warn(&editor, title(), {tr("Error pos")});
    }
}

// True means that the operator has been warned and the caller must return without touching the
// axis.
bool ZqAxisWidget::refusedWithoutAxis()
{
    if (axis)
        return false;
    ZqRefusedWrites::warn(this, title(), {ZqRefusedWrites::moduleGone()});
    return true;
}
