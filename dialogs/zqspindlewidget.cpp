/*
 * Fills the page from a spindle and writes it back in accept(). The constructor binds the output
 * and input rows to modules of the spindle's device, then loads the ramp rates and the speed
 * table. On accept, refusal() is asked first, and a reason there stops everything before the first
 * write. After that each setting is written on its own, and those the spindle turns down are
 * collected into one warning, so one refusal does not hold back the rest.
 */
#include "zqspindlewidget.h"

#include "zqdevice.h"
#include "zqlogdialogs.h"
#include "zqmodule.h"
#include "zqnumbertext.h"
#include "zqrefusedwrites.h"
#include "zqspindle.h"

#include <QButtonGroup>

namespace {

// Goes from the spindle through its own module up to the device, and from there to the module of
// the wanted kind. The result is null when the spindle has no module or the module no device.
ZqModule *moduleOf(const ZqSpindle *spindle, ZqModule::typeModule kind)
{
    const ZqDevice *device = spindle->getModule() ? spindle->getModule()->getDevice() : nullptr;
    return device ? device->getModule(kind) : nullptr;
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *cell = table->item(row, column);
    return cell ? cell->text() : QString();
}

// Decimal comma or point; a text that is no number reads 0.
double number(const QString &text)
{
    // A comma is a decimal sign here, not a thousands separator: 1,500 reads as 1.5.
    return QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble();
}

} // namespace

ZqSpindleWidget::ZqSpindleWidget(ZqSpindle *edited, QWidget *parent)
    : QDialog(parent)
    , spindle(edited)
{
    ui.setupUi(this);
    bindOutputKinds();
    acc.show(ui.sbAccSOut, double(spindle->getAcc()));
    // The spindle keeps the deceleration as a number of 0 or less.
    dec.show(ui.sbDecSOut, double(spindle->getDec()), -1);
    ui.cbFastChangeSOut->setChecked(spindle->isFastSOut());
    bindSwitches();
    initTableCalcSout();
    // Must follow initTableCalcSout(), which creates the two columns that the headings are set on,
    // and bindOutputKinds(), which checks the row that decides them.
    updateTypeOutS(0);
    ui.gbOutputDir->setToolTip(tr("<b>Outputs direction</font></b><ol><li>Forward - set 1 when dir forward</li>"
                                  "<li>Revers  - set 1 when dir revers</li></ol>"));
    ui.gbOutputState->setToolTip(tr("<b>Outputs state</font></b><ol><li>Run    - set 1 when spindle is moving</li>"
                                    "<li>Enable - set 1 when enable spindle</li></ol>"));
    ui.gbSOut->setToolTip(tr("<b>Output control</font></b><ol><li>Discrete - on/off spindle</li><li>PWM - use pwm "
                             "out</li><li>Analog - use analog output</li><li>Axis - use axis at spindle</li><li>Fast "
                             "changed - no slow change output</li></ol>"));
    ui.gbAccelDecel->setToolTip(tr("<b>Data for calc time set rpm</font></b><ol><li>Accel - rate of change during "
                                   "acceleration</li><li>Decel - rate of change during deceleration</li></ol>"));
}

void ZqSpindleWidget::bindOutputKinds()
{
    ui.editOutSOUT->setModule(moduleOf(spindle, ZqModule::typeMIOPut), false);
    ui.editOutSPWM->setModule(moduleOf(spindle, ZqModule::typeMPWM), false);
    ui.editOutSAOUT->setModule(moduleOf(spindle, ZqModule::typeMAIOPut), false);
    ui.editOutSAxis->setModule(moduleOf(spindle, ZqModule::typeMAxis), true);

    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    // Only rows that report themselves enabled join the group, so the exclusive choice is among
    // those.
    for (ZqEditIOWidget *row : {ui.editOutSPWM, ui.editOutSAOUT, ui.editOutSOUT, ui.editOutSAxis})
        if (row->isEnable())
            group->addButton(row->getButton());
    // idClicked comes from the operator's clicks and not from setChecked(), which is why the
    // constructor calls updateTypeOutS() itself.
    connect(group, &QButtonGroup::idClicked, this, &ZqSpindleWidget::updateTypeOutS);

    const std::pair<ZqEditIOWidget *, const char *> labels[] = {
        {ui.editOutSAxis, "Axis"}, {ui.editOutSPWM, "PWM"}, {ui.editOutSAOUT, "Analog"}, {ui.editOutSOUT, "Discrete"}};
    for (const auto &[row, label] : labels) {
        row->setCheckable(true);
        row->setLabel(QLatin1String(label));
    }

    ZqEditIOWidget *current = nullptr;
    switch (spindle->getTypeElementSOut()) {
    case ZqElement::typeEOutput: current = ui.editOutSOUT; break;
    case ZqElement::typeEOutPWM: current = ui.editOutSPWM; break;
    case ZqElement::typeEAxis: current = ui.editOutSAxis; break;
    case ZqElement::typeEAOutput: current = ui.editOutSAOUT; break;
    default: break;
    }
    if (current) {
        current->setChecked(true);
        current->setValue(spindle->getIndexElementSOut());
    } else {
        // With no known output element the group box is switched off and PWM is preselected for
        // when the operator switches it on. Left off, accept() resets the spindle's element.
        ui.gbSOut->setChecked(false);
        ui.editOutSPWM->setChecked(true);
    }
}

