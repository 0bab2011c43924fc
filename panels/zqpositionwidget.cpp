// The position panel: construction, the drive rows and their order, the
// overrides and the four refreshes.
#include "zqpositionwidget.h"

#include "taviro.h"
#include "zqgaxislabel.h"
#include "zqgdrive.h"
#include "zqgmachine.h"
#include "zqgprogram.h"
#include "zqioput.h"
#include "zqlabel.h"
#include "zqlogpanels.h"
#include "zqmoduleconnect.h"
#include "zqmoduleplanner.h"
#include "zqmpg.h"
#include "zqvaluelabel.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QTime>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {
// Drives with these names have a visible row; others show up only while "show all drives" is
// checked, see sortDrives.
const QString axisNames = QStringLiteral("X,Y,Z,A,B,C");
const char *const redStyle = "background-color: rgb(255, 100, 100);border-style: solid;";
const char *const plainStyle = "border-style: solid;";

// Whole seconds as a clock reading: 3725 gives "01:02:05".
QString timeText(qint64 seconds)
{
    return QTime(0, 0, 0, 0).addSecs(int(seconds)).toString(QStringLiteral("hh:mm:ss"));
}

// Minutes of work of the lines up to `line`, as the preview measured them:
// their feed time and their rapid length at the rapid feed. False while the
// preview has not measured the whole program.
bool workThrough(ZqGMachine *machine, ZqGProgram *program, int line, double &minutes)
{
    // On failure `minutes` is left untouched, so callers may read it only after a true result.
    ZqGProgram::Work work;
    if (!program->getWorkThrough(line, work))
        return false;
    const double rapid = machine->getRapidFeed();
    // Length over feed gives minutes: a rapid length of 600 at a rapid feed of 3000 adds 0.2. With
    // no rapid feed set, the rapid part is left out instead of dividing by zero.
    minutes = work.feedMinutes + (rapid > 0 ? work.rapidLength / rapid : 0);
    return true;
}

// Seconds of motion still to go: the work from the start of the line in
// execution to the end, at the pace the machine kept over the lines it
// completed, less the time it has spent on that line. Work is the time the
// preview planned the lines to take. The pace counts in full once the lines
// completed hold a tenth of the run's work, before that in proportion, the
// planned time the rest: the first seconds of a run, a few short lines
// before a long move, tell little of the pace. Without work measured, the
// number of lines at the pace alone, from the first line completed. A pause
// or a wait on the machine script moves nothing and counts nothing. -1
// until there is something to go by.
double secondsLeft(const ZqGMachine::RunClock &clock, ZqGMachine *machine, ZqGProgram *program)
{
    const int base = clock.baseLine;
    const int now = clock.executedLine;
    const int last = program->getRunLineCount() - 1;
    // No base line yet, or the reported line still lies before it: there is nothing to measure
    // from.
    if (base < 0 || now < base)
        return -1;
    // Moving time splits in two: what the completed lines took, which gives the pace, and what the
    // current line has used so far, which is subtracted at the end.
    const double paced = double(clock.lineMovingMs) / 1000;
    const double inLine = double(clock.movingMs - clock.lineMovingMs) / 1000;
    double before, upToNow, whole;
    // Each call gives work summed from the program's start, so the line before is asked for to
    // leave out the line itself. If one of them is not measured, the estimate by line count below
    // takes over. The last condition keeps the division for `trust` away from zero.
    if (workThrough(machine, program, base - 1, before) && workThrough(machine, program, now - 1, upToNow)
        && workThrough(machine, program, last, whole) && whole > before) {
        const double done = (upToNow - before) * 60;
        const double toGo = qMax(0.0, whole - upToNow) * 60;
        // Example: 100 minutes planned, 5 done in 450 s. Done is 300 s and a tenth of the run is
        // 600 s, so trust is 0.5 and pace 1.5. The 5700 s to go become 5700 * 1.25 = 7125 s, less
        // the time in the current line.
        const double trust = qMin(1.0, done / ((whole - before) * 60 / 10));
        // With nothing completed the pace is undefined; 1 stands for the planned time, and trust
        // is 0 then anyway.
        const double pace = done > 0 ? paced / done : 1;
        // Held at 0 when the current line has already taken longer than the whole estimate.
        return qMax(0.0, toGo * (1 + trust * (pace - 1)) - inLine);
    }
    // No line completed or no moving time yet, so there is no pace; the first test also keeps the
    // divisor below from being zero.
    if (now == base || paced <= 0)
        return -1;
    return qMax(0.0, paced * (last + 1 - now) / (now - base) - inLine);
}

