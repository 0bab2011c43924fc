// The menu bar of the window and the Help entries that open documents.

#include "veskar.h"

#include "taviro.h"
#include "zqdrive.h"
#include "zqgmachine.h"
#include "zqgprogram.h"
#include "zqlog.h"
#include "zqlogapp.h"
#include "zqpaths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QUrl>

// No entry has a shortcut: the script tool bars own the function keys.
QAction *Veskar::addEntry(QMenu *menu, const QString &text, void (Veskar::*slot)())
{
    QAction *action = menu->addAction(text);
    action->setShortcut(QKeySequence());
    // The slot takes no arguments, so the checked flag that triggered carries is dropped. The
    // action is returned for callers that want to adjust the entry further.
    connect(action, &QAction::triggered, this, slot);
    return action;
}

// The order of the calls is the order of the menus in the bar. Plugins has no builder of its own:
// it is made here, between View and Edit, and loadPlugin fills it.
void Veskar::createMenuBar()
{
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menubar"));
    // This has to come before the builders below. They reach the bar through menuBar(), which
    // would create another one if none were set yet.
    setMenuBar(bar);
    createFileMenu();
    createViewMenu();
    pluginsMenu = bar->addMenu(tr("Plugins"));
    // Greyed while it is empty; loadPlugin enables it as soon as a plug-in has put an action in
    // it.
    pluginsMenu->setEnabled(false);
    createEditMenu();
    createOtherMenu();
    createHelpMenu();
}

void Veskar::createFileMenu()
{
    QMenu *menu = menuBar()->addMenu(tr("File"));
    // saveFile also has a form that takes a file name, used by onSaveAsProgram; qOverload<> picks
    // the one without arguments.
    menu->addAction(tr("Save program"), program, qOverload<>(&ZqGProgram::saveFile))->setShortcut(QKeySequence());
    addEntry(menu, tr("Save program as"), &Veskar::onSaveAsProgram);
    menu->addSeparator();
    addEntry(menu, tr("Load program"), &Veskar::onLoadProgram);
    menu->addSeparator();
    addEntry(menu, tr("Save coordinates"), &Veskar::onSaveSC);
    addEntry(menu, tr("Load coordinates"), &Veskar::onLoadSC);
    menu->addSeparator();
    addEntry(menu, tr("Save Tools"), &Veskar::onSaveTools);
    addEntry(menu, tr("Load Tools"), &Veskar::onLoadTools);
    menu->addSeparator();
    menu->addAction(tr("Close"), this, &QWidget::close)->setShortcut(QKeySequence());
}

void Veskar::createViewMenu()
{
    QMenu *menu = menuBar()->addMenu(tr("View"));
    menu->addSeparator();
    // Both submenus must exist before this runs. They are shared with addDock, loadPlugin and the
    // tool bar builders, so a dock or bar added later still shows up here.
    menu->addMenu(toolbarsMenu);
    menu->addMenu(dockMenu);
    menu->addSeparator();
    QMenu *colours = menu->addMenu(tr("Colors"));
    addEntry(colours, tr("Clear"), &Veskar::onSetClearColor);
    addEntry(colours, tr("Hide"), &Veskar::onSetHideColor);
    addEntry(colours, tr("Sent"), &Veskar::onSetSentColor);
    addEntry(colours, tr("Track"), &Veskar::onSetTrackColor);
    menu->addSeparator();
    addEntry(menu, tr("Hide opacity"), &Veskar::onSetHideOpacity);
    menu->addSeparator();
    addEntry(menu, tr("set Style"), &Veskar::onSelectStyle);
    menu->addSeparator();
    addEntry(menu, tr("set  State 1"), &Veskar::restoreState1);
    addEntry(menu, tr("set  State 2"), &Veskar::restoreState2);
    menu->addSeparator();
    addEntry(menu, tr("save State 1"), &Veskar::saveState1);
    addEntry(menu, tr("save State 2"), &Veskar::saveState2);
    menu->addSeparator();
    addEntry(menu, QStringLiteral("Font"), &Veskar::onEditFont);
}

