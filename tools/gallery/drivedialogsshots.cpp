// Shots of the drive settings dialog's tabs over the gallery's machine, and
// of the motion-profile editor with its profile drawing.

#include "zqgallery.h"

#include "zqaxiswidget.h"
#include "zqdrivewidget.h"
#include "zqpamlistwidget.h"
#include "zqpamwidget.h"

namespace {

// X with a home search to a back position, per minute as the main window
// opens it, on the tab asked for.
QWidget *driveDialog(ZqGalleryFixture &f, int tab)
{
    // Everything below is written to the shared machine's X drive. Each tab's shot sets the same
    // values again, so the three pictures show one drive whichever is built first.
    ZqDrive *x = f.machine().machine->getDrive(QStringLiteral("X"));
    ZqAxis *axis = x->mainAxis();
    axis->setInORG(2);
    axis->setInPEL(4);
    axis->setInMEL(5);
    axis->setActIn(ZqAxis::AXIS_inORG, ZqIOPut::actInSdStop);
    axis->setActIn(ZqAxis::AXIS_inPEL, ZqIOPut::actInEmgStop);
    axis->setActIn(ZqAxis::AXIS_inMEL, ZqIOPut::actInEmgStop);
    // Profiles are separated by semicolons; each has a name and four numbers, the last of them
    // negative.
    x->getPad()->fromString(QStringLiteral("main,0,2000,100,-2000;manual,0,800,25,-800;fast,5,4000,200,-4000"));
    x->setFindFeeds(20, 2, 10);
    x->setFindDistances(2, 1);
    x->setHomePosition(5);
    x->setLogicFindPos(ZqDrive::onlyMORGHome);
    auto *dialog = new ZqDriveWidget(x, nullptr);
    dialog->setFminutes(true);
    // Picks the page by position, so the numbers in the shot list follow the order of the dialog's
    // tabs.
    dialog->ui.tabWidget->setCurrentIndex(tab);
    return dialog;
}

QWidget *profileEditor(bool minutes, bool time, QWidget *(*focus)(ZqPamWidget *))
{
    dataPad pad;
    pad.name = QStringLiteral("main");
    // The rise from 10 to 100 at 300 takes 90 / 300 = 0.3 and the fall at -150 takes 90 / 150 =
    // 0.6, so the two ramps differ both as rates and as times.
    pad.Vst = 10;
    pad.Vma = 100;
    pad.Aac = 300;
    pad.Ade = -150;
    auto *editor = new ZqPamWidget(pad, 10000);
    editor->setUnit(QStringLiteral("mm"));
    editor->setFminutes(minutes);
    editor->setAtime(time);
    editor->resize(484, 220);
    // A widget gets the keyboard focus only in a window that is shown and active, so both steps
    // come before setFocus. Shots without a focused field pass null and leave showing to the
    // caller.
    if (focus) {
        editor->show();
        editor->activateWindow();
        focus(editor)->setFocus();
    }
    return editor;
}

} // namespace

QList<ZqGalleryShot> driveDialogsShots()
{
    return {
        {QStringLiteral("zqdrivewidget-main"), [](ZqGalleryFixture &f) { return driveDialog(f, 0); }},
        {QStringLiteral("zqdrivewidget-axis"), [](ZqGalleryFixture &f) { return driveDialog(f, 1); }},
        {QStringLiteral("zqdrivewidget-profiles"), [](ZqGalleryFixture &f) { return driveDialog(f, 2); }},
        {QStringLiteral("zqpamwidget-rates"), [](ZqGalleryFixture &) { return profileEditor(false, false, nullptr); }},
        {QStringLiteral("zqpamwidget-times-max-focused"),
         [](ZqGalleryFixture &) {
             // The return type is spelled out because the lambda must convert to a plain function
             // pointer returning QWidget *, while the member has a more derived type. For the same
             // reason it cannot capture anything.
             return profileEditor(true, true, [](ZqPamWidget *e) -> QWidget * { return e->ui.sbVma; });
         }},
        {QStringLiteral("zqpamwidget-name-focused"),
         [](ZqGalleryFixture &) {
             return profileEditor(false, false, [](ZqPamWidget *e) -> QWidget * { return e->ui.cbEditName; });
         }},
    };
}
