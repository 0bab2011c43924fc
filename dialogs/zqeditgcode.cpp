/*
 * Shows the interpreter's settings in the fields and writes them back on Save. The program start
 * line and the two numbers go straight into the interpreter's state, while the start-up line is
 * first executed by the interpreter and stored only if that succeeds. A refused start-up line does
 * not hold back the other settings.
 */
#include "zqeditgcode.h"

#include "zqgmachine.h"

#include <QMessageBox>

ZqEditGCode::ZqEditGCode(ZqGMachine *machine, QWidget *parent) : QDialog(parent), machine(machine)
{
    ui.setupUi(this);
    const ZqGCodeState &s = machine->getGCode()->state();
    ui.strRunProgram->setText(s.strRunProgram);
    initShown = s.strInit;
    ui.strInit->setText(initShown);
    offsetDrill.show(ui.sbOffsetDrill, s.ofstBackLongDrill);
    maxErrorIJK.show(ui.sbMaxErrorIJK, s.maxErrorIJK);
}

void ZqEditGCode::saveDataGCode()
{
    ZqGCodeState &s = machine->getGCode()->state();
    s.strRunProgram = ui.strRunProgram->text();
    saveInit();
    s.ofstBackLongDrill = offsetDrill.value();
    s.maxErrorIJK = maxErrorIJK.value();
}

// Applied to the machine's own interpreter, which a running program reads
// lines with: only an idle machine takes it, and only a line it can read.
void ZqEditGCode::saveInit()
{
    const QString line = ui.strInit->text();
    // An unedited line is not executed again. After a refusal initShown keeps the old line, so the
    // next Save tries the edited text once more.
    if (line == initShown)
        return;
    if (machine->isBusy() || machine->isActiv() || machine->isReadyRunList()) {
        QMessageBox::warning(this, tr("Veskar G string init"),
                             tr("The machine is working: the line \"%1\" was not applied and the line \"%2\" kept.")
                                 .arg(line, initShown));
        return;
    }
    const QString error = machine->getGCode()->loadStr(line);
    if (!error.isEmpty()) {
        QMessageBox::warning(this, tr("Veskar G string init"),
                             tr("Error in \"%1\": %2\nThe line \"%3\" kept.").arg(line, error, initShown));
        return;
    }
    // Stored only after loadStr() returned no error, and initShown follows so that the next Save
    // skips this line.
    machine->getGCode()->state().strInit = line;
    initShown = line;
}

void ZqEditGCode::accept()
{
    saveDataGCode();
}
