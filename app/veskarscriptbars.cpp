// The script tool bars, the script consoles and the script editors of the window.

#include "veskar.h"

#include "zqconsolescript.h"
#include "zqeditscript.h"
#include "zqevscripttimer.h"
#include "zqgmachine.h"
#include "zqlogapp.h"
#include "zqtbartool.h"
#include "zqtbuttonscript.h"

#include <QDockWidget>
#include <QMenu>

// Registered for good with the snippet that clears the script-made
// elements before every run; their scripts run on the machine script.
void Veskar::initScriptBar(ZqTBarScript *bar, const QString &scriptName, const QString &name, bool manualOnly)
{
    mScript->addObject(bar, scriptName, scriptName + QStringLiteral(".removeElements()"));
    connect(bar, &ZqTBarScript::runScript, this, [this](const QString &text) { mScript->runScript(text, true); });
    bar->setIconSize(QSize(48, 48));
    bar->setObjectName(name);
    if (manualOnly) {
        bar->setEnabled(machine->isPossiblyManual());
        // Read again where the report lands: reports come queued from several
        // threads, and one computed before a later change may arrive after it.
        connect(machine, &ZqGMachine::changedPossibleManual, bar,
                [this, bar] { bar->setEnabled(machine->isPossiblyManual()); });
    }
}

// M3 to M9 on F3 to F9 (M6, the tool change, is not offered as a button)
// and ten hidden user functions that scripts may fill and show.
void Veskar::createTBar1()
{
    auto *tBar1 = new ZqTBarScript(tr("toolbar 1"), mScript.get(), this);
    initScriptBar(tBar1, QStringLiteral("TOOLBAR1"), QStringLiteral("tb1"), true);
    for (int n = 3; n <= 9; ++n) {
        const QString name = QStringLiteral("buttonM%1").arg(n);
        tBar1->addLockButton(name, QStringLiteral("M%1").arg(n), QStringLiteral("MACHINE.runMCode(%1)").arg(n));
        ZqTButtonScript *button = tBar1->getButton(name);
        button->setIcon(QStringLiteral(":/data/icons/M%1.png").arg(n));
        button->setShortcut(QStringLiteral("F%1").arg(n));
    }
    tBar1->getButton(QStringLiteral("buttonM6"))->setShow(false);
    for (int i = 1; i <= 10; ++i) {
        const QString name = QStringLiteral("buttonUserFunc%1").arg(i);
        tBar1->addLockButton(name, QStringLiteral("userFunc%1").arg(i), QString());
        tBar1->getButton(name)->setShow(false);
    }
    addToolBar(Qt::TopToolBarArea, tBar1);
    toolbarsMenu->addAction(tBar1->toggleViewAction());
}

void Veskar::createTBar2()
{
    auto *tBar2 = new ZqTBarScript(tr("toolbar 2"), mScript.get(), this);
    initScriptBar(tBar2, QStringLiteral("TOOLBAR2"), QStringLiteral("tb2"), false);
    addToolBar(Qt::TopToolBarArea, tBar2);
    toolbarsMenu->addAction(tBar2->toggleViewAction());
}

// The bars under the tool and coordinate-system tables: the table tabs
// take them (ZqDataWidget::addToolBar binds and places a bar).
void Veskar::createTableBars()
{
    tBarTools = new ZqTBarTool(QString(), mScript.get(), this);
    initScriptBar(tBarTools, QStringLiteral("TOOLBARTOOLS"), QStringLiteral("tbtool"), true);
    tBarSC = new ZqTBarData(QString(), mScript.get(), this);
    initScriptBar(tBarSC, QStringLiteral("TOOLBARSC"), QStringLiteral("tbsc"), true);
}

// Starts closed; its menu entry shows it. The logic script's lines arrive
// queued from its thread.
void Veskar::createDockConsole(ZqEVScript *script, const QString &title, const QString &name)
{
    qCDebug(lcApp) << "createDockConsole" << name;
    auto *console = new ZqConsoleScript(this);
    connect(script, &ZqEVScript::sendConsole, console, &ZqConsoleScript::addText);
    connect(script, &ZqEVScript::sendClearConsole, console, &ZqConsoleScript::clear);
    addDock(console, title, name, Qt::LeftDockWidgetArea)->hide();
}

void Veskar::onEditCodeMScript()
{
    editScript(mScript.get(), QStringLiteral("MScript:"));
}

void Veskar::onEditCodeLScript()
{
    editScript(lScript.get(), QStringLiteral("LScript:"));
}

// Whatever the editor's answer, the engine takes its base file up again:
// never under a running machine, whose M-codes and callbacks it would clear.
// The file is only read, never written back (one that did not read would be
// emptied), and a text saved anyway that cannot run is not loaded: switching
// on says where it fails. A load still running (the start-up's, an
// include) ends first: the engine refuses a reload while busy.
void Veskar::editScript(ZqEVScript *script, const QString &name)
{
    if (refusedWhileOn(name.chopped(1)))
        return;
    {
        ZqEditScript editor(script, this);
        editor.ui.label->setText(tr("Edit") + name);
        editor.exec();
    }
    waitIdle([script] { return script->isBusy(); }, idleWaitMs);
    const QString code = script->getBaseCode();
    script->loadBaseCode(code, !ZqEVScript::checkScript(code).isDamaged());
}
