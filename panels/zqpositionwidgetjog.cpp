// The position panel's jogging: the row buttons, the jog step and percent,
// the fast button, the keyboard map and the stop on focus loss.
#include "zqpositionwidget.h"

#include "zqdrive.h"
#include "zqenternum.h"
#include "zqgaxislabel.h"
#include "zqgmachine.h"
#include "zqlogpanels.h"
#include "zqvaluelabel.h"

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QToolButton>

namespace {
// Which row button a key moves: the axis letter and its plus or minus
// button, on a turning machine and on a milling or plasma machine.
struct KeyMapEntry
{
    int key;
    char turnAxis;
    bool turnPlus;
    char millAxis;
    bool millPlus;
};

const KeyMapEntry arrowKeys[] = {
    {Qt::Key_Up, 'X', true, 'Y', true},         {Qt::Key_Down, 'X', false, 'Y', false},
    {Qt::Key_Left, 'Z', false, 'X', false},     {Qt::Key_Right, 'Z', true, 'X', true},
    {Qt::Key_PageUp, 'Y', true, 'Z', true},     {Qt::Key_PageDown, 'Y', false, 'Z', false},
};

// The same on every machine type.
const KeyMapEntry letterKeys[] = {
    {Qt::Key_A, 'A', true, 'A', true},   {Qt::Key_Z, 'A', false, 'A', false},
    {Qt::Key_S, 'B', true, 'B', true},   {Qt::Key_X, 'B', false, 'B', false},
    {Qt::Key_D, 'C', true, 'C', true},   {Qt::Key_C, 'C', false, 'C', false},
};

const QString focusMark = QStringLiteral("*");
} // namespace

void ZqPositionWidget::onPBAxis(QString name, int rot, bool press)
{
    qCDebug(lcPanels) << name << "onPBAxis" << rot << press;
    name = m_GMachine->getNameDriveGDrive(name);
    if (press) {
        const bool fast = pbFast->isDown();
        const double percent = fast ? 100 : sbPercentManual->value();
        m_GMachine->setPercentManual(percent);
        const float step = fast ? 0 : calcStepMov();
        // Whether the release stops it is decided now, not by the state at release.
        if (step == 0)
            m_continuousJogs.insert(name);
        else
            m_continuousJogs.remove(name);
        m_GMachine->goDriveManual(name, rot * (percent / 100), step, isManualTracking());
        return;
    }
    if (m_continuousJogs.remove(name))
        m_GMachine->goDriveManual(name, 0, 0, false);
}

float ZqPositionWidget::calcStepMov() const
{
    return m_iJogDist == 0 ? 0 : pbJogDist->text().toFloat();
}

void ZqPositionWidget::setJogDistStr(const QString &text)
{
    m_jogDistList = text.split(QLatin1Char(','));
}

void ZqPositionWidget::nextJogDist()
{
    stopJogs();
    m_iJogDist = m_iJogDist + 1 >= m_jogDistList.size() ? 0 : m_iJogDist + 1;
    pbJogDist->setText(m_jogDistList.value(m_iJogDist));
}

void ZqPositionWidget::setStep()
{
    ZqEnterNum d(this);
    d.ui.label->setText(tr("Enter step one move"));
    d.ui.doubleSpinBox->setMinimum(0.001);
    d.ui.doubleSpinBox->setMaximum(10000);
    d.ui.doubleSpinBox->setValue(1);
    d.show();
    if (d.exec() != QDialog::Accepted)
        return;
    stopJogs();
    m_iJogDist = 1;
    pbJogDist->setText(QString::number(d.ui.doubleSpinBox->value(), 'g', 6));
}

// Every jog button up and every drive in a manual move stopped, however it
// was started (a key, a button, the hand wheel).
void ZqPositionWidget::stopJogs()
{
    for (const ZqGroupWidgetDrive &row : qAsConst(m_listGroupDrive)) {
        row.plus->setDown(false);
        row.minus->setDown(false);
        if (row.drive->isFlag(DRF_MANUAL) && row.drive->isActiv())
            row.drive->startStop();
    }
}

void ZqPositionWidget::on_pbFast_pressed()
{
    m_lastPercentManual = sbPercentManual->value();
    m_GMachine->setPercentManual(100);
}

void ZqPositionWidget::on_pbFast_released()
{
    m_GMachine->setPercentManual(m_lastPercentManual);
}

void ZqPositionWidget::setFocusElement(char c)
{
    const auto unmark = [](QString suffix) { return suffix.left(suffix.size() - 1); };
    if (labelPercentF->suffix().endsWith(focusMark))
        labelPercentF->setSuffix(unmark(labelPercentF->suffix()));
    else if (sbPercentManual->suffix().endsWith(focusMark))
        sbPercentManual->setSuffix(unmark(sbPercentManual->suffix()));
    else if (labelPercentS->suffix().endsWith(focusMark))
        labelPercentS->setSuffix(unmark(labelPercentS->suffix()));
    if (c == 'F')
        labelPercentF->setSuffix(labelPercentF->suffix() + focusMark);
    else if (c == 'S')
        labelPercentS->setSuffix(labelPercentS->suffix() + focusMark);
    else if (c == 'J')
        sbPercentManual->setSuffix(sbPercentManual->suffix() + focusMark);
    labelPercentF->update();
    labelPercentS->update();
    m_focusElement = c;
}

