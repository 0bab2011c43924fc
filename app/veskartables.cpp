// The tool and coordinate-system tabs of the window.

#include "veskar.h"

#include "zqdatascwidget.h"
#include "zqdatatoolswidget.h"
#include "zqgmachine.h"
#include "zqgprogram.h"
#include "zqgsctablemodel.h"
#include "zqgtoolstablemodel.h"
#include "zqlogapp.h"
#include "zqtbartool.h"

#include <QTabWidget>

namespace {
// Rich text that both tabs append to the support text of their own data, so an edit here shows in
// the help of each.
const char *otherColumnsHelp =
    "<b>Other:</font></b><ol><li> all (all hide data)</li><li> GCode (name in G Code) </li></ol>";
}

// The columns start as the table's default; the settings read later
// restore the operator's choice.
void Veskar::createTabTools()
{
    qCDebug(lcApp) << "createTabTools";
    toolsTab = new ZqDataToolsWidget(machine, this);
    toolsTab->setSupportStr(ZqGCode::getSupportToolData() + QLatin1String(otherColumnsHelp)
                            + ZqGMachine::getSupportToolData());
    // The model is handed toolsTab as its parent, to live as long as the tab that shows it.
    auto *model = new ZqGToolsTableModel(machine->getGCode(), toolsTab);
    // The program's tool list goes straight to the model; the tab takes no part in it.
    connect(program, &ZqGProgram::changedToolList, model, &ZqGToolsTableModel::setSelectList);
    toolsTab->setModel(model);
    toolsTab->setHeadersTable(QString());
    toolsTab->addToolBar(tBarTools);
    // addTab makes the tab widget's page stack the parent, so `this` is only the first owner.
    tabs->addTab(toolsTab, QStringLiteral("Tools"));
}

void Veskar::createTabSC()
{
    qCDebug(lcApp) << "createTabSC";
    scTab = new ZqDataSCWidget(machine, this);
    scTab->setSupportStr(ZqGCode::getSupportSCData() + QLatin1String(otherColumnsHelp));
    // Built in the same order as the tools tab: model, signal, headers, tool bar, then the page
    // itself. The tool bars are not created here, so they must exist before.
    auto *model = new ZqGSCTableModel(machine->getGCode(), scTab);
    connect(program, &ZqGProgram::changedSCList, model, &ZqGSCTableModel::setSelectList);
    scTab->setModel(model);
    scTab->setHeadersTable(QString());
    scTab->addToolBar(tBarSC);
    tabs->addTab(scTab, QStringLiteral("SC"));
}
