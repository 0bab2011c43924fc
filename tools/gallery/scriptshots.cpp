// Shots of the script objects and the script editor: a script tool bar with
// a drop-down open, a DIALOG form, the script console, the editor with its
// completion list open and its question on closing.

#include "zqgallery.h"

#include "whenopen.h"
#include "zqconsolescript.h"
#include "zqdialogscript.h"
#include "zqeditscript.h"
#include "zqevscript.h"
#include "zqtexteditscript.h"
#include "zqsliderscript.h"
#include "zqtbarscript.h"
#include "zqtbuttonscript.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QTest>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Shown at its own size: a window's first size is at most two thirds of the screen.
QLabel *picture(const QPixmap &pixmap)
{
    auto *label = new QLabel;
    label->setPixmap(pixmap);
    label->resize(pixmap.size());
    return label;
}

// A picture of what the operator sees: `host` with the pop-up `popup` open over it.
QWidget *withPopup(QWidget *host, QWidget *popup)
{
    const QPoint at = popup->mapToGlobal(QPoint()) - host->mapToGlobal(QPoint());
    const QPixmap under = host->grab();
    const QPixmap over = popup->grab();
    QPixmap both(qMax(under.width(), at.x() + over.width()), qMax(under.height(), at.y() + over.height()));
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, under);
    painter.drawPixmap(at, over);
    painter.end();
    popup->hide();
    delete host;
    return picture(both);
}

// A bar as the machine script builds it: a spindle button whose drop-down
// holds the speeds, one of them with its own drop-down, and a feed slider.
QWidget *toolBarWithDropDown()
{
    auto *host = new QWidget;
    host->resize(420, 80);
    auto *column = new QVBoxLayout(host);
    auto *bar = new ZqTBarScript(QStringLiteral("toolbar 2"), nullptr, host);
    column->addWidget(bar);
    column->addStretch();
    bar->addButton(QStringLiteral("SPINDLE"), QStringLiteral("Spindle"), QStringLiteral("spindleOn()"),
                   QStringLiteral("spindle on; hold for the speeds"));
    bar->addButton(QStringLiteral("COOLANT"), QStringLiteral("Coolant"), QStringLiteral("coolant()"));
    bar->addButton(QStringLiteral("PROBE"), QStringLiteral("Probe Z"), QStringLiteral("probeZ()"));
    bar->addSlider(QStringLiteral("FEED"), QStringLiteral("feed()"), QStringLiteral("feed override"));
    ZqTButtonScript *spindle = bar->getButton(QStringLiteral("SPINDLE"));
    for (const char *speed : {"CW 1000", "CW 6000", "CW 12000", "CCW 1000"})
        spindle->addButtonMenu(QLatin1String(speed), QStringLiteral("spindle(%1)").arg(QLatin1String(speed)));
    spindle->addButtonSubMenu(QStringLiteral("ramp"), QStringLiteral("ramp 2 s"), QString(), QString(),
                              QStringLiteral("1"));
    auto *feed = bar->findChild<ZqSliderScript *>();
    feed->setOrientation(false);
    feed->setMaxSize(120, 30);
    feed->setValue(70);
    host->show();
    QCoreApplication::processEvents();
    spindle->menu()->popup(spindle->mapToGlobal(QPoint(0, spindle->height())));
    QCoreApplication::processEvents();
    return withPopup(host, spindle->menu());
}

// The form as DIALOG.show() runs it, grabbed from inside its own loop.
QWidget *dialogForm()
{
    ZqDialogScript dialog(nullptr);
    dialog.addLabelBox(QStringLiteral("Check the clamps before the first pass."));
    dialog.addEnterNum(QStringLiteral("depth"), QStringLiteral("Depth, mm"), 2.5, 2, 0, 50);
    dialog.addCheckBox(QStringLiteral("mist"), QStringLiteral("Mist"), true);
    dialog.addRadioBox(QStringLiteral("dir"), QStringLiteral("Direction"), QStringLiteral("CW,CCW"), 0, true);
    dialog.addRadioBox(QStringLiteral("pass"), QStringLiteral("Pass"), QStringLiteral("rough,finish,both"), 2);
    dialog.addComboBox(QStringLiteral("tool"), QStringLiteral("Tool"),
                       QStringLiteral("T1 end mill 6,T2 drill 3,T3 chamfer 90"), 1);
    dialog.addEnterStr(QStringLiteral("note"), QStringLiteral("Note"), QStringLiteral("first part of the batch"));
    QPixmap shot;
    QObject context;
    whenOpen<QDialog>(&context, [&shot](QDialog *form) {
        // A window's first size is at most two thirds of the screen, a small one offscreen.
        form->resize(form->sizeHint());
        form->layout()->activate();
        shot = form->grab();
        form->reject();
    });
    dialog.show(QStringLiteral("Start,Skip,Cancel"));
    return picture(shot);
}

