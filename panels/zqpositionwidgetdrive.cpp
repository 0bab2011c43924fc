// The position panel's actions on a drive and on the coordinate systems:
// the drive menu and position entries, teach, PID, rotation, G28, the S
// correction table and the probe indicator.
#include "zqpositionwidget.h"

#include "sgprobe.h"
#include "zqaxis.h"
#include "zqdialogplacement.h"
#include "zqdrive.h"
#include "zqeditpoint.h"
#include "zqenternum.h"
#include "zqgaxislabel.h"
#include "zqgdrive.h"
#include "zqgmachine.h"
#include "zqgvalue.h"
#include "zqlabel.h"
#include "zqlogpanels.h"
#include "zqvaluelabel.h"

#include <QActionGroup>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QToolButton>

namespace {
// Only these six names get the halving entry in the drive menu. Any other drive name is offered
// just the zero entry.
const QStringList gAxes = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
                           QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};

// The entry's number box selected and focused, ready for typing.
void focusValue(ZqEnterNum &d)
{
    d.ui.doubleSpinBox->selectAll();
    d.ui.doubleSpinBox->setFocus(Qt::OtherFocusReason);
}
} // namespace

// Works only as a slot of a ZqGAxisLabel signal: the label comes from sender(), so a direct call
// finds none and does nothing. A press on the name opens the menu. Any other press type goes to
// the entry box, which hands the type on to setPosition to choose the coordinate system.
void ZqPositionWidget::onPushDrive(QString nameDrive, int type)
{
    if (m_editDisabled) {
        qCDebug(lcPanels) << "ZqPositionWidget::onPushDrive disButton" << true;
        return;
    }
    auto *label = qobject_cast<ZqGAxisLabel *>(sender());
    if (!label)
        return;
    if (type == ZqGAxisLabel::pressName)
        openDriveMenu(label, nameDrive);
    else
        enterPosition(label, nameDrive, type);
}

// The name is looked up as a G drive first, and a value accepted there is written by setPosition
// according to the press type. Only a name with no G drive falls through to the plain drive, whose
// position is written directly. Cancelling changes nothing on either path.
void ZqPositionWidget::enterPosition(ZqGAxisLabel *label, const QString &nameDrive, int type)
{
    ZqEnterNum d(this);
    d.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // A position the interpreter refuses would refuse every move after it.
    d.ui.doubleSpinBox->setRange(-ZqGValue::maxValue, ZqGValue::maxValue);
    d.show();
    movDialogToDesktop(label, &d);
    if (ZqGDrive *g = m_GMachine->getGDrive(nameDrive, false)) {
        // Only the G53 entry starts from the present position. The work coordinate entry shows its
        // system's number but is not prefilled.
        if (type == ZqGAxisLabel::pressRight) {
            d.ui.label->setText(nameDrive + QStringLiteral("(G53)="));
            d.ui.doubleSpinBox->setValue(g->position());
        } else {
            // The label adds 53 to the system index, so index 1 reads "(G54)=".
            const int i = m_GMachine->getGCode()->getSC();
            d.ui.label->setText(nameDrive + QStringLiteral("(G") + QString::number(i + 53, 'g', 6)
                                + QStringLiteral(")="));
        }
        focusValue(d);
        if (d.exec() == QDialog::Accepted)
            setPosition(nameDrive, d.ui.doubleSpinBox->value(), type);
        return;
    }
    // The label's drive serves only as a condition here. The drive that gets written is looked up
    // by name below, and that lookup may also find none.
    if (!label->getDrive())
        return;
    ZqDrive *drive = m_GMachine->getDrive(nameDrive, false);
    if (!drive)
        return;
    d.ui.label->setText(nameDrive + QStringLiteral("="));
    d.ui.doubleSpinBox->setValue(drive->position());
    focusValue(d);
    if (d.exec() == QDialog::Accepted)
        drive->setPosition(d.ui.doubleSpinBox->value());
}

// A middle press writes the position in the current work system, a right press the machine
// position. Any other type writes nothing.
void ZqPositionWidget::setPosition(QString nameDrive, double pos, int type)
{
    if (type == ZqGAxisLabel::pressMiddle)
        m_GMachine->setCurPositionSC(nameDrive, pos);
    else if (type == ZqGAxisLabel::pressRight)
        m_GMachine->setCurPosition(nameDrive, pos);
}

