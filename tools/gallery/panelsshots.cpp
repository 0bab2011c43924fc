// Shots of the operator input widgets, the drive read-out label, the program
// view and the camera tab.

#include "zqgallery.h"

#include "zqcamera.h"
#include "zqcameraview.h"
#include "zqcorsfdialog.h"
#include "zqdoublespinbox.h"
#include "zqeditpoint.h"
#include "zqfilewriter.h"
#include "zqenternum.h"
#include "zqenterstring.h"
#include "zqgaxislabel.h"
#include "zqgprogramwidget.h"
#include "zqlabel.h"
#include "zqnumpadwidget.h"
#include "zqpositionwidget.h"
#include "zqspinbox.h"
#include "zqvaluelabel.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One drive read-out in a row of the position panel's size, over a G-code
// state that has read `lines`; the work position is 100 below the drive's.
ZqGAxisLabel *axisLabel(ZqGalleryFixture &f, const QString &name, double position, const QString &lines,
                        const std::function<void(ZqGDrive *)> &state = {})
{
    // The drive belongs to the fixture, not to the label. An empty state function means a drive
    // left as created.
    ZqGDrive *d = f.drives.gdrive(name, name, position);
    // The state is applied before the label gets the drive, so the label starts with the finished
    // state.
    if (state)
        state(d);
    auto *label = new ZqGAxisLabel;
    // A separate G-code state for each label, freed with it as its child. Lines such as G41 D3
    // thus affect one picture and not the machine's program.
    auto *gcode = new ZqGCode(label);
    gcode->loadStr(lines);
    label->setDrive(d);
    label->setGCode(gcode);
    // For the homed X shot the drive stands at 125.5 and the work position becomes 25.5, so the
    // two values cannot be mistaken for each other.
    label->setGPos(position - 100);
    label->resize(320, 36);
    return label;
}

// The keypad after typing 12.5 into its spin box, as the operator sees it.
QWidget *openKeypad()
{
    auto *host = new QWidget;
    auto *spin = new ZqDoubleSpinBox(host);
    spin->setRange(-1000, 1000);
    spin->setSuffix(QStringLiteral(" mm"));
    auto *pad = new ZqNumPadWidget(host);
    // As a plain widget the keypad becomes part of the host. As a window of its own it would be
    // missing from the host's picture.
    pad->setWindowFlags(Qt::Widget);
    auto *column = new QVBoxLayout(host);
    column->addWidget(spin);
    column->addWidget(pad);
    // The receiver is set before the first click, since the keys act on it.
    pad->setRecive(spin);
    // Clear comes first so that the digits do not join the value already in the box; then 1, 2,
    // dot and 5 give 12.5. The buttons are found by object name and the result is not tested, so
    // these names must match the keypad's form.
    for (const char *button : {"pushButtonClear", "pushButton1", "pushButton2", "pushButtonDot", "pushButton5"})
        pad->findChild<QPushButton *>(QLatin1String(button))->click();
    host->resize(338, 360);
    return host;
}

ZqEnterNum *enterNum()
{
    auto *d = new ZqEnterNum;
    d->ui.label->setText(QStringLiteral("Enter index:"));
    // The range is set before the value because a spin box clamps what it is given; 12 lies within
    // 0 to 99.
    d->ui.doubleSpinBox->setRange(0, 99);
    d->ui.doubleSpinBox->setDecimals(0);
    d->ui.doubleSpinBox->setValue(12);
    return d;
}

ZqEnterString *enterString()
{
    auto *d = new ZqEnterString;
    d->ui.label->setText(QStringLiteral("Comment:"));
    d->ui.lineEdit->setText(QStringLiteral("spindle stalls at line 1200"));
    return d;
}

ZqEditPoint *editPoint()
{
    auto *d = new ZqEditPoint;
    // Three names are given here while the value string below carries six axes, so the picture
    // shows how the dialog treats the surplus ones. X has four decimals and Y is negative.
    d->setNameData(QStringLiteral("X,Y,Z"));
    d->ui.label->setText(QStringLiteral("enter G28 position"));
    d->setValueStr(QStringLiteral("X 12.3456,Y -250.5,Z 150,A 0,B 0,C 0"));
    return d;
}

ZqValueLabel *valueLabel()
{
    auto *label = new ZqValueLabel;
    // The range comes before the value; 123.4 lies inside 0 to 300 and above 100, so a correction
    // over the nominal is shown.
    label->setRange(0, 300);
    label->setPrefix(QStringLiteral("F "));
    label->setSuffix(QStringLiteral("%"));
    label->setValue(123.4);
    label->resize(120, 30);
    return label;
}