void ZqPositionWidget::stepOverride(int sign)
{
    ZqValueLabel *label = m_focusElement == 'F' ? labelPercentF : m_focusElement == 'S' ? labelPercentS : nullptr;
    if (!label)
        return;
    const double step = m_focusElement == 'F' ? m_stepF : m_stepS;
    const double value = qBound(label->minimum(), label->value() + sign * step, label->maximum());
    if (value != label->value())
        label->setValue(value);
}

void ZqPositionWidget::on_pbPlus_pressed()
{
    stepOverride(+1);
}

void ZqPositionWidget::on_pbMinus_pressed()
{
    stepOverride(-1);
}

QToolButton *ZqPositionWidget::rowButton(const QString &name, bool plus) const
{
    QToolButton *found = nullptr;
    for (const ZqGroupWidgetDrive &row : m_listGroupDrive)
        if (row.label->getName() == name)
            found = plus ? row.plus : row.minus;
    return found;
}

ZqPositionWidget::KeyJog ZqPositionWidget::keyJog(int key)
{
    const int type = machineType();
    const bool mill = type == ZqGMachine::typeMill || type == ZqGMachine::typePlasma;
    const auto find = [key](const auto &table) -> const KeyMapEntry * {
        for (const KeyMapEntry &e : table)
            if (e.key == key)
                return &e;
        return nullptr;
    };
    const KeyMapEntry *e = find(letterKeys);
    if (!e && (mill || type == ZqGMachine::typeTurn))
        e = find(arrowKeys);
    if (!e)
        return {};
    const char axis = mill ? e->millAxis : e->turnAxis;
    const bool plus = mill ? e->millPlus : e->turnPlus;
    const bool inverted = m_GMachine->getChangedXYDir() && (axis == 'X' || axis == 'Y');
    KeyJog jog;
    jog.axis = QString(QLatin1Char(axis));
    jog.button = rowButton(jog.axis, plus);
    jog.rot = (plus != inverted) ? 1 : -1;
    return jog;
}

// A held key reaches us as presses and releases in pairs of one time stamp
// (the window system's auto-repeat), which the toolkit does not always mark
// as repeats. So a release waits a moment for a press of its time stamp,
// and a key already held starts nothing. Events without a time stamp (0)
// cannot be paired: their release acts at once.
bool ZqPositionWidget::isRepeat(const QKeyEvent *event)
{
    const int key = event->key();
    if (event->isAutoRepeat())
        return true;
    const auto pending = m_pendingReleases.find(key);
    if (pending != m_pendingReleases.end()) {
        const bool repeat = pending.value() == event->timestamp();   // never 0: see the release
        m_pendingReleases.erase(pending);
        if (repeat)
            return true;
        releaseKey(key);
    }
    return m_heldKeys.contains(key);
}

void ZqPositionWidget::releaseKey(int key)
{
    m_heldKeys.remove(key);
    // A button disabled since the press still lets its continuous jog stop.
    const KeyJog jog = keyJog(key);
    if (jog.button) {
        jog.button->setDown(false);
        onPBAxis(jog.axis, 1, false);
    }
}

void ZqPositionWidget::releasePendingKeys()
{
    const QList<int> keys = m_pendingReleases.keys();
    m_pendingReleases.clear();
    for (int key : keys)
        releaseKey(key);
}

void ZqPositionWidget::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    const int key = event->key();
    if (key == Qt::Key_Plus || key == Qt::Key_Minus) {
        stepOverride(key == Qt::Key_Plus ? 1 : -1);
        return;
    }
    if (isRepeat(event))
        return;
    qCDebug(lcPanels) << "ZqPositionWidget press" << key;
    const KeyJog jog = keyJog(key);
    if (jog.button && jog.button->isEnabled()) {
        jog.button->setDown(true);
        m_heldKeys.insert(key);
        onPBAxis(jog.axis, jog.rot, true);
    }
    switch (key) {
    case Qt::Key_J: setFocusElement('J'); break;
    case Qt::Key_F: setFocusElement('F'); break;
    case Qt::Key_S: setFocusElement('S'); break;
    case Qt::Key_Shift:
        pbFast->setDown(true);
        on_pbFast_pressed();
        break;
    default: break;
    }
}

void ZqPositionWidget::keyReleaseEvent(QKeyEvent *event)
{
    event->accept();
    if (event->isAutoRepeat())
        return;
    const int key = event->key();
    qCDebug(lcPanels) << "ZqPositionWidget release" << key;
    if (m_heldKeys.contains(key) && event->timestamp() != 0) {
        m_pendingReleases.insert(key, event->timestamp());
        m_releaseTimer->start();
        return;
    }
    releaseKey(key);
    if (key == Qt::Key_Shift) {
        pbFast->setDown(false);
        on_pbFast_released();
    }
}

// Also when the window is deactivated: a release that never comes ends no jog.
void ZqPositionWidget::focusOutEvent(QFocusEvent *)
{
    releaseJogKeys();
}

void ZqPositionWidget::releaseJogKeys()
{
    qCDebug(lcPanels) << "ZqPositionWidget focus lost: jogs stopped";
    m_releaseTimer->stop();
    m_pendingReleases.clear();
    m_heldKeys.clear();
    stopJogs();
    if (pbFast->isDown()) {
        pbFast->setDown(false);
        on_pbFast_released();
    }
}