// The share of the program done, in percent: by the same work as the time
// left, or by lines without it. The line reached is progress also while no
// time can be told (a tool change waits); before this run's first element
// there is none, and a program of no lines has none to show.
int percentDone(const ZqGMachine::RunClock &clock, ZqGMachine *machine, ZqGProgram *program)
{
    const int n = program->getElementCount();
    if (n <= 0 || clock.executedLine < 0)
        return 0;
    double upToNow, whole;
    // Measured from the start of the program, not from the run's base line, so a run begun in the
    // middle starts well above 0 percent.
    if (workThrough(machine, program, clock.executedLine - 1, upToNow)
        && workThrough(machine, program, program->getRunLineCount() - 1, whole) && whole > 0)
        return int(qBound(0.0, upToNow / whole, 1.0) * 100);
    return int(float(clock.executedLine) / float(n) * 100);
}

// A status without a text here gives an empty string, which leaves the status label blank.
QString statusText(int status)
{
    switch (status) {
    case 0: return ZqPositionWidget::tr("reset");
    case 1: return ZqPositionWidget::tr("init");
    case 2: return ZqPositionWidget::tr("wait spindle");
    case 3: return ZqPositionWidget::tr("starts");
    case 4: return ZqPositionWidget::tr("run");
    case 5: return ZqPositionWidget::tr("pause");
    case 6: return ZqPositionWidget::tr("complete");
    default: return QString();
    }
}

QString modeIcon(int mode)
{
    switch (mode) {
    case ZqModulePlanner::MR_normal: return QStringLiteral(":/data/icons/play.png");
    case ZqModulePlanner::MR_oneElement: return QStringLiteral(":/data/icons/playOneElement.png");
    case ZqModulePlanner::MR_oneBlock: return QStringLiteral(":/data/icons/playOneBlock.png");
    default: return QString();
    }
}

// The blinking icon of the pause or stop button from its input and ignore flag.
QString inputIcon(const ZqIOPut *input, bool ignore, bool flash, const QString &idle)
{
    // A missing input counts as inactive.
    const bool active = input && input->isNow();
    // While active the icon alternates between lit and idle. While inactive it blinks only if the
    // input is ignored, as a reminder; otherwise it stays on the idle icon.
    if (active && flash)
        return ignore ? QStringLiteral(":/data/icons/ionX.png") : QStringLiteral(":/data/icons/ion.png");
    if (!active && ignore && flash)
        return QStringLiteral(":/data/icons/ioffX.png");
    return idle;
}
} // namespace

ZqPositionWidget::ZqPositionWidget(ZqGMachine *machine, ZqGProgram *program, QWidget *parent)
    : QWidget(parent), m_GMachine(machine), m_GProgram(program), m_layoutDrives(new QVBoxLayout)
{
    // Registers the icons explicitly, which Qt needs when the resources are linked in from a
    // static library.
    Q_INIT_RESOURCE(panels);
    ui.setupUi(this);
    ui.cbExGCode->installEventFilter(this);
    installEventFilter(this);
    // Control alone is no shortcut: it is watched for the whole window.
    qApp->installEventFilter(this);

    // The timers become direct children of the panel, which is where the destructor looks for them
    // to stop them.
    const auto every = [this](int ms, void (ZqPositionWidget::*slot)()) {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, slot);
        timer->start(ms);
    };
    m_releaseTimer = new QTimer(this);
    m_releaseTimer->setSingleShot(true);
    m_releaseTimer->setInterval(releaseSettleMs);
    connect(m_releaseTimer, &QTimer::timeout, this, &ZqPositionWidget::releasePendingKeys);
    // The slots use controls that are created further down. A timeout needs the event loop, so the
    // timers may be started before those controls exist.
    every(positionMs, &ZqPositionWidget::updatePosition);
    every(progressMs, &ZqPositionWidget::updateProgress);
    every(flashMs, &ZqPositionWidget::updateFlashButtons);
    setJogDistStr(QStringLiteral("JOG,5.00,1.00,0.10,0.01"));

    connect(ui.pbOnMachine, &QToolButton::clicked, this, &ZqPositionWidget::onOffMachine);
    // A short click runs the rotation, holding the button down opens the menu.
    ui.pbRotSC->setPopupMode(QToolButton::DelayedPopup);
    connect(ui.pbRotSC, &QToolButton::clicked, this, &ZqPositionWidget::onPBRotSC);
    // The menu has no parent and setMenu does not take ownership, so the destructor deletes it.
    m_rotMenu = new QMenu;
    m_rotMenu->addAction(tr("set base postion"), this, &ZqPositionWidget::onPBsetP0);
    m_rotMenu->addAction(tr("set verify postion"), this, &ZqPositionWidget::onPBsetP1);
    m_rotMenu->addAction(tr("rotation correction"), this, &ZqPositionWidget::onPBRotSCRef);
    ui.pbRotSC->setMenu(m_rotMenu);
    // One character more than a command may hold: a longer paste stays long
    // enough to be refused as too long, never cut into a shorter command.
    ui.cbExGCode->lineEdit()->setMaxLength(ZqGProgram::maxLineBytes + 1);
    connect(ui.cbExGCode->lineEdit(), &QLineEdit::returnPressed, this, &ZqPositionWidget::onExGCode);
    connect(ui.pbFindDrivePos, &QToolButton::clicked, this, &ZqPositionWidget::findDrives);
    // The machine reports its states from several threads, queued: a report
    // computed before a later change may land after it. Where one lands, the
    // state is read again.
    connect(m_GMachine, &ZqGMachine::changedBusy, this, &ZqPositionWidget::updateEnableMoved);
    ui.cbExGCode->setToolTip(ZqGCode::getSupportGCode());

    // Creates the drive rows and read-outs, so it has to come before sortDrives, which arranges
    // those rows.
    initElementControls();
    sortDrives();
    every(fsLabelMs, &ZqPositionWidget::updateFSLabel);
    if (ZqMPG *wheel = m_GMachine->getMPG()) {
        connect(wheel, &ZqMPG::changedCurIndexAxis, this, [this, wheel](uchar i) {
            // The wheel counts axes from 1: report 1 reads slot 0. Report 0 or one past slotCount
            // gives an empty name.
            const int k = int(i) - 1;
            const QString name = k >= 0 && k < ZqMPG::slotCount ? wheel->getDataAxis(k).tag.toString() : QString();
            ZqDrive *d = m_GMachine->getDrive(name, false);
            // Goes through all rows, so the previously selected axis is unchecked in the same
            // pass.
            for (const ZqGroupWidgetDrive &row : qAsConst(m_listGroupDrive))
                row.label->setChecked(row.label->getDrive() == d);
        });
    }
    setFocusElement('J');
    ui.pbOnMachine->setBaseSize(m_iconSize);
    connect(m_GMachine, &ZqGMachine::changedDrives, this, &ZqPositionWidget::sortDrives);
    updateRunControls();
}