// The menu is built anew for each click, so its entries and check marks reflect the machine's
// state at that moment. The label may have no drive. The entries that work by name remain then,
// while PID, alarm reset and enable are left out.
void ZqPositionWidget::openDriveMenu(ZqGAxisLabel *label, const QString &nameDrive)
{
    ZqDrive *drive = label->getDrive();
    QMenu menu(this);
    menu.addAction(drive ? drive->getName() : nameDrive)->setEnabled(false);
    QMenu *position = menu.addMenu(tr("Position"));
    position->addAction(tr("0"), this, [this, nameDrive] { m_GMachine->setCurPositionSC(nameDrive, 0); });
    if (gAxes.contains(nameDrive))
        position->addAction(tr("1/2"), this, [this, nameDrive] {
            // Halving puts the zero midway between two edges. With zero set at one edge and the
            // axis moved to 40 at the other, the position becomes 20, so zero now lies in the
            // middle.
            m_GMachine->setCurPositionSC(nameDrive, m_GMachine->getCurPositionSC(nameDrive) * 0.5);
        });
    if (nameDrive == QLatin1String("Z")) {
        if (m_GMachine->isPauseHeightOn())
            menu.addAction(tr("set H pause"), this,
                           [this, nameDrive] { m_GMachine->setPauseHeight(m_GMachine->getCurPosition(nameDrive)); });
        const ZqGCode *g = m_GMachine->getGCode();
        const ZqGCodeData data = m_GMachine->getCurGCodeData();
        // A tool length can be worked out only while G43 or G44 is in force and H selects a tool.
        // H is cut to an integer first, so 0.5 counts as no tool.
        if ((data->GCode[43] || data->GCode[44]) && qint16(g->getValue('H')) != 0)
            menu.addAction(tr("calc H tool"), this, [this, label] { calcHTool(label); });
    }
    QMenu *action = menu.addMenu(tr("Action"));
    action->addAction(tr("Find"), this, [this, nameDrive] { m_GMachine->goDriveFind(nameDrive); });
    // The drive is looked up when the entry is chosen, not when the menu is built, and a name
    // without a drive does nothing.
    action->addAction(tr("Reset Find"), this, [this, nameDrive] {
        if (ZqDrive *d = m_GMachine->getDrive(nameDrive, false))
            d->setTruPosition(false);
    });
    action->addAction(tr("Verify"), this, [this, nameDrive] { m_GMachine->goDriveVerify(nameDrive); });
    action->addAction(tr("Teach"), this, [this, nameDrive] { onTeachAxis(nameDrive); });
    if (drive) {
        // The menu is its parent, so the submenu is deleted with it even when it stays empty and
        // is never added.
        auto *pid = new QMenu(tr("pid"), &menu);
        // Only axes with an encoder step motor get a PID entry. A drive can have several axes, so
        // each entry carries its own axis.
        for (ZqAxis *axis : drive->getAxisList())
            if (axis->getTypeMotor() == ZqAxis::AXIS_encoderStepMotor)
                pid->addAction(QStringLiteral("Axis %1").arg(axis->getIndex()), this,
                               [this, axis] { onEditPidAxis(axis); });
        if (!pid->isEmpty())
            menu.addMenu(pid);
        menu.addAction(tr("Reset alarm"), drive, &ZqDrive::resetAlarm);
        QAction *enable = menu.addAction(tr("Enable"));
        enable->setCheckable(true);
        // Set before the connection is made: toggled also fires on setChecked, and showing the
        // present state would otherwise call setEnable on the drive.
        enable->setChecked(drive->isEnable());
        connect(enable, &QAction::toggled, drive, qOverload<bool>(&ZqDrive::setEnable));
    }
    menu.exec(label->mapToGlobal(pos()));
}

