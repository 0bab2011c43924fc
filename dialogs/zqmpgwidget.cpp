/*
 * Mirrors a hand wheel's selection in button groups and sends the operator's choices to it. The
 * constructor numbers the buttons, connectMPG() wires both directions and update() loads the
 * present state. Keys are turned into button clicks, so they take the same path as the mouse. The
 * button ids are the wheel's own index values, which is what lets commands and reports share them.
 */
#include "zqmpgwidget.h"

#include "zqmpg.h"

#include <QKeyEvent>

ZqMPGWidget::ZqMPGWidget(ZqMPG *mpg, QWidget *parent) : QWidget(parent), mpg(mpg)
{
    ui.setupUi(this);
    // The place in the list is both the id sent to the wheel and the digit key that selects it:
    // rbOff is 0, rb6 is 6.
    const QList<QRadioButton *> axis = {ui.rbOff, ui.rbX, ui.rbY, ui.rbZ, ui.rb4, ui.rb5, ui.rb6};
    for (int id = 0; id < axis.size(); ++id)
        ui.buttonGroupAxis->setId(axis.at(id), id);
    ui.buttonGroupX->setId(ui.rbX1, 1);
    ui.buttonGroupX->setId(ui.rbX10, 2);
    ui.buttonGroupX->setId(ui.rbX100, 3);
    if (mpg)
        connectMPG();
    update();
}

// Clicks send (again, also on the checked button); reports only check, and
// a programmatic check emits no click, so nothing echoes back.
void ZqMPGWidget::connectMPG()
{
    // The direct connections run the setters at once in the clicking thread, even if the wheel
    // lives in another one; with the wheel as context they end when it is destroyed.
    ZqMPG *wheel = mpg;
    connect(ui.buttonGroupAxis, &QButtonGroup::idClicked, wheel, [wheel](int id) { wheel->setIndexAxis(uchar(id)); },
            Qt::DirectConnection);
    connect(ui.buttonGroupX, &QButtonGroup::idClicked, wheel, [wheel](int id) { wheel->setIndexX(uchar(id)); },
            Qt::DirectConnection);
    connect(ui.cbVmode, &QCheckBox::clicked, wheel, [wheel](bool on) { wheel->setVmode(on ? 1 : 0); },
            Qt::DirectConnection);
    connect(wheel, &ZqMPG::changedCurIndexAxis, this, [this](uchar id) { checkId(ui.buttonGroupAxis, id); });
    connect(wheel, &ZqMPG::changedCurIndexX, this, [this](uchar id) { checkId(ui.buttonGroupX, id); });
    connect(wheel, &ZqMPG::changedCurVmode, ui.cbVmode, &QCheckBox::setChecked);
}

void ZqMPGWidget::checkId(QButtonGroup *group, int id)
{
    // An id without a button leaves the selection as it is.
    if (QAbstractButton *button = group->button(id))
        button->setChecked(true);
}

void ZqMPGWidget::update()
{
    if (!mpg) {
        setEnabled(false);
        return;
    }
    // The flags are read only here, so a change of them shows after the next update().
    const quint8 flag = mpg->getFlag();
    ui.groupBoxAxis->setEnabled(flag & ZqMPG::flagAxisByHost);
    ui.groupBoxX->setEnabled(flag & ZqMPG::flagXByHost);
    ui.groupBoxV->setEnabled(flag & ZqMPG::flagVmodeByHost);
    checkId(ui.buttonGroupAxis, mpg->getCurIndexAxis());
    checkId(ui.buttonGroupX, mpg->getCurIndexX());
    ui.cbVmode->setChecked(mpg->getCurVmode());
}

// A held key would repeat the selection command: only the first press counts.
void ZqMPGWidget::keyPressEvent(QKeyEvent *event)
{
    QAbstractButton *button = event->isAutoRepeat() ? nullptr : buttonOfKey(event->key());
    if (!button) {
        QWidget::keyPressEvent(event);
        return;
    }
    button->click();
    event->accept();
}

// The button a key clicks, when its group is usable.
QAbstractButton *ZqMPGWidget::buttonOfKey(int key) const
{
    if (ui.groupBoxAxis->isEnabled() && key >= Qt::Key_0 && key <= Qt::Key_6)
        return ui.buttonGroupAxis->button(key - Qt::Key_0);
    if (ui.groupBoxX->isEnabled()) {
        switch (key) {
        case Qt::Key_Q: return ui.rbX1;
        case Qt::Key_W: return ui.rbX10;
        case Qt::Key_E: return ui.rbX100;
        }
    }
    if (ui.groupBoxV->isEnabled() && key == Qt::Key_V)
        return ui.cbVmode;
    return nullptr;
}