void ZqSpindleWidget::bindSwitches()
{
    ZqModule *io = moduleOf(spindle, ZqModule::typeMIOPut);
    const std::tuple<ZqEditIOWidget *, ZqSpindle::typeOutputSpindle, const char *> outputs[] = {
        {ui.editOutENB, ZqSpindle::outSpindle_ENB, "Enable"},
        {ui.editOutRUN, ZqSpindle::outSpindle_RUN, "Run"},
        {ui.editOutFW, ZqSpindle::outSpindle_FW, "Forward"},
        {ui.editOutRE, ZqSpindle::outSpindle_RE, "Reverse"}};
    for (const auto &[row, role, label] : outputs) {
        row->setModule(io, false);
        // Index 0 stands for an output that is not assigned: the row is then unchecked, and
        // accept() writes 0 for an unchecked row.
        const int index = spindle->getOutput(role) ? spindle->getOutput(role)->getIndex() : 0;
        row->setValue(index);
        row->setCheckable(true);
        row->setChecked(index != 0);
        row->setLabel(QLatin1String(label));
    }
    ui.editInReady->setModule(io, true);
    const ZqIOPut *ready = spindle->getInput(ZqSpindle::inSpindle_Ready);
    // For the ready input the unassigned index is 1, not 0 as for the outputs. The fallback here,
    // the check below and the value accept() writes for an unchecked row have to agree.
    const int index = ready ? ready->getIndex() : 1;
    ui.editInReady->setValue(index);
    ui.editInReady->setCheckable(true);
    ui.editInReady->setChecked(index != 1);
    ui.editInReady->setLabel(QStringLiteral("inReady"));
}

void ZqSpindleWidget::updateTypeOutS(int)
{
    ui.cbFastChangeSOut->setVisible(ui.editOutSPWM->isChecked() || ui.editOutSAOUT->isChecked());
    // The comma separates the two column headings, so a translation must keep exactly one.
    const QString headers = ui.editOutSAxis->isChecked() ? tr("S,Hz") : tr("S,outValue");
    ui.twCalcSout->setHorizontalHeaderLabels(headers.split(QLatin1Char(',')));
}

QString ZqSpindleWidget::cellTextOf(float value)
{
    // Six significant digits: 0.1234567 shows as 0.123457. getSpindleDataList() compares cells
    // with this same text to find untouched ones, so both uses must keep one format.
    return QString::number(double(value), 'g', 6);
}

void ZqSpindleWidget::initTableCalcSout()
{
    QTableWidget *table = ui.twCalcSout;
    table->setColumnCount(2);
    table->setRowCount(tableRows);
    const QList<ZqSpindleData> rows = spindle->getDataList();
    // With 13 stored rows, 10 are shown and 3 go to hiddenRows, which getSpindleDataList() appends
    // again; without that, saving would drop them.
    shownRows = rows.mid(0, tableRows);
    for (int i = 0; i < shownRows.size(); ++i) {
        table->setItem(i, 0, new QTableWidgetItem(cellTextOf(shownRows.at(i).inValue)));
        table->setItem(i, 1, new QTableWidgetItem(cellTextOf(shownRows.at(i).outValue)));
    }
    hiddenRows = rows.mid(tableRows);
}

QList<ZqSpindleData> ZqSpindleWidget::getSpindleDataList() const
{
    QList<ZqSpindleData> rows;
    const QTableWidget *table = ui.twCalcSout;
    for (int i = 0; i < table->rowCount(); ++i) {
        const QString in = cellText(table, i, 0);
        const QString out = cellText(table, i, 1);
        // A row counts only when both cells are filled, so clearing one cell removes the row.
        // tableError() skips rows by the same test and must stay in step with it.
        if (in.isEmpty() || out.isEmpty())
            continue;
        const ZqSpindleData shown = shownRows.value(i);
        // The size test matters because value(i) yields a default row past the end, and its text
        // must not pass for a stored value. For a stored 0.1234567, a cell still reading 0.123457
        // returns the stored number, while a typed 0.2 is parsed.
        const bool keepIn = i < shownRows.size() && in == cellTextOf(shown.inValue);
        const bool keepOut = i < shownRows.size() && out == cellTextOf(shown.outValue);
        const ZqSpindleData row{keepIn ? shown.inValue : float(number(in)),
                                keepOut ? shown.outValue : float(number(out))};
        qCDebug(lcDialogs) << "spindleData" << row.inValue << row.outValue;
        rows << row;
    }
    // The hidden rows always follow the shown ones, whatever speeds were typed; nothing is sorted
    // here.
    return rows + hiddenRows;
}