// The tool length that makes the work Z read what the operator entered.
// The table's H is the length without the wear Hw, which applies on top.
void ZqPositionWidget::calcHTool(ZqGAxisLabel *label)
{
    ZqEnterNum d(this);
    d.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    d.show();
    movDialogToDesktop(label, &d);
    d.ui.label->setText(QStringLiteral("Enter current Z="));
    d.ui.doubleSpinBox->setValue(m_GMachine->getCurPositionSC(QStringLiteral("Z")));
    focusValue(d);
    if (d.exec() != QDialog::Accepted)
        return;
    ZqGCode *g = m_GMachine->getGCode();
    // Read again after the dialog closes, so the calculation uses the position at acceptance and
    // not the one prefilled earlier.
    const double c = m_GMachine->getCurPositionSC(QStringLiteral("Z"));
    const double e = d.ui.doubleSpinBox->value();
    const double o = g->getHToolOfst();
    const int n = int(g->getValue('H'));
    // The offset already in force is taken back out of the reading. Under G43, a reading of 12, an
    // entry of 10 and an offset of 50 give 52. Under G44 the signs turn round: the same reading
    // and entry with an offset of -50 give 48.
    const double length = m_GMachine->getCurGCodeData()->GCode[43] ? (c - e) + o : (e - c) - o;
    // The wear is subtracted because it is applied again on top of H. A length of 52 with a wear
    // of 0.5 is stored as 51.5.
    g->setHTool(n, length - g->getDataToolNum(n, QStringLiteral("Hw"), 0));
}

// The accepted position is written to the drive before the teach starts. Cancelling skips both
// steps.
void ZqPositionWidget::onTeachAxis(const QString &name)
{
    ZqDrive *drive = m_GMachine->getDrive(name, false);
    if (!drive)
        return;
    ZqEnterNum d(this);
    d.ui.label->setText(tr("Current position Drive ") + name + QStringLiteral(" = "));
    d.ui.doubleSpinBox->setValue(drive->position());
    if (d.exec() == QDialog::Accepted) {
        drive->setPosition(d.ui.doubleSpinBox->value());
        m_GMachine->goDriveTeach(name);
    }
}

void ZqPositionWidget::onEditPidAxis(ZqAxis *axis)
{
    emit editPidRequested(axis, QStringLiteral("Axis %1").arg(axis->getIndex()));
}

// The entered angle replaces the stored rotation of the current system, whereas onPBRotSCRef adds
// to it.
void ZqPositionWidget::onPBRotSC()
{
    if (m_editDisabled)
        return;
    ZqEnterNum d(this);
    d.ui.label->setText(QStringLiteral("Rxy="));
    d.ui.doubleSpinBox->setSuffix(tr("gr"));
    d.show();
    if (d.exec() == QDialog::Accepted) {
        ZqGCode *g = m_GMachine->getGCode();
        g->setDataSC(g->getSC(), QStringLiteral("Rot"), d.ui.doubleSpinBox->value());
    }
}

void ZqPositionWidget::onPBRotSCRef()
{
    ZqGCode *g = m_GMachine->getGCode();
    const int i = g->getSC();
    const ZqGPoint p = m_GMachine->getCurrentPositionActivSC();
    const double a = g->calcRotSC(i, p.x, p.y);
    const double r = g->getDataSC(i, QStringLiteral("Rot"), 0.0).toDouble();
    g->setDataSC(i, QStringLiteral("Rot"), r + a);
}

// Serves both rotation points, with n being 0 or 1 from the two slots below.
void ZqPositionWidget::editRotPoint(int n)
{
    ZqGCode *g = m_GMachine->getGCode();
    const ZqGPoint point = g->getRotPointSC(g->getActivSC(), n);
    ZqEditPoint d;
    d.setNameData(QStringLiteral("X,Y,Z"));
    d.setValueStr(point.toString());
    d.show();
    if (d.exec() != QDialog::Accepted)
        return;
    qCDebug(lcPanels) << "update rotPoint";
    // The text is parsed into a new point, so values of the old one carry over only through the
    // text the operator accepted.
    ZqGPoint edited;
    edited.fromString(d.getValueStr());
    g->setRotPointSC(g->getActivSC(), n, edited);
}

void ZqPositionWidget::onPBsetP0()
{
    editRotPoint(0);
}

void ZqPositionWidget::onPBsetP1()
{
    editRotPoint(1);
}

void ZqPositionWidget::onPBsetG28()
{
    ZqGCode *g = m_GMachine->getGCode();
    ZqEditPoint d;
    d.setNameData(QStringLiteral("X,Y,Z,A,B,C"));
    d.ui.label->setText(tr("enter G28 position"));
    d.setValueStr(g->getData()->positionG28.toString());
    d.show();
    if (d.exec() != QDialog::Accepted)
        return;
    ZqGPoint p;
    p.fromString(d.getValueStr());
    setG28(p);
}

