// The homing logics the axis pages' inputs can carry out, the fields each
// logic uses, and the verification that runs before anything is saved.

#include "zqaxiswidget.h"
#include "zqdrivewidget.h"

#include <QMessageBox>

namespace {

// Inputs 0 and 1 are the controller's constant inputs, never a sensor.
bool isSensor(int input)
{
    // A lower index therefore counts as no sensor, both when the logics are offered and when they
    // are verified.
    return input >= 2;
}

struct Sensor
{
    // The input number the axis page has assigned to this role, to be tested with isSensor().
    int index;
    // Zero means the input has no stop action; any other value counts as one.
    int action;
    const char *name;
};

enum class Role { ORG, PEL, MEL };

Sensor sensorOf(const ZqAxisWidget *page, Role role)
{
    // The default branch serves MEL, so a role added to the enum would be read as MEL until it
    // gets a case of its own.
    switch (role) {
    case Role::ORG: return {page->getIndexInORG(), page->getActInORG(), " (inORG)"};
    case Role::PEL: return {page->getIndexInPEL(), page->getActInPEL(), " (inPEL)"};
    default: return {page->getIndexInMEL(), page->getActInMEL(), " (inMEL)"};
    }
}

bool usesHome(int logic)
{
    // False for the two logics without a search, which keeps the position, timeout and return feed
    // fields disabled for them.
    return logic != ZqDrive::noFind && logic != ZqDrive::noFindHome;
}

// The tag carries the newline that ends a page's line in the verification text, so callers append
// it last and add none themselves.
QString axisTag(const ZqAxisWidget *page)
{
    return QStringLiteral("(Axis-") + QString::number(page->getAxis()->getIndex()) + QStringLiteral(")\n");
}

} // namespace

void ZqDriveWidget::updateItemsFindLogic()
{
    // True only if the role's input is a real sensor on all pages and its stop action is present
    // or absent as asked; a drive without pages passes. With ORG on inputs 5 and 6, one with an
    // action and one without, both every(ORG, true) and every(ORG, false) are false, so none of
    // the three ORG logics is offered.
    const auto every = [this](Role role, bool action) {
        for (const ZqAxisWidget *page : qAsConst(axisPages)) {
            const Sensor s = sensorOf(page, role);
            if (!isSensor(s.index) || (s.action != 0) != action)
                return false;
        }
        return true;
    };
    struct Entry
    {
        const char *text;
        ZqDrive::typeLogiFind logic;
        bool offered;
    };
    const bool orgAction = every(Role::ORG, true);
    // The table order is the order in the list. "only ORG" needs sensors without a stop action,
    // while PORG and MORG need the same sensors with one, so with at least one page these two
    // groups exclude each other.
    const Entry entries[] = {
        {QT_TR_NOOP("no Find"), ZqDrive::noFind, true},
        {QT_TR_NOOP("only ORG"), ZqDrive::onlyORG, every(Role::ORG, false)},
        {QT_TR_NOOP("only PORG"), ZqDrive::onlyPORG, orgAction},
        {QT_TR_NOOP("only MORG"), ZqDrive::onlyMORG, orgAction},
        {QT_TR_NOOP("only PEL"), ZqDrive::onlyPEL, every(Role::PEL, true)},
        {QT_TR_NOOP("only MEL"), ZqDrive::onlyMEL, every(Role::MEL, true)},
    };
    QComboBox *list = ui.comboBoxLogicFind;
    // Read before the list is cleared, because currentLogic() takes its answer from that list.
    const int logic = currentLogic();
    list->clear();
    for (const Entry &entry : entries)
        if (entry.offered)
            list->addItem(tr(entry.text), int(entry.logic));
    // If the former logic is no longer offered, the selection stays on the first entry, "no Find",
    // which Qt makes current when it is added to the empty list.
    const int found = list->findData(logic);
    if (found >= 0)
        list->setCurrentIndex(found);
}

int ZqDriveWidget::currentLogic() const
{
    // An empty list has no current data, and an invalid variant would read as 0, so noFind is
    // returned explicitly.
    return ui.comboBoxLogicFind->count() ? ui.comboBoxLogicFind->currentData().toInt() : ZqDrive::noFind;
}

// A stored logic the inputs cannot carry out leaves "no Find" selected.
void ZqDriveWidget::selectDriveLogic()
{
    const ZqDrive::typeLogiFind stored = drive->getLogicFindPos();
    QComboBox *list = ui.comboBoxLogicFind;
    for (int i = 0; i < list->count(); ++i) {
        const int logic = list->itemData(i).toInt();
        // The list holds only plain logics, so a stored Home variant is matched by its plain form
        // and its Home part goes to the tick box instead. A stored onlyPELHome selects "only PEL"
        // and ticks cbBackFind. Without a match the tick box is left as it was.
        if (logic == stored || logic == ZqDrive::removeHomeLogicFindPos(stored)) {
            list->setCurrentIndex(i);
            ui.cbBackFind->setChecked(ZqDrive::isHomeLogicFindPos(stored));
            return;
        }
    }
}