ZqCorSFDialog *corSFDialog()
{
    auto *d = new ZqCorSFDialog;
    d->setRange(0, 300);
    d->setScale(10);
    d->setValue(123.4);
    return d;
}

// Holds the three comment forms the view may meet: in parentheses, between slash-star marks over
// two lines, and after a double slash. The block comment makes the colouring of one line depend on
// the line before it.
const char pocketProgram[] = "(Pocket 40x30, tool T3 D6)\n"
                            "G90 G17 G21\n"
                            "T3 M6\n"
                            "G54\n"
                            "M3 S18000\n"
                            "G0 X0 Y0 Z5\n"
                            "G1 Z-1.5 F300\n"
                            "G1 X40 F1200\n"
                            "G1 Y30\n"
                            "G1 X0\n"
                            "G1 Y0\n"
                            "/* finishing pass\n"
                            "   climb milling */\n"
                            "G2 X10 Y10 I5 J5\n"
                            "G0 Z5 // retract\n"
                            "M5\n"
                            "M30\n";

// The program view over `text` loaded from `name`, line `line` selected.
ZqGProgramWidget *programView(ZqGalleryFixture &f, const QString &name, const QByteArray &text, int line)
{
    // The view loads from disk, so the text is first written to the fixture's program folder under
    // the name that the shot gives.
    const QString path = f.programDir.filePath(name);
    if (!ZqFileWriter::save(path, text))
        qFatal("cannot write %s", qPrintable(path));
    // The view is attached to the shared program before the load, and the line is selected only
    // after it, when there are lines to select. The second program shot replaces the first one's
    // text in the same program.
    auto *view = new ZqGProgramWidget(&f.program);
    view->resize(414, 420);
    f.program.loadFile(path, false);
    view->setEditElement(line);
    return view;
}

// More lines than the text page takes: the list page.
QByteArray longProgram()
{
    QByteArray out = "(surfacing, 20001 lines)\n";
    for (int i = 1; i <= ZqGProgramWidget::maxTextLines + 1; ++i)
        out += "N" + QByteArray::number(i) + " G1 X" + QByteArray::number((i % 400) * 0.25, 'f', 3) + " Y" +
               QByteArray::number(i / 400 * 0.5, 'f', 3) + "\n";
    return out;
}


// The panel refreshed, with the blinking buttons in their lit phase.
void refresh(ZqPositionWidget *panel)
{
    // The updates are called by name through Qt's meta-object system. Panel and caller share a
    // thread, so each runs at once and the picture does not depend on the panel's timers. A
    // misspelt name only makes invokeMethod return false.
    for (const char *refresh : {"updatePosition", "updateProgress", "updateFSLabel"})
        QMetaObject::invokeMethod(panel, refresh);
    // True when at least one of the two buttons has a style sheet that does not start with
    // "border", the sign of the lit phase.
    const auto lit = [panel] {
        for (const char *name : {"pbOnMachine", "pbFindDrivePos"})
            if (!panel->findChild<QToolButton *>(QLatin1String(name))->styleSheet().startsWith(QLatin1String("border")))
                return true;
        return false;
    };
    // Two phases: one of them lights whatever blinks.
    QMetaObject::invokeMethod(panel, "updateFlashButtons");
    // Each call moves the blinking on by one phase, so a second call is made only when the first
    // ended in the dark one; a further call after a lit phase would put it out.
    if (!lit())
        QMetaObject::invokeMethod(panel, "updateFlashButtons");
}

// The position panel over the gallery's machine in the state `prepare`
// leaves it in. The machine starts idle, on and homed, whatever the shot
// before left.
QWidget *positionPanel(ZqGalleryFixture &f, const std::function<void(MachineFixture &, ZqPositionWidget *)> &prepare)
{
    MachineFixture &m = f.machine();
    // Reset comes first because the shot before may have left a program running or paused.
    m.machine->reset();
    // After the machine-off shot the machine is still disabled; the next panel switches it on
    // again here.
    if (!m.machine->isEnable())
        m.switchOnSettled();
    // Marks the drives as homed without running a search, which also undoes the not-homed shot's
    // change to Y.
    m.machine->setDrivesFinded();
    // The panel is built only when the machine has settled, so that traces of the earlier state do
    // not show. The preparation then starts from a machine that accepts manual work.
    waitFor([&m] { return !m.machine->isBusy() && m.machine->isPossiblyManual(); }, 10000);
    auto *panel = new ZqPositionWidget(m.machine.get(), m.program.get());
    panel->resize(420, 460);
    // The preparation gets the panel as well, because starting and pausing are done by clicking
    // its buttons. The refresh comes after it so that the picture shows the state reached.
    if (prepare)
        prepare(m, panel);
    refresh(panel);
    return panel;
}