void ZqPositionWidget::onPBgetG28()
{
    // The position is read after the answer, so a move made while the question is open is
    // included.
    if (QMessageBox::question(this, tr("Question:"), tr("are you sure?"), QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        setG28(m_GMachine->getCurrentPosition(true));
}

// Both the typed and the current position end here. All nine axis letters are written, so the
// whole stored G28 position is replaced.
void ZqPositionWidget::setG28(const ZqGPoint &p)
{
    ZqGCode *g = m_GMachine->getGCode();
    for (const QChar name : QStringLiteral("XYZABCUVW"))
        g->setPositionG28(name, p.get(name));
}

void ZqPositionWidget::onSetSCor()
{
    if (QMessageBox::question(this, tr("Question"), tr("set correct S?"), QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    // The correction is taken before the S percent goes back to 100, because the reset discards
    // the percent the operator had set.
    m_GMachine->addCurrentSCor();
    labelPercentS->setValue(100);
}

void ZqPositionWidget::onClearSCorList()
{
    if (QMessageBox::question(this, tr("Question"), tr("Delete all data correct S?"),
                              QMessageBox::Ok | QMessageBox::Cancel)
        == QMessageBox::Ok)
        m_GMachine->clearSCorList();
}

// Clicks are matched against the widgets' geometry, which is relative to their parent, so these
// widgets must stay placed directly on the panel. A press arrives here only if the widget under it
// does not accept it.
void ZqPositionWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->pos();
    if (labelS->geometry().contains(at)) {
        QMenu menu(this);
        menu.addAction(tr("set S correct"), this, &ZqPositionWidget::onSetSCor);
        menu.addAction(tr("clear correct"), this, &ZqPositionWidget::onClearSCorList);
        menu.exec(labelS->mapToGlobal(pos()));
    } else if (pbJogDist->geometry().contains(at)) {
        // Any mouse button advances the step. nextJogDist stops running jogs first and wraps round
        // to entry 0, which calcStepMov treats as continuous jogging.
        nextJogDist();
    } else if (ui.labelInProbe->geometry().contains(at)) {
        if (event->button() == Qt::LeftButton)
            m_GMachine->setAutoSafeProbe(!m_GMachine->isSafeProbe());
        else if (event->button() == Qt::RightButton)
            openProbeMenu();
    }
}

void ZqPositionWidget::openProbeMenu()
{
    QMenu menu(this);
    QAction *autoset = menu.addAction(tr("autoset"));
    autoset->setCheckable(true);
    autoset->setChecked(m_GMachine->isEnableAutoSafeProbe());
    // triggered fires on the operator's choice and not on setChecked, so marking the present state
    // changes no setting.
    connect(autoset, &QAction::triggered, this,
            [this] { m_GMachine->setEnableAutoSafeProbe(!m_GMachine->isEnableAutoSafeProbe()); });
    menu.addSeparator();
    QActionGroup group(this);
    const QStringList actions = {tr("no action"), tr("SD stop"), tr("EMG stop")};
    // The position in the list is the value stored: 0 for no action, 1 for SD stop, 2 for EMG
    // stop. Reordering the texts would change what each entry sets.
    for (int i = 0; i < actions.size(); ++i) {
        QAction *a = menu.addAction(actions.at(i));
        a->setCheckable(true);
        group.addAction(a);   // in the group first: its exclusion applies to the checks below
        a->setChecked(m_GMachine->getActSafeProbe() == i);
        connect(a, &QAction::triggered, this, [this, i] { m_GMachine->setActSafeProbe(i); });
    }
    menu.addSeparator();
    QAction *simulation = menu.addAction(tr("Simulation"));
    simulation->setCheckable(true);
    group.addAction(simulation);
    simulation->setChecked(SGProbe::simulation);
    // The flag is a static of SGProbe and not a setting of this machine object, so it applies
    // wherever the program reads it.
    connect(simulation, &QAction::triggered, this, [] { SGProbe::simulation = !SGProbe::simulation; });
    menu.exec(ui.labelInProbe->mapToGlobal(pos()));
}