// Enables the fields that the selected logic uses and names the sensor in the position label. It
// has to run again whenever the logic or the number of axis pages changes.
void ZqDriveWidget::updateFindLogic()
{
    const int a = currentLogic();
    // Relies on the enum order: a logic counts as an edge search when its value lies above
    // onlyORG, with onlyORGHome taken out by name.
    const bool edge = a > ZqDrive::onlyORG && a != ZqDrive::onlyORGHome;
    ui.sbOrgSize->setEnabled(a == ZqDrive::onlyORG || a == ZqDrive::onlyORGHome);
    ui.sbOrgPosition->setEnabled(usesHome(a));
    // The timeout is open only to a drive with two or more axis pages.
    ui.sbSafeTimeout->setEnabled(usesHome(a) && axisPages.size() >= 2);
    ui.cbBackFind->setEnabled(true);
    ui.sbBackFindPosition->setEnabled(ui.cbBackFind->isChecked());
    // Uses the enabled states set just above, so this line must stay below both of them.
    ui.sbVback->setEnabled(ui.sbBackFindPosition->isEnabled() && ui.sbOrgPosition->isEnabled());
    ui.sbVfind1->setEnabled(a != ZqDrive::noFind);
    ui.sbVfind2->setEnabled(edge && ui.sbBackDist->value() != 0);
    ui.sbBackDist->setEnabled(edge);
    ui.sbFreeDist->setEnabled(edge);

    const QString position = tr("position");
    switch (a) {
    case ZqDrive::noFind:
    case ZqDrive::noFindHome: ui.labelOrgPosition->setText(position); break;
    case ZqDrive::onlyPEL:
    case ZqDrive::onlyPELHome: ui.labelOrgPosition->setText(QStringLiteral("inPEL ") + position); break;
    case ZqDrive::onlyMEL:
    case ZqDrive::onlyMELHome: ui.labelOrgPosition->setText(QStringLiteral("inMEL ") + position); break;
    case ZqDrive::onlyORG:
    case ZqDrive::onlyORGHome:
    case ZqDrive::onlyPORG:
    case ZqDrive::onlyMORG:
    case ZqDrive::onlyPORGHome:
    case ZqDrive::onlyMORGHome: ui.labelOrgPosition->setText(QStringLiteral("inORG ") + position); break;
    default: break;
    }
}

// Applies the rules of updateFindLogic() for the back position and its feed alone, so a change to
// one method belongs in the other too.
void ZqDriveWidget::updateBackFind(bool ticked)
{
    ui.sbBackFindPosition->setEnabled(ticked);
    ui.sbVback->setEnabled(ticked && usesHome(currentLogic()));
}

void ZqDriveWidget::updateF2()
{
    ui.sbVfind2->setEnabled(ui.sbBackDist->value() > 0);
}

// One line per sensor a page lacks for the logic: none installed, or one
// without a stop action where the search needs it.
QString ZqDriveWidget::verifySensors(int logic) const
{
    QString text;
    // Home variants need the same sensors as their plain logic, so the switch handles only plain
    // ones.
    const int plain = ZqDrive::removeHomeLogicFindPos(ZqDrive::typeLogiFind(logic));
    for (const ZqAxisWidget *page : axisPages) {
        Role role;
        switch (plain) {
        case ZqDrive::onlyORG:
        case ZqDrive::onlyPORG:
        case ZqDrive::onlyMORG: role = Role::ORG; break;
        case ZqDrive::onlyPEL: role = Role::PEL; break;
        case ZqDrive::onlyMEL: role = Role::MEL; break;
        // A logic without a sensor ends here on the first page with the text still empty, so role
        // is set whenever it is read below.
        default: return text;
        }
        const Sensor s = sensorOf(page, role);
        if (!isSensor(s.index))
            text += tr("no sensor installed to search") + QLatin1String(s.name) + axisTag(page);
        else if (plain != ZqDrive::onlyORG && s.action == 0)
            text += tr("no sensor installed action") + QLatin1String(s.name) + axisTag(page);
    }
    return text;
}

// Collects all failures instead of stopping at the first, so the operator sees them in one
// message. An empty text means the settings passed.
QString ZqDriveWidget::verifyError() const
{
    QString text;
    for (const ZqAxisWidget *page : axisPages) {
        if (!page->isUniqueInputs())
            text += tr("input numbers are not unique") + axisTag(page);
        if (!page->isUniqueOutputs())
            text += tr("output numbers are not unique") + axisTag(page);
    }
    const bool limits = ui.gbLimit->isChecked();
    // The back position is compared only with limits that are in order. With limits of -10 and
    // 100, a back position of 120 is refused, while 100 itself passes.
    if (limits && ui.sbMLIM->value() >= ui.sbPLIM->value()) {
        text += tr("invalid movement limits") + QLatin1Char('\n');
    } else if (limits && ui.cbBackFind->isChecked()) {
        // The drive moves to the back position after the search.
        const double back = ui.sbBackFindPosition->value();
        if (back < ui.sbMLIM->value() || back > ui.sbPLIM->value())
            text += tr("invalid back position") + QLatin1Char('\n');
    }
    const int a = currentLogic();
    text += verifySensors(a);
    if (a == ZqDrive::onlyORG && ui.sbOrgSize->value() == 0)
        text += tr("not specified size ORG") + QLatin1Char('\n');
    if (a != ZqDrive::noFind) {
        if (ui.sbVfind1->value() <= 0)
            text += tr("search speed not set") + QStringLiteral(" V1\n");
        const int plain = ZqDrive::removeHomeLogicFindPos(ZqDrive::typeLogiFind(a));
        // "only ORG" searches with V1 alone; the edge searches need the second feed as well.
        const bool twoFeeds = plain != ZqDrive::onlyORG && plain != ZqDrive::noFind;
        if (twoFeeds && ui.sbVfind2->value() <= 0)
            text += tr("search speed not set") + QLatin1Char('\n');
    }
    return text;
}

void ZqDriveWidget::showVerification(const QString &text)
{
    QMessageBox::information(this, tr("Verify error"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

void ZqDriveWidget::onVerifyError()
{
    const QString text = verifyError();
    showVerification(text.isEmpty() ? tr("No error!!!") : text);
}