// The position panel of a machine whose controller has fallen silent. The
// machine is one of its own, so that the gallery's keeps its link; the
// program folder, which each machine takes as the process's, is the
// gallery machine's again once this one has gone.
class SilentControllerPanel : public QWidget
{
public:
    SilentControllerPanel() : programDir(ZqPaths::programDir())
    {
        // The address index and the device hook are set before start, which brings the machine up
        // with them.
        machine.addressIndex = 1;
        machine.editDevice = [](Taviro &d) { d.getModuleConnect()->setTimersConnect(1000, 0); };
        // The && stops at the first failure, so a machine that did not start is not switched on.
        // Either failure ends the run.
        if (!machine.start() || !machine.switchOnSettled())
            qFatal("veskar-gallery: the second simulated machine did not start");
        machine.machine->setDrivesFinded();
        ZqModuleConnect *link = machine.device()->getModuleConnect();
        machine.sim.control(QStringLiteral("silence 600000"));
        // The panel is created only once the host has noticed the lost link, so it shows the loss
        // and not the last good state.
        if (!waitFor([link] { return !link->isConnect(); }, 10000))
            qFatal("veskar-gallery: the silent controller was not missed");
        panel = new ZqPositionWidget(machine.machine.get(), machine.program.get(), this);
        (new QVBoxLayout(this))->addWidget(panel);
        // Without margins the panel fills the 420 by 460 picture just as in the other position
        // shots.
        layout()->setContentsMargins(0, 0, 0, 0);
        resize(420, 460);
        refresh(panel);
    }
    ~SilentControllerPanel() override
    {
        // The panel is deleted by hand because it points into the machine. Left to QWidget's
        // destructor it would go only after the members, and so outlive the machine it reads.
        delete panel;
        machine.stop();
        // Restored last, when the second machine has stopped and can no longer change the folder.
        ZqPaths::setProgramDir(programDir);
    }

private:
    // Members are built in the order they are declared, so this one must stay above machine: the
    // folder is read before the second machine can replace it.
    const QString programDir;
    MachineFixture machine;
    ZqPositionWidget *panel = nullptr;
};

// A program whose first move lasts long enough to be seen running.
void startLongRun(MachineFixture &m, ZqPositionWidget *panel)
{
    // From zero the move is about 335.4 long, the root of 300² + 150²; at 600 per minute that is
    // some 33.5 s, far longer than building and grabbing the picture takes.
    if (!m.loadProgram(QStringLiteral("G1 X300 Y150 F600\nM30\n")))
        qFatal("veskar-gallery: the program did not load");
    auto *start = panel->findChild<QToolButton *>(QStringLiteral("pbStart"));
    start->click();
    start->click();
    // Waits for the planner itself to report status 1, since the clicks alone do not show that
    // motion has begun. A timeout is not treated as an error and the shot is taken anyway.
    waitFor([&m] { return m.module<ZqModulePlanner>(ZqModule::typeMPlanner)->getStatus() == 1; }, 5000);
}

} // namespace