QString ZqSpindleWidget::tableError() const
{
    const QTableWidget *table = ui.twCalcSout;
    for (int i = 0; i < table->rowCount(); ++i) {
        const QString in = cellText(table, i, 0);
        const QString out = cellText(table, i, 1);
        if (in.isEmpty() || out.isEmpty())
            continue;
        for (const QString &text : {in, out}) {
            const QString problem = ZqNumberText::problem(text);
            // Stops at the first bad cell, going row by row with the speed before the output
            // value; rows are counted from 1 for the operator.
            if (!problem.isEmpty())
                return tr("Row %1 of the table: %2").arg(i + 1).arg(problem);
        }
    }
    return QString();
}

ZqEditIOWidget *ZqSpindleWidget::outputRow() const
{
    for (ZqEditIOWidget *row : {ui.editOutSPWM, ui.editOutSAOUT, ui.editOutSOUT, ui.editOutSAxis})
        if (row->isChecked())
            return row;
    // Null when no row is checked; accept() then leaves the spindle's output element as it is.
    return nullptr;
}

// Whatever is not one of the first three rows counts as the axis, so the caller must pass a row
// obtained from outputRow() and never null.
static ZqElement::typeElement kindOf(const Ui::ZqSpindleWidget &ui, const ZqEditIOWidget *row)
{
    if (row == ui.editOutSPWM)
        return ZqElement::typeEOutPWM;
    if (row == ui.editOutSAOUT)
        return ZqElement::typeEAOutput;
    if (row == ui.editOutSOUT)
        return ZqElement::typeEOutput;
    return ZqElement::typeEAxis;
}

QString ZqSpindleWidget::refusal() const
{
    // The pointer turns null when the spindle object is destroyed, and the table is then not
    // examined at all.
    return spindle ? tableError() : ZqRefusedWrites::moduleGone();
}

// A table cell that is no number refuses the whole page: nothing is written.
void ZqSpindleWidget::accept()
{
    // Must precede every use of the spindle below, as it also covers a spindle that has gone. The
    // function does not call QDialog::accept(), so it does not close the page itself.
    const QString error = refusal();
    if (!error.isEmpty()) {
        ZqRefusedWrites::warn(this, tr("Spindle"), {error});
        return;
    }
    QStringList refused;
    // Notes a refused setting by name and carries on, so later settings are still written.
    const auto check = [&refused](bool ok, const QString &what) {
        if (!ok)
            refused << what;
    };
    spindle->setDataList(getSpindleDataList());
    check(spindle->setAcc(float(acc.value())), tr("accel"));
    // The field was shown with a factor of -1, and value() undoes it: 50 in the box is written as
    // -50.
    check(spindle->setDec(float(dec.value())), tr("decel"));
    if (ui.gbSOut->isChecked()) {
        if (const ZqEditIOWidget *row = outputRow())
            check(spindle->setElementSOut(kindOf(ui, row), quint8(row->value())), tr("Output control"));
    } else {
        check(spindle->resetElementSpindle(), tr("Output control"));
    }
    check(spindle->setFastSOut(ui.cbFastChangeSOut->isChecked()), tr("fast change"));
    // Gives the row's index when checked, else the unassigned index of its kind: 0 for the four
    // outputs and 1 for the ready input, matching bindSwitches().
    const auto index = [](const ZqEditIOWidget *row, int unchecked) {
        return row->isChecked() ? row->value() : unchecked;
    };
    check(spindle->setOutENB(index(ui.editOutENB, 0)), tr("Enable"));
    check(spindle->setOutRUN(index(ui.editOutRUN, 0)), tr("Run"));
    check(spindle->setOutFW(index(ui.editOutFW, 0)), tr("Forward"));
    check(spindle->setOutRE(index(ui.editOutRE, 0)), tr("Reverse"));
    check(spindle->setInReady(index(ui.editInReady, 1)), tr("inReady"));
    ZqRefusedWrites::warn(this, tr("Spindle"), refused);
}
