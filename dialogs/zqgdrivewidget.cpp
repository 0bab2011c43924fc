/*
 * Fills the page from a drive and writes it back in accept. fillGName notes the state of the
 * letter controls as first shown, and accept compares with that note before it touches the letter;
 * the backlash is written at every save.
 */
#include "zqgdrivewidget.h"

#include "zqgdrive.h"
#include "zqgmachine.h"

ZqGDriveWidget::ZqGDriveWidget(ZqGDrive *drive, QWidget *parent) : QDialog(parent), drive(drive)
{
    ui.setupUi(this);
    backlash.show(ui.sbBacklash, drive->getHalfBacklash(), 2);
    fillGName();
    setUnit(QStringLiteral("unit"));
}

// The letters no other G-drive of the machine answers to; the drive's own
// letter is listed whatever it is.
void ZqGDriveWidget::fillGName()
{
    QStringList names = QStringLiteral("X,Y,Z,A,B,C").split(QLatin1Char(','));
    if (const ZqGMachine *machine = drive->getGMachine())
        for (const ZqGDrive *other : machine->getGDrives())
            if (other != drive)
                names.removeOne(other->getGName());
    // Tested before the drive's current letter is appended: a drive whose own name is among the
    // free letters cannot have its letter edited.
    ui.gbGName->setEnabled(!names.contains(drive->getName()));
    const QString gname = drive->getGName();
    if (!gname.isEmpty() && !names.contains(gname))
        names << gname;
    ui.cbGName->addItems(names);
    ui.gbGName->setChecked(!gname.isEmpty());
    ui.cbGName->setCurrentText(gname);
    nameChecked = ui.gbGName->isChecked();
    nameShown = ui.cbGName->currentText();
}

void ZqGDriveWidget::accept()
{
    // The kept value is the half: 0.05 is shown as 0.1 and passed on as 2 × 0.05 = 0.1.
    drive->setBacklash(2 * backlash.value());
    const bool checked = ui.gbGName->isChecked();
    if (checked != nameChecked || ui.cbGName->currentText() != nameShown) {
        drive->setGName(checked ? ui.cbGName->currentText() : QString());
        // Noted anew, so a second save without another edit skips setGName.
        nameChecked = checked;
        nameShown = ui.cbGName->currentText();
    }
}

void ZqGDriveWidget::setUnit(const QString &text)
{
    unit = text;
    ui.sbBacklash->setSuffix(QLatin1Char(' ') + unit);
}