QList<ZqGalleryShot> panelsShots()
{
    return {
        {QStringLiteral("zqdoublespinbox"), [](ZqGalleryFixture &) -> QWidget * {
             auto *spin = new ZqDoubleSpinBox;
             spin->setRange(0, 10000);
             spin->setSuffix(QStringLiteral(" Hz"));
             spin->setValue(2500.5);
             return spin;
         }},
        {QStringLiteral("zqspinbox"), [](ZqGalleryFixture &) -> QWidget * {
             auto *spin = new ZqSpinBox;
             spin->setPrefix(QStringLiteral("T"));
             spin->setValue(7);
             return spin;
         }},
        {QStringLiteral("zqnumpadwidget-open"), [](ZqGalleryFixture &) { return openKeypad(); }},
        {QStringLiteral("zqenternum"), [](ZqGalleryFixture &) -> QWidget * { return enterNum(); }},
        {QStringLiteral("zqenterstring"), [](ZqGalleryFixture &) -> QWidget * { return enterString(); }},
        {QStringLiteral("zqeditpoint"), [](ZqGalleryFixture &) -> QWidget * { return editPoint(); }},
        {QStringLiteral("zqlabel"), [](ZqGalleryFixture &) -> QWidget * {
             return new ZqLabel(QStringLiteral("F:"), QStringLiteral(" mm/min"), 1200, 0);
         }},
        {QStringLiteral("zqgaxislabel-homed"), [](ZqGalleryFixture &f) -> QWidget * {
             return axisLabel(f, QStringLiteral("X"), 125.5, QString());
         }},
        {QStringLiteral("zqgaxislabel-not-homed"), [](ZqGalleryFixture &f) -> QWidget * {
             // Changes the drive before the label sees it; the not-homed position panel uses the
             // same call on the machine's Y drive.
             return axisLabel(f, QStringLiteral("Y"), -42.25, QString(), [](ZqGDrive *d) { d->setTruPosition(false); });
         }},
        {QStringLiteral("zqgaxislabel-moving"), [](ZqGalleryFixture &f) -> QWidget * {
             return axisLabel(f, QStringLiteral("X"), 80, QString(), [](ZqGDrive *d) { ZqDriveFixture::setSpeed(d, 25); });
         }},
        {QStringLiteral("zqgaxislabel-auto"), [](ZqGalleryFixture &f) -> QWidget * {
             return axisLabel(f, QStringLiteral("Z"), 10, QString(), [](ZqGDrive *d) { d->setAuto(); });
         }},
        {QStringLiteral("zqgaxislabel-disabled"), [](ZqGalleryFixture &f) -> QWidget * {
             return axisLabel(f, QStringLiteral("A"), 90, QString(), [](ZqGDrive *d) { d->setEnable(false); });
         }},
        {QStringLiteral("zqgaxislabel-cutter-compensation"), [](ZqGalleryFixture &f) -> QWidget * {
             return axisLabel(f, QStringLiteral("X"), 12, QStringLiteral("G41 D3"));
         }},
        {QStringLiteral("zqgaxislabel-tool-length"), [](ZqGalleryFixture &f) -> QWidget * {
             return axisLabel(f, QStringLiteral("Z"), -5, QStringLiteral("G43 H2"));
         }},
        {QStringLiteral("zqvaluelabel"), [](ZqGalleryFixture &) -> QWidget * { return valueLabel(); }},
        {QStringLiteral("zqcorsfdialog"), [](ZqGalleryFixture &) -> QWidget * { return corSFDialog(); }},
        {QStringLiteral("zqgprogramwidget-text"), [](ZqGalleryFixture &f) -> QWidget * {
             // The line number has to exist in the text passed along with it; this program has 17
             // lines.
             return programView(f, QStringLiteral("pocket.ncc"), pocketProgram, 7);
         }},
        {QStringLiteral("zqgprogramwidget-list"), [](ZqGalleryFixture &f) -> QWidget * {
             return programView(f, QStringLiteral("surface.ncc"), longProgram(), 12345);
         }},
        {QStringLiteral("zqcamera-no-camera"), [](ZqGalleryFixture &) -> QWidget * { return new ZqCamera; }},
        {QStringLiteral("zqcameraview-crosshair"), [](ZqGalleryFixture &) -> QWidget * {
             auto *view = new ZqCameraView;
             view->resize(320, 240);
             return view;
         }},
        {QStringLiteral("zqpositionwidget-idle"), [](ZqGalleryFixture &f) { return positionPanel(f, {}); }},
        {QStringLiteral("zqpositionwidget-running"), [](ZqGalleryFixture &f) {
             // startLongRun already has the signature of a preparation, so it is passed directly.
             // The program is still moving when the picture is taken, and the next panel's reset
             // ends it.
             return positionPanel(f, startLongRun);
         }},
        {QStringLiteral("zqpositionwidget-paused"), [](ZqGalleryFixture &f) {
             return positionPanel(f, [](MachineFixture &m, ZqPositionWidget *panel) {
                 // Pausing needs a program in motion, so this shot starts from the same long run
                 // and clicks pause only after the planner has reported it.
                 startLongRun(m, panel);
                 panel->findChild<QToolButton *>(QStringLiteral("pbPause"))->click();
                 waitFor([&m] { return m.machine->isPause(); }, 5000);
             });
         }},
        {QStringLiteral("zqpositionwidget-machine-off"), [](ZqGalleryFixture &f) {
             return positionPanel(f, [](MachineFixture &m, ZqPositionWidget *) {
                 m.machine->setEnable(false);
                 // Switching off takes time, so both engines must be idle before the panel is
                 // refreshed.
                 waitFor([&m] { return !m.mengine->isBusy() && !m.lengine->isBusy(); }, 5000);
             });
         }},
        {QStringLiteral("zqpositionwidget-not-homed"), [](ZqGalleryFixture &f) {
             return positionPanel(f, [](MachineFixture &m, ZqPositionWidget *) {
                 m.machine->getDrive(QStringLiteral("Y"))->setTruPosition(false);
             });
         }},
        {QStringLiteral("zqpositionwidget-no-controller"), [](ZqGalleryFixture &) -> QWidget * {
             // Leaves the gallery's fixture alone, because losing the link would spoil the machine
             // for the other shots.
             return new SilentControllerPanel;
         }},
    };
}
