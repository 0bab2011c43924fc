// Shots of the table tabs, the record-list editor and the settings dialogs,
// over the gallery's machine.

#include "zqgallery.h"

#include "zqdatascwidget.h"
#include "zqdatatableeditwidget.h"
#include "zqdatatablemodel.h"
#include "zqdatatoolswidget.h"
#include "zqeditgcode.h"
#include "zqeditheaderdialog.h"
#include "zqeditmillwidget.h"
#include "zqgdrive.h"
#include "zqgdrivewidget.h"
#include "zqgmodelwidget.h"
#include "zqgsctablemodel.h"
#include "zqgtoolstablemodel.h"

namespace {

// Six tools: tool 3 current, the program asks for T5, offsets of tool 2.
void fillTools(ZqGCode *g)
{
    ZqData tools;
    const double diameters[] = {2, 3, 6, 8, 10, 12};
    // The bound must match the number of diameters, which are read at t - 1. D is half the
    // diameter: tool 3 gets Diam 6, D 3 and H 40 + 3 * 5.25 = 55.75. Only tool 2 has an Xo offset
    // and only tool 4 another name.
    for (int t = 1; t <= 6; ++t)
        tools.setData(t, {{"GCode", QString("T%1").arg(t)}, {"Diam", diameters[t - 1]}, {"D", diameters[t - 1] / 2},
                          {"H", 40 + t * 5.25}, {"Xo", t == 2 ? 0.5 : 0}, {"Name", t == 4 ? "chamfer 90" : "end mill"}});
    g->setDataTools(tools);
    // The current tool, the offset tool and the requested tool are three different rows, 3, 2 and
    // 5, so each can be told apart in the table.
    g->setCurTool(3);
    g->setOffsetTool(2);
    g->loadStr(QStringLiteral("T5"));
}

void fillSystems(ZqGCode *g)
{
    ZqData systems;
    // The rows carry different keys: MAC occurs only in the first and Rot only in the second.
    systems.setData(1, {{"GCode", "G54"}, {"X", 125.5}, {"Y", 80.25}, {"Z", -42.1}, {"MAC", "vice"}});
    systems.setData(2, {{"GCode", "G55"}, {"X", 300}, {"Y", 80.25}, {"Z", -42.1}, {"Rot", 1.5}});
    // G54 is stored at 1 and G55 at 2, so G59 would be 6 and the first extended system comes at 7.
    // The numbers between are left without rows.
    systems.setData(7, {{"GCode", "G154 P1"}, {"X", 0}, {"Y", 0}, {"Z", 0}});
    g->setDataSC(systems);
    // Number 2 is G55, the row with a rotation.
    g->setSC(2);
}

QWidget *toolsTab(ZqGalleryFixture &f)
{
    ZqGMachine *machine = f.machine().machine.get();
    fillTools(machine->getGCode());
    auto *tab = new ZqDataToolsWidget(machine);
    // The tab is the model's parent, so deleting the tab frees the model. The tool data itself
    // belongs to the machine's G-code state and outlives both.
    tab->setModel(new ZqGToolsTableModel(machine->getGCode(), tab));
    tab->setHeadersTable(QStringLiteral("index,GCode,Diam,D,H,Xo,all"));
    tab->resize(760, 300);
    return tab;
}

QWidget *scTab(ZqGalleryFixture &f)
{
    ZqGMachine *machine = f.machine().machine.get();
    fillSystems(machine->getGCode());
    auto *tab = new ZqDataSCWidget(machine);
    tab->setModel(new ZqGSCTableModel(machine->getGCode(), tab));
    tab->setHeadersTable(QString());
    tab->resize(620, 220);
    return tab;
}

QWidget *headerChooser(ZqGalleryFixture &f)
{
    // The tools tab is built just for its filled model. toolsTab returns a plain QWidget, so the
    // cast relies on it making a ZqDataToolsWidget.
    auto *tab = static_cast<ZqDataWidget *>(toolsTab(f));
    auto *chooser = new ZqEditHeaderDialog(tab->getModel());
    // The chooser works on the tab's model, so the tab must live as long as the chooser; as its
    // child it is freed with it. A child would be shown along with its parent, and the explicit
    // hide keeps it out of the picture.
    tab->setParent(chooser);
    tab->hide();
    chooser->setInfo(ZqGCode::getSupportToolData());
    return chooser;
}

QWidget *pairEditor()
{
    ZqDataList pairs;
    // G-code number 1 occurs under both types, so a row is told apart by its type and number
    // together.
    pairs.rows << QVariantMap{{"type", "dout"}, {"gcode", 1}, {"device", 5}}
               << QVariantMap{{"type", "dout"}, {"gcode", 2}, {"device", 6}}
               << QVariantMap{{"type", "aout"}, {"gcode", 1}, {"device", 0}};
    auto *editor = new ZqDataTableEditWidget(pairs);
    editor->setWindowTitle(QStringLiteral("Edit pair GCode <<=>> Device"));
    editor->model->setHeaders(QStringLiteral("type,gcode,device"));
    editor->model->setDefDecimals(0);
    // These two columns hold numbers and type holds text; with zero decimals a device reads as 5.
    editor->model->numKeys << QStringLiteral("gcode") << QStringLiteral("device");
    // Column 0 is type because it comes first in the header list above. Reordering the headers
    // means changing this index too.
    editor->setCBDelegateColumns(0, QStringLiteral("dout,aout"));
    return editor;
}

// With the G-code page the window adds; on the tab `tab`.
QWidget *millDialog(ZqGalleryFixture &f, int tab)
{
    ZqGMachine *machine = f.machine().machine.get();
    auto *dialog = new ZqEditMillWidget(machine);
    auto *page = new ZqEditGCode(machine, dialog);
    // The page is added before the tab is chosen, since QTabWidget ignores an index it does not
    // have yet. The page goes to the end, and the shot of the G-code tab asks for it as index 2.
    dialog->ui.tabWidget->addTab(page, QStringLiteral("GCode"));
    // The page is entered in the dialog's own list as well as in the tab widget; addTab knows
    // nothing of that list.
    dialog->tabDialogs << page;
    dialog->ui.tabWidget->setCurrentIndex(tab);
    dialog->setModal(false);
    return dialog;
}

// The model is built here from nothing, so the machine's own model is not touched.
QWidget *modelDialog(ZqGalleryFixture &f)
{
    auto *model = new ZqGModel;
    ZqGModelData data;
    data.strAxis = QStringLiteral("X,Y,Z,A");
    data.axis[ZqGModelData::axisX].direction = ZqFrame(1, 0, 0);
    data.axis[ZqGModelData::axisY].direction = ZqFrame(0, 1, 0);
    data.axis[ZqGModelData::axisZ].direction = ZqFrame(0, 0, 1);
    data.axis[ZqGModelData::axisA].offset = ZqFrame(0, 0, 50.25);
    // X, Y and Z move along unit vectors. A has zero in the first three components and 1 in the
    // sixth, and its offset of 50.25 is kept apart from the direction.
    data.axis[ZqGModelData::axisA].direction = ZqFrame(0, 0, 0, 0, 0, 1);
    model->setData(data);
    auto *dialog = new ZqGModelWidget(model);
    // The model is created without a parent, so it is handed to the dialog here and freed with it.
    model->setParent(dialog);
    dialog->setModal(false);
    dialog->resize(560, 300);
    return dialog;
}

QWidget *driveDialog(ZqGalleryFixture &f)
{
    // The page gets the machine's own Z drive, so a setting changed through it would reach later
    // shots too.
    auto *page = new ZqGDriveWidget(f.machine().machine->getDrive(QStringLiteral("Z"), false));
    page->setUnit(QStringLiteral("mm"));
    return page;
}

} // namespace

QList<ZqGalleryShot> dialogsShots()
{
    return {
        {QStringLiteral("zqdatatoolswidget"), toolsTab},
        {QStringLiteral("zqdatascwidget"), scTab},
        {QStringLiteral("zqeditheaderdialog"), headerChooser},
        {QStringLiteral("zqdatatableeditwidget"), [](ZqGalleryFixture &) { return pairEditor(); }},
        {QStringLiteral("zqeditmillwidget-main"), [](ZqGalleryFixture &f) { return millDialog(f, 0); }},
        {QStringLiteral("zqeditmillwidget-other"), [](ZqGalleryFixture &f) { return millDialog(f, 1); }},
        {QStringLiteral("zqeditmillwidget-gcode"), [](ZqGalleryFixture &f) { return millDialog(f, 2); }},
        {QStringLiteral("zqgmodelwidget"), modelDialog},
        {QStringLiteral("zqgdrivewidget"), driveDialog},
    };
}