// The drives are those of this start: a changed drive list needs a restart.
// Greyed while the machine is on; each launcher checks that again itself.
void Veskar::createEditMenu()
{
    editMenu = menuBar()->addMenu(tr("Edit"));
    addEntry(editMenu, QStringLiteral("Veskar"), &Veskar::onEditVeskar);
    editMenu->addSeparator();
    for (ZqDrive *drive : machine->getDriveList()) {
        // The entry keeps the drive's name and not its pointer: onEditDrive looks the drive up
        // again at the click and does nothing if it finds none.
        const QString name = drive->getName();
        QAction *action = editMenu->addAction(tr("Drive") + QLatin1Char(' ') + name);
        action->setShortcut(QKeySequence());
        connect(action, &QAction::triggered, this, [this, name] { onEditDrive(name); });
    }
    editMenu->addSeparator();
    addEntry(editMenu, tr("MScript"), &Veskar::onEditCodeMScript);
    addEntry(editMenu, tr("LScript"), &Veskar::onEditCodeLScript);
    editMenu->addSeparator();
    if (machine->getMPG())
        addEntry(editMenu, QStringLiteral("MPG"), &Veskar::onEditMPG);
    addEntry(editMenu, QStringLiteral("M6XTable"), &Veskar::onEditM6XTable);
    addEntry(editMenu, tr("Device"), &Veskar::onEditDevice);
    addEntry(editMenu, QStringLiteral("GModel"), &Veskar::onEditGModel);
    // The signal reports only later changes, so the state at building time is set by hand first.
    // The signal's flag goes straight into setDisabled: true, the machine being on, greys the
    // menu.
    editMenu->setDisabled(machine->isEnable());
    connect(machine, &ZqMachine::changedEnable, editMenu, &QWidget::setDisabled);
}

void Veskar::createOtherMenu()
{
    Taviro *device = machine->getDevice();
    // Decided once, when the bar is built: without a controller, or with one that has no such
    // module, the bar gets no Other menu at all.
    if (!device || !device->getModule(ZqModule::typeMDModbus))
        return;
    QMenu *menu = menuBar()->addMenu(tr("Other"));
    addEntry(menu, tr("Modbus term"), &Veskar::onModbusConsole);
}

void Veskar::createHelpMenu()
{
    QMenu *menu = menuBar()->addMenu(tr("Help"));
    // The inner lambda copies the path, because it runs long after this function has returned.
    // Paths given here are therefore fixed when the menu is built.
    const auto open = [this, menu](const QString &text, const QString &file) {
        menu->addAction(text, this, [this, file] { openLocal(file); })->setShortcut(QKeySequence());
    };
    open(QStringLiteral("Veskar.pdf"), docFile(QStringLiteral("Veskar.pdf")));
    open(QStringLiteral("Veskar-Script.pdf"), docFile(QStringLiteral("Veskar-Script.pdf")));
    // A slot rather than a fixed path, since the file depends on the controller present at the
    // click.
    addEntry(menu, tr("Device"), &Veskar::openDeviceDocument);
    open(tr("Dir"), ZqPaths::configDir());
    menu->addSeparator();
    addEntry(menu, tr("save debug file"), &Veskar::onSaveDebugFile);
    menu->addAction(tr("clear debug file"), ZqLog::getInstance(), &ZqLog::clearDebug)->setShortcut(QKeySequence());
    QAction *debug = menu->addAction(tr("Enable debug"));
    debug->setShortcut(QKeySequence());
    ZqLog::getInstance()->setActionEnableDebug(debug);
    menu->addSeparator();
    addEntry(menu, tr("about"), &Veskar::about);
    menu->addAction(tr("Qt"), qApp, &QApplication::aboutQt)->setShortcut(QKeySequence());
    menu->addSeparator();
}

QString Veskar::docFile(const QString &name)
{
    return ZqPaths::programFile(QStringLiteral("doc/") + name);
}

// The controller of this moment; its name becomes part of a path only when
// it is a plain identifier.
void Veskar::openDeviceDocument()
{
    Taviro *device = machine->getDevice();
    // Without a controller the name is empty and still goes through the test below.
    const QString name = device ? device->getName() : QString();
    if (!ZqDevice::isValidName(name)) {
        qCWarning(lcApp) << "no document for the controller name" << name;
        return;
    }
    openLocal(docFile(name + QStringLiteral(".pdf")));
}

// The desktop says nothing when a file is not there, or when it has no
// program to open it: the operator hears it here, and where the file is.
void Veskar::openLocal(const QString &file)
{
    // exists() is true for folders too, which the Dir entry relies on.
    if (!QFileInfo::exists(file)) {
        qCDebug(lcApp) << "nothing to open:" << file;
        emit sendMessage(tr("Error open file %1: the file is not there").arg(file));
        return;
    }
    // fromLocalFile keeps characters such as # as part of the path, where parsing the plain text
    // as a URL would cut it there.
    const QUrl url = QUrl::fromLocalFile(file);
    // An opener that has been set takes the place of the desktop service; either one returning
    // false leads to the message, which gives the bare file name first and then the full path in
    // the platform's own notation.
    if (!(opener ? opener(url) : QDesktopServices::openUrl(url)))
        emit sendMessage(tr("The desktop cannot open %1: it has no program for it. Open it yourself, it is %2")
                             .arg(QFileInfo(file).fileName(), QDir::toNativeSeparators(file)));
}
