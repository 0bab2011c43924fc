#pragma once

// The drive settings dialog over a machine on its own simulator: X on
// controller axis 0, the gantry Y on axes 1 (main) and 3, Z on axis 2.

#include "machinefixture.h"
#include "whenopen.h"
#include "zqaxiswidget.h"
#include "zqdrivewidget.h"
#include "zqmoduleaxis.h"

#include <QMessageBox>

#include <functional>
#include <memory>

class DriveDialogFixture : public MachineFixture
{
public:
    DriveDialogFixture() { drives = {{"X", "0"}, {"Y", "1,3"}, {"Z", "2"}}; }

    ZqDrive *drive(const QString &name) const { return machine->getDrive(name); }
    ZqAxis *axis(int n) const { return module<ZqModuleAxis>(ZqModule::typeMAxis)->getAxis(n); }

    // The home, plus-limit and minus-limit inputs of an axis with their stop
    // actions (0 none); no alarm input.
    void setInputs(int n, int org, int orgAction, int pel, int pelAction, int mel, int melAction)
    {
        ZqAxis *a = axis(n);
        a->setInALM(0);
        a->setInORG(org);
        a->setInPEL(pel);
        a->setInMEL(mel);
        a->setActIn(ZqAxis::AXIS_inORG, ZqIOPut::typeActionInput(orgAction));
        a->setActIn(ZqAxis::AXIS_inPEL, ZqIOPut::typeActionInput(pelAction));
        a->setActIn(ZqAxis::AXIS_inMEL, ZqIOPut::typeActionInput(melAction));
    }
};

// Runs `press` and returns the text of the message box it raised (closed
// with OK), empty when none.
inline QString boxText(const std::function<void()> &press)
{
    QObject scope;
    auto text = std::make_shared<QString>();
    whenOpen<QMessageBox>(&scope, [text](QMessageBox *box) {
        *text = box->text();
        box->accept();
    });
    press();
    return *text;
}

// Save All, as the operator presses it; the text of the box it raised.
inline QString saveAll(ZqDriveWidget &dialog)
{
    dialog.show();
    return boxText([&dialog] { dialog.ui.buttonBox->button(QDialogButtonBox::SaveAll)->click(); });
}

inline QStringList tabTitles(const ZqDriveWidget &dialog)
{
    QStringList titles;
    for (int i = 0; i < dialog.ui.tabWidget->count(); ++i)
        titles << dialog.ui.tabWidget->tabText(i);
    return titles;
}