QWidget *console()
{
    auto *c = new ZqConsoleScript;
    for (const char *line : {"init", "M3 S12000", "TOOL 2 -> 3", "probe Z: -12.482", "M5"})
        c->addText(QLatin1String(line));
    return c;
}

const char *const machineScript = R"js(// Machine script: M-codes and the tool change.
include("script/tools.js");

function init() {
	TOOLBAR2.addButton("PROBE", "Probe Z", "probeZ()");
	SCRIPT.
}

function M3() {
	var speed = GCODE.getS();
	if(speed > 24000) {
		DIALOG.message("Speed above the spindle's limit.");
		return;
	}
	MACHINE.setSpindle(speed);
}

/* The tool change waits for the operator. */
function M6() {
	DIALOG.question("Change to tool " + GCODE.getT() + "?");
}
)js";

// The editor over a machine script and one include file, shown.
ZqEditScript *editorOverScripts(ZqGalleryFixture &f)
{
    const QString folder = f.programDir.filePath(QStringLiteral("veskarconfig/script"));
    QDir().mkpath(folder);
    auto *engine = new ZqEVScript;
    engine->setBaseFile(folder + QStringLiteral("/mscript.js"));
    engine->setBaseCode(QString::fromUtf8(machineScript), false);
    ZqEVScript::saveScriptFile(folder + QStringLiteral("/tools.js"),
                               QStringLiteral("function toolLength(t) {\n\treturn TOOLS.get(t, \"L\");\n}\n"));
    ZqScriptData data = engine->getData();
    data.includeFiles << folder + QStringLiteral("/tools.js");
    engine->setData(data);
    engine->addObject(engine, QStringLiteral("SCRIPT"));
    auto *editor = new ZqEditScript(engine);
    engine->setParent(editor);
    editor->ui.label->setText(QStringLiteral("EditMScript:"));
    editor->resize(720, 560);
    editor->show();
    QCoreApplication::processEvents();
    return editor;
}

// The completion list of SCRIPT open under the cursor.
QWidget *scriptEditor(ZqGalleryFixture &f)
{
    ZqEditScript *editor = editorOverScripts(f);
    ZqTextEditScript *page = editor->page(0);
    QTextCursor cursor = page->document()->find(QStringLiteral("SCRIPT."));
    cursor.clearSelection();
    page->setTextCursor(cursor);
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Space, Qt::ControlModifier);
    QCoreApplication::processEvents();
    return withPopup(editor, page->getCompleter()->popup());
}

// The question closing the editor asks with both pages edited, grabbed
// from inside its own loop and answered with Cancel.
QWidget *closeQuestion(ZqGalleryFixture &f)
{
    std::unique_ptr<ZqEditScript> editor(editorOverScripts(f));
    editor->page(0)->appendPlainText(QStringLiteral("// checked"));
    editor->page(1)->appendPlainText(QStringLiteral("// checked"));
    QPixmap shot;
    QObject context;
    whenOpen<QMessageBox>(&context, [&shot](QMessageBox *box) {
        box->layout()->activate();
        shot = box->grab();
        box->reject();
    });
    editor->reject();
    return picture(shot);
}

} // namespace

QList<ZqGalleryShot> scriptShots()
{
    return {
        {QStringLiteral("zqtbarscript-dropdown"), [](ZqGalleryFixture &) { return toolBarWithDropDown(); }},
        {QStringLiteral("zqdialogscript-form"), [](ZqGalleryFixture &) { return dialogForm(); }},
        {QStringLiteral("zqconsolescript"), [](ZqGalleryFixture &) { return console(); }},
        {QStringLiteral("zqeditscript-completion"), [](ZqGalleryFixture &f) { return scriptEditor(f); }},
        {QStringLiteral("zqeditscript-close-question"), [](ZqGalleryFixture &f) { return closeQuestion(f); }},
    };
}