ZqPositionWidget::~ZqPositionWidget()
{
    // This connection has the planner as its context, not the panel, so Qt would not cut it when
    // the panel goes and the lambda would run on a dead object.
    disconnect(m_startInput);
    // The refreshes read the menus deleted below.
    for (QTimer *timer : findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        timer->stop();
    // Ends the application-wide filter before members are deleted, so other widgets' events no
    // longer reach eventFilter.
    qApp->removeEventFilter(this);
    delete m_layoutDrives;
    delete m_mainMenu;
    delete m_rotMenu;
}

// Null without a device, so callers have to test the result. The planner is looked up on each call
// rather than stored.
ZqModulePlanner *ZqPositionWidget::planner() const
{
    Taviro *device = m_GMachine->getDevice();
    return device ? static_cast<ZqModulePlanner *>(device->getModule(ZqModule::typeMPlanner)) : nullptr;
}

int ZqPositionWidget::machineType() const
{
    return m_GMachine->getCurGCodeData()->typeCode;
}

// Without a planner the panel does not count as idle, which also keeps the command line disabled
// in updateProgress.
bool ZqPositionWidget::isIdle() const
{
    return planner() && !m_GMachine->isActiv();
}

bool ZqPositionWidget::isShowAllDrive() const
{
    return actShowAllDrive->isChecked();
}

bool ZqPositionWidget::isShowRealPosDrive() const
{
    return actShowRealPos->isChecked();
}

bool ZqPositionWidget::isManualTracking() const
{
    return actManualTracking->isChecked();
}

void ZqPositionWidget::setManualTracking(bool en)
{
    actManualTracking->setChecked(en);
}

void ZqPositionWidget::setShowAllDrive(bool en)
{
    actShowAllDrive->setChecked(en);
    // Row visibility is decided in sortDrives, so it must run again after the switch.
    sortDrives();
}

void ZqPositionWidget::setShowRealPosDrive(bool en)
{
    // No refresh needed here: updatePosition reads the switch at its next tick.
    actShowRealPos->setChecked(en);
}

QToolButton *ZqPositionWidget::toolButton(const QString &icon, bool repeat, const QString &name)
{
    auto *b = new QToolButton(this);
    b->setObjectName(name);
    b->setIcon(QIcon(icon));
    b->setIconSize(m_iconSize);
    b->setAutoRepeat(repeat);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return b;
}

void ZqPositionWidget::addDriveRow(ZqDrive *drive)
{
    ZqGroupWidgetDrive row;
    row.drive = drive;
    row.label = new ZqGAxisLabel(this);
    row.label->setDrive(drive);
    // The label gets the address of the panel's own m_GCode, which updatePosition refreshes, so
    // the member must keep its place as long as the rows exist.
    row.label->setGCode(&m_GCode);
    connect(row.label, &ZqGAxisLabel::changedPress, this, &ZqPositionWidget::onPushDrive);
    row.minus = toolButton(QStringLiteral(":/data/icons/minus1.png"), false);
    row.plus = toolButton(QStringLiteral(":/data/icons/plus2.png"), false);
    const QString name = drive->getName();
    for (QToolButton *b : {row.plus, row.minus}) {
        // Direction of the jog: plus passes 1, minus passes -1.
        const int rot = b == row.plus ? 1 : -1;
        // Press and release are reported separately, with true and false, so that a jog can last
        // as long as the button is held. Both have to stay connected.
        connect(b, &QToolButton::pressed, this, [this, name, rot] { onPBAxis(name, rot, true); });
        connect(b, &QToolButton::released, this, [this, name, rot] { onPBAxis(name, rot, false); });
        connect(m_GMachine, &ZqGMachine::changedEnable, b, &QWidget::setEnabled);
        // Read again where it lands: a report computed before a later change
        // in another thread may arrive after it.
        connect(m_GMachine, &ZqGMachine::changedPossibleManual, b,
                [this, b] { b->setEnabled(m_GMachine->isPossiblyManual()); });
        b->setEnabled(m_GMachine->isEnable());
    }
    row.widget = new QWidget(this);
    auto *box = new QHBoxLayout(row.widget);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(row.label);
    box->addWidget(row.minus);
    box->addWidget(row.plus);
    // Appended in the machine's order; sortDrives later puts the row into the layout.
    m_listGroupDrive << row;
}

void ZqPositionWidget::initElementControls()
{
    QFont f = font();
    f.setPointSize(12);
    for (ZqDrive *drive : m_GMachine->getDriveList())
        addDriveRow(drive);
    ui.verLayoutControl->addLayout(m_layoutDrives);

    const auto row = [this] {
        auto *r = new QHBoxLayout;
        ui.verLayoutControl->addLayout(r);
        return r;
    };
    // The value is set to 100 before the caller connects valueChanged, so it does not reach the
    // machine from here.
    const auto percentLabel = [this, &f](double min, const QString &name) {
        auto *l = new ZqValueLabel(this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setRange(min, 300);
        l->setValue(100);
        l->setPrefix(QStringLiteral("("));
        l->setSuffix(QStringLiteral("%)"));
        l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        l->setFont(f);
        return l;
    };
    const auto readOut = [this, &f](const QString &prefix, const QString &name) {
        auto *l = new ZqLabel(this);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setPrefix(prefix);
        l->setDecimals(0);
        l->setData(0.0, 0);
        l->setFont(f);
        l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return l;
    };
    // Made with auto-repeat, so holding a button emits clicked again and again and keeps stepping.
    // The handlers are `auto` because both member functions and lambdas are passed.
    const auto plusMinus = [this](QHBoxLayout *r, const QString &name, auto minus, auto plus) {
        QToolButton *m = toolButton(QStringLiteral(":/data/icons/minus1.png"), true, QStringLiteral("pbMinus") + name);
        QToolButton *p = toolButton(QStringLiteral(":/data/icons/plus2.png"), true, QStringLiteral("pbPlus") + name);
        connect(m, &QToolButton::clicked, this, minus);
        connect(p, &QToolButton::clicked, this, plus);
        r->addWidget(m);
        r->addWidget(p);
    };

    QHBoxLayout *r1 = row();
    pbMenu = toolButton(QStringLiteral(":/data/icons/menu.png"), false, QStringLiteral("pbMenu"));
    pbMenu->setFont(f);
    pbMenu->setPopupMode(QToolButton::InstantPopup);
    r1->addWidget(pbMenu);
    labelF = readOut(QStringLiteral("F:"), QStringLiteral("labelF"));
    r1->addWidget(labelF);
    labelPercentF = percentLabel(0, QStringLiteral("labelPercentF"));
    r1->addWidget(labelPercentF);
    plusMinus(r1, QStringLiteral("Fper"), &ZqPositionWidget::on_pbMinusFper_pressed, &ZqPositionWidget::on_pbPlusFper_pressed);
    connect(labelPercentF, &ZqValueLabel::valueChanged, m_GMachine, &ZqGMachine::setPercentF);
    // The label writes its value back: a stale report would override the machine's.
    connect(m_GMachine, &ZqGMachine::changedPercentSpeed, labelPercentF,
            [this] { labelPercentF->setValue(m_GMachine->getPercentF()); });
    // Sent explicitly, as the label took its 100 before it was connected; from here the label and
    // the machine agree.
    m_GMachine->setPercentF(100);

    QHBoxLayout *r2 = row();
    pbStart = toolButton(QStringLiteral(":/data/icons/play.png"), false, QStringLiteral("pbStart"));
    pbStart->setToolTip(tr("start GCode (program)"));
    connect(pbStart, &QToolButton::clicked, this, &ZqPositionWidget::start);
    // Direct: startInput runs in the thread that emits the signal, without waiting for the GUI
    // event loop, so it must not assume the GUI thread. The connection is kept for the destructor
    // to cut.
    if (ZqModulePlanner *mp = planner())
        m_startInput = connect(mp, &ZqModulePlanner::changedStart, mp, [this](bool active) { startInput(active); },
                               Qt::DirectConnection);
    r2->addWidget(pbStart);
    labelS = readOut(QStringLiteral("S:"), QStringLiteral("labelS"));
    labelS->setToolTip(tr("press for edit"));
    r2->addWidget(labelS);
    labelPercentS = percentLabel(0.1, QStringLiteral("labelPercentS"));
    r2->addWidget(labelPercentS);
    plusMinus(r2, QStringLiteral("Sper"), &ZqPositionWidget::on_pbMinusSper_pressed, &ZqPositionWidget::on_pbPlusSper_pressed);
    connect(labelPercentS, &ZqValueLabel::valueChanged, m_GMachine, &ZqGMachine::setPercentS);
    connect(m_GMachine, &ZqGMachine::changedPercentSOut, labelPercentS,
            [this] { labelPercentS->setValue(m_GMachine->getPercentS()); });
    // As for the feed: the label's starting 100 was set before its connection and has to be sent
    // here.
    m_GMachine->setPercentS(100);

    QHBoxLayout *r3 = row();
    pbPause = toolButton(QStringLiteral(":/data/icons/pause.png"), false, QStringLiteral("pbPause"));
    pbPause->setFont(f);
    pbPause->setMenu(ignoreMenu(ZqModulePlanner::inPlanner_pause));
    connect(pbPause, &QToolButton::clicked, this, &ZqPositionWidget::pause);
    r3->addWidget(pbPause);
    pbStop = toolButton(QStringLiteral(":/data/icons/stop.png"), false, QStringLiteral("pbStop"));
    pbStop->setFont(f);
    pbStop->setMenu(ignoreMenu(ZqModulePlanner::inPlanner_stop));
    connect(pbStop, &QToolButton::clicked, this, &ZqPositionWidget::stop);
    r3->addWidget(pbStop);
    pbJogDist = new QToolButton(this);
    pbJogDist->setObjectName(QStringLiteral("pbJogDist"));
    pbJogDist->setFont(f);
    pbJogDist->setText(QStringLiteral("JOG"));
    pbJogDist->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *jogMenu = new QMenu(pbJogDist);
    jogMenu->addAction(tr("Set step"), this, &ZqPositionWidget::setStep);
    actManualTracking = jogMenu->addAction(tr("Manual Tracking"));
    actManualTracking->setCheckable(true);
    pbJogDist->setMenu(jogMenu);
    connect(pbJogDist, &QToolButton::clicked, this, &ZqPositionWidget::nextJogDist);
    r3->addWidget(pbJogDist);
    pbFast = new QToolButton(this);
    pbFast->setObjectName(QStringLiteral("pbFast"));
    pbFast->setFont(f);
    pbFast->setText(tr("fast"));
    pbFast->setIconSize(m_iconSize);
    pbFast->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(pbFast, &QToolButton::pressed, this, &ZqPositionWidget::on_pbFast_pressed);
    connect(pbFast, &QToolButton::released, this, &ZqPositionWidget::on_pbFast_released);
    r3->addWidget(pbFast);
    sbPercentManual = new QDoubleSpinBox(this);
    sbPercentManual->setObjectName(QStringLiteral("sbPercentManual"));
    sbPercentManual->setAlignment(Qt::AlignLeft);
    sbPercentManual->setRange(0, 100);
    // Set before the connection below, so this 10 is just displayed and not sent to the machine,
    // unlike the two percentages above.
    sbPercentManual->setValue(10);
    sbPercentManual->setPrefix(QString());
    sbPercentManual->setSuffix(QStringLiteral("%"));
    sbPercentManual->setButtonSymbols(QAbstractSpinBox::NoButtons);
    sbPercentManual->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sbPercentManual->setFont(f);
    connect(sbPercentManual, qOverload<double>(&QDoubleSpinBox::valueChanged), m_GMachine,
            &ZqGMachine::setPercentManual);
    connect(m_GMachine, &ZqGMachine::changedPercentManual, sbPercentManual,
            [this] { sbPercentManual->setValue(m_GMachine->getPercentManual()); });
    r3->addWidget(sbPercentManual);
    // These change the machine, not the spin box, which follows through changedPercentManual.
    plusMinus(r3, QStringLiteral("Jog"), [this] { m_GMachine->minusPercentManual(); }, [this] { m_GMachine->plusPercentManual(); });

    labelGCode = new QLabel(QStringLiteral("GCode"), this);
    labelGCode->setObjectName(QStringLiteral("labelGCode"));
    labelGCode->setFont(f);
    labelGCode->setWordWrap(true);
    row()->addWidget(labelGCode);

    m_mainMenu = buildMainMenu();
    pbMenu->setMenu(m_mainMenu);
    // Escape resets the machine only while the focus is in the panel or one of its children, so it
    // stays free for other windows and panels.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, m_GMachine, &ZqGMachine::reset);
}

void ZqPositionWidget::sortDrives()
{
    QString order = m_showString;
    // An order set in m_showString wins; otherwise the machine type decides, and a lathe starts
    // with Y, Z, X.
    if (order.isEmpty())
        order = machineType() == ZqGMachine::typeTurn ? QStringLiteral("YZXABC") : QStringLiteral("XYZABC");
    // addWidget appends, so the rows are taken out first to be added again in the new order.
    // removeWidget does not delete them.
    for (const ZqGroupWidgetDrive &row : qAsConst(m_listGroupDrive))
        m_layoutDrives->removeWidget(row.widget);
    QList<ZqGroupWidgetDrive> remaining = m_listGroupDrive;
    QList<ZqGroupWidgetDrive> sorted;
    // Each letter moves the first row of that name from `remaining` to `sorted`. Letters without a
    // row are skipped, and rows that are not named keep their relative order at the end: "ZX"
    // turns X, Y, Z into Z, X, Y.
    for (const QChar c : qAsConst(order)) {
        for (int i = 0; i < remaining.size(); ++i) {
            if (remaining.at(i).label->getName() == QString(c)) {
                sorted << remaining.takeAt(i);
                break;
            }
        }
    }
    m_listGroupDrive = sorted + remaining;
    const QStringList shown = axisNames.split(QLatin1Char(','));
    for (const ZqGroupWidgetDrive &row : qAsConst(m_listGroupDrive)) {
        m_layoutDrives->addWidget(row.widget);
        // Hidden rows stay in the list and in the layout, so they return in place when all drives
        // are shown.
        row.widget->setVisible(actShowAllDrive->isChecked() || shown.contains(row.label->getName()));
    }
}

void ZqPositionWidget::setTextColor(QWidget *w, const QColor &c, QPalette::ColorRole role)
{
    QPalette p = w->palette();
    // Sets the colour for the disabled and inactive states too, so it does not depend on focus or
    // enabling.
    p.setBrush(QPalette::All, role, c);
    w->setPalette(p);
}

QColor ZqPositionWidget::percentColor(double value)
{
    // Exactly 100 is neutral; 100.1 is already red and 99.9 blue.
    if (value == 100)
        return Qt::black;
    return value > 100 ? Qt::red : Qt::blue;
}

void ZqPositionWidget::updatePosition()
{
    // Refreshed first, because the diameter mode, tool offset, rotation and active codes below are
    // read from m_GCode.
    m_GCode.setData(m_GMachine->getCurGCodeData(), false);
    ZqGPoint p = m_GMachine->getCurrentPositionActivSC();
    // Takes the axis error off the position, for the "real position" display.
    if (actShowRealPos->isChecked())
        p = p - m_GMachine->getAxisErrorPosition();
    for (const ZqGroupWidgetDrive &row : qAsConst(m_listGroupDrive)) {
        const QString name = row.label->getName();
        // X is doubled in diameter mode, so 10 shows as 20, and Z is shown less the tool offset:
        // 50 with an offset of 30 reads 20. The length test matters for the rest, since contains()
        // would also accept an empty name or "AB". A drive with any other name gets no position
        // here.
        if (name == QLatin1String("X"))
            row.label->setGPos(m_GCode.isXDiam() ? p.x * 2 : p.x);
        else if (name == QLatin1String("Z"))
            row.label->setGPos(p.z - m_GCode.getHToolOfst());
        else if (name.size() == 1 && QStringLiteral("YABC").contains(name))
            row.label->setGPos(p.get(name));
        row.label->update();
    }
    updatePauseReturn();
    ZqModulePlanner *mp = planner();
    Taviro *device = m_GMachine->getDevice();
    ZqModuleConnect *link = device ? device->getModuleConnect() : nullptr;
    const bool connected = link && link->isConnect();
    // The planner's last report stands until the controller answers again.
    ui.labelStatusME->setText(connected ? runStatusText(mp) : tr("no controller"));
    setTextColor(ui.labelStatusME, connected ? Qt::black : Qt::red);
    // Rotation of the active coordinate system, 0.00 where none is stored.
    ui.pbRotSC->setText(QString::number(m_GCode.getDataSC(m_GCode.getSC(), QStringLiteral("Rot"), 0.0).toDouble(),
                                        'f', 2));
    labelGCode->setText(m_GCode.getActivGCodeString());
    ui.labelConnect->setEnabled(connected);

    const ZqIOPut *probe = mp ? mp->getInput(ZqModulePlanner::inPlanner_probe) : nullptr;
    // Without a planner or a probe input the probe is shown as off.
    const bool on = probe && probe->isNow();
    const bool safe = m_GMachine->isSafeProbe();
    // Two facts in one picture: ion or ioff for the input's state, with the X variant while
    // isSafeProbe is false.
    ui.labelInProbe->setPixmap(QPixmap(safe ? (on ? QStringLiteral(":/data/icons/ion.png")
                                                  : QStringLiteral(":/data/icons/ioff.png"))
                                            : (on ? QStringLiteral(":/data/icons/ionX.png")
                                                  : QStringLiteral(":/data/icons/ioffX.png"))));
    setTextColor(labelS, m_GMachine->getStateSpindle() == 0 ? Qt::black : Qt::red);
    setTextColor(labelF, mp && mp->getStatus() == 1 ? Qt::red : Qt::black);
    setTextColor(labelPercentF, percentColor(labelPercentF->value()));
    setTextColor(labelPercentS, percentColor(labelPercentS->value()));
}

void ZqPositionWidget::updatePauseReturn()
{
    const QList<ZqGMachine::PauseReturn> moves = m_GMachine->getPauseReturn();
    for (const ZqGroupWidgetDrive &row : qAsConst(m_listGroupDrive)) {
        // Matched by drive pointer, not by position, so the result does not depend on how the rows
        // are sorted. A row without a match gets nullopt, which removes a value shown earlier.
        const auto it = std::find_if(moves.begin(), moves.end(),
                                     [&row](const ZqGMachine::PauseReturn &r) { return r.drive == row.drive; });
        row.label->setPauseReturn(it != moves.end() ? std::optional<double>(it->shown) : std::nullopt);
    }
}

// While a tool change or another M-code holds the run, the planner has
// drained and would read "complete": the run waits, it is not done.
QString ZqPositionWidget::runStatusText(const ZqModulePlanner *mp) const
{
    // Outside a program run the call is treated as empty, so the planner's status is shown.
    const QString call = m_GMachine->isRunGProgram() ? m_GMachine->getRunMGCodeCall() : QString();
    if (call == QLatin1String("M6()") || ZqGMachine::isToolChangeCall(call))
        return tr("tool change");
    // The brackets are dropped for display: "M0()" reads "wait M0".
    if (!call.isEmpty())
        return tr("wait %1").arg(QString(call).remove(QStringLiteral("()")));
    return mp ? statusText(mp->getStatusMovElement()) : QString();
}

void ZqPositionWidget::updateProgress()
{
    const bool running = m_GMachine->isRunGProgram();
    // The progress display and the command line take turns: one is hidden while the other is
    // visible.
    ui.proBar->setVisible(running);
    ui.labelTimeLeft->setVisible(running);
    ui.labelTimePassed->setVisible(running);
    ui.cbExGCode->setVisible(!running);
    ui.cbExGCode->setEnabled(isIdle());
    // Ahead of the early return, because the run controls need updating without a running program
    // as well.
    updateRunControls();
    if (!running)
        return;
    const int n = m_GProgram->getElementCount();
    const ZqGMachine::RunClock clock = m_GMachine->getRunClock();
    ui.labelTimePassed->setText(timeText(clock.elapsedMs / 1000));
    const double left = secondsLeft(clock, m_GMachine, m_GProgram);
    // A question mark stands for an unknown time: a negative estimate, an empty program or no
    // planner.
    ui.labelTimeLeft->setText(left >= 0 && n > 0 && planner() ? timeText(qint64(left)) : QStringLiteral("?"));
    ui.proBar->setValue(percentDone(clock, m_GMachine, m_GProgram));
}

void ZqPositionWidget::updateFlashButtons()
{
    const bool enabled = m_GMachine->isEnable();
    const bool script = m_GMachine->isRunMScript();
    // Checked in order of precedence. A disabled machine flashes red, and in the dark half of the
    // blink the colour of the later cases shows through.
    if (m_flash && !enabled)
        ui.pbOnMachine->setStyleSheet(QLatin1String(redStyle));
    else if (script)
        ui.pbOnMachine->setStyleSheet(QStringLiteral("background-color: yellow ;border-style: solid;"));
    else if (m_GMachine->isAuto())
        ui.pbOnMachine->setStyleSheet(QStringLiteral("background-color: rgb(100, 255, 100); ;border-style: solid;"));
    else
        ui.pbOnMachine->setStyleSheet(QLatin1String(plainStyle));
    // Blinks red while the drive positions are not established, but only on an enabled machine.
    ui.pbFindDrivePos->setStyleSheet(QLatin1String(
        !m_GMachine->isTruPositionGDrives() && m_flash && enabled ? redStyle : plainStyle));

    ZqModulePlanner *mp = planner();
    if (mp) {
        const QString mode = modeIcon(mp->getModeRun());
        // The start button alternates between the red icon and the run mode's icon while something
        // is being executed.
        const bool red = (!isIdle() || script) && m_flash;
        pbStart->setIcon(QIcon(red ? QStringLiteral(":/data/icons/play_red.png") : mode));
        pbPause->setIcon(QIcon(inputIcon(mp->getInput(ZqModulePlanner::inPlanner_pause), mp->isIgnorePause(), m_flash,
                                         QStringLiteral(":/data/icons/pause.png"))));
        pbStop->setIcon(QIcon(inputIcon(mp->getInput(ZqModulePlanner::inPlanner_stop), mp->isIgnoreStop(), m_flash,
                                        QStringLiteral(":/data/icons/stop.png"))));
    }
    // Toggled last so that all buttons of one call share the same phase; a full blink takes two
    // calls.
    m_flash = !m_flash;
}

void ZqPositionWidget::updateFSLabel()
{
    // The machine's feed value is multiplied by 60 for display: 25 reads 1500. The spindle value
    // is shown as it is.
    labelF->setData(double(m_GMachine->getCurFxyz()) * 60, 0);
    labelS->setData(double(m_GMachine->getCurSOut()), 0);
}

// Takes no state from the signal but asks the machine, so it can be called at any time and in any
// order.
void ZqPositionWidget::updateEnableMoved()
{
    const bool busy = m_GMachine->isBusy();
    m_editDisabled = busy;
    ui.pbFindDrivePos->setEnabled(!busy);
    ui.pbRotSC->setEnabled(!busy);
    // Being busy alone does not lock the command line here, a running program does; updateProgress
    // applies its own, stricter test at each tick.
    ui.cbExGCode->setEnabled(!(busy && m_GMachine->isRunGProgram()));
    setTextColor(ui.cbExGCode, m_GMachine->isAutoStartGCode() ? Qt::red : Qt::black, QPalette::Text);
}

bool ZqPositionWidget::eventFilter(QObject *obj, QEvent *e)
{
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(e);
        // The key may be delivered to the combo box or to its inner line edit, so both count as
        // the command line.
        const bool commandLine = obj == ui.cbExGCode || obj == ui.cbExGCode->lineEdit();
        if (commandLine && key->key() == Qt::Key_Tab) {
            // Tab moves the focus to the panel itself, and consuming the event prevents the usual
            // jump to the next control.
            setFocus(Qt::MouseFocusReason);
            return true;
        }
        // Before the pause test, which may return early: a pause key pressed together with Control
        // must still cancel the bare-Control state.
        watchStopKey(obj, key);
        if (isPauseKey(obj, key)) {
            // Through the button, so a disabled pause button also disables the key.
            pbPause->click();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease:
    // Qt offers a key as ShortcutOverride first and sends no KeyPress if a shortcut takes it.
    // Without this case the C of Ctrl+C could go unnoticed and releasing Control would stop the
    // machine.
    case QEvent::ShortcutOverride:
        watchStopKey(obj, static_cast<QKeyEvent *>(e));
        break;
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A click, wheel step or shortcut while Control is down makes it a modifier, so its
        // release must not stop.
        m_bareControl = false;
        break;
    case QEvent::WindowDeactivate:
        // A key jog whose release will not come here: the focus may sit in a
        // child of the panel, whose loss the panel does not see.
        if (obj == window()) {
            m_bareControl = false;
            // Releases jogs only if a key is held, a release is still pending or the fast button
            // is down; otherwise losing the window changes nothing.
            if (!m_heldKeys.isEmpty() || !m_pendingReleases.isEmpty() || pbFast->isDown())
                releaseJogKeys();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(obj, e);
}

// The stop key is Control alone: pressed and released in this window with
// no other key, click or wheel between, so Ctrl+C or Ctrl+wheel stop nothing.
// The release clicks once, where it first reaches a widget.
void ZqPositionWidget::watchStopKey(QObject *obj, const QKeyEvent *key)
{
    if (key->key() != Qt::Key_Control) {
        m_bareControl = false;
        return;
    }
    // Repeats of a held Control are ignored and leave the state as it is, so a long press still
    // stops on release.
    if (key->isAutoRepeat() || !isStopKeyTarget(obj))
        return;
    if (key->type() == QEvent::KeyPress) {
        m_bareControl = true;
    } else if (key->type() == QEvent::KeyRelease && m_bareControl) {
        // Cleared before the click: the filter may see the same release again on another object,
        // and that must not click twice.
        m_bareControl = false;
        pbStop->click();
    }
}

// Connected by hand to clicked in initElementControls: the button does not exist yet when setupUi
// runs, so its name creates no connection. The new value reaches the machine through the label's
// valueChanged.
void ZqPositionWidget::on_pbMinusFper_pressed()
{
    labelPercentF->setValue(labelPercentF->value() - m_stepF);
}

void ZqPositionWidget::on_pbPlusFper_pressed()
{
    labelPercentF->setValue(labelPercentF->value() + m_stepF);
}

// Works like the feed buttons, with its own step; labelPercentS passes the value on to
// setPercentS.
void ZqPositionWidget::on_pbMinusSper_pressed()
{
    labelPercentS->setValue(labelPercentS->value() - m_stepS);
}

void ZqPositionWidget::on_pbPlusSper_pressed()
{
    labelPercentS->setValue(labelPercentS->value() + m_stepS);
}
