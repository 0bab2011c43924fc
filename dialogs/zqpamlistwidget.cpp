/*
 * Edits a working copy of a drive's speed and acceleration profiles in a table. The constructor
 * takes the list from the drive; add(), edit() and remove() change only the copy and refill the
 * table. accept() writes the copy back if refusal() finds nothing against it. Speeds are kept per
 * second and accelerations per second squared; updateTable() applies minutes and the turned sign
 * of Ade only to the shown text.
 */
#include "zqpamlistwidget.h"

#include "zqdrive.h"
#include "zqlogdialogs.h"
#include "zqpamwidget.h"
#include "zqplainbox.h"

#include <QMessageBox>

namespace {

// The speed the editor logs for the profile it opens.
constexpr float addLoggedSpeed = 10000;
constexpr float editLoggedSpeed = 1000000;

QString number(double v)
{
    // Six significant digits, for display only: 1234567 becomes "1.23457e+06".
    return QString::number(v, 'g', 6);
}

} // namespace

ZqPamListWidget::ZqPamListWidget(ZqDrive *edited, QWidget *parent) : QDialog(parent), drive(edited)
{
    list = drive->getPad()->getDataList();
    ui.setupUi(this);
    // edit() reads this each time it opens an editor; while it is false, Vst is disabled there.
    editStartSpeed = false;
    connect(ui.pbAdd, &QPushButton::clicked, this, &ZqPamListWidget::add);
    connect(ui.pbRem, &QPushButton::clicked, this, &ZqPamListWidget::remove);
    connect(ui.pbEdit, &QPushButton::clicked, this, qOverload<>(&ZqPamListWidget::edit));
    connect(ui.tableWidget, &QTableWidget::cellDoubleClicked, this, qOverload<int, int>(&ZqPamListWidget::edit));
    connect(ui.buttonBox, &QDialogButtonBox::accepted, this, &ZqPamListWidget::accept);
    updateTable();
    setWindowTitle(windowTitle() + QStringLiteral(" : ") + drive->getName());
    setUnit(QStringLiteral("1"));
}

void ZqPamListWidget::setFminutes(bool minutes)
{
    if (minutes == fminutes)
        return;
    fminutes = minutes;
    updateTable();
}

void ZqPamListWidget::setUnit(const QString &text)
{
    unit = text;
    updateTable();
}

void ZqPamListWidget::accept()
{
    // The feeds come from the drive and the profiles from the copy, so the check covers the state
    // that writing would produce.
    const QString why = refusal(drive->getFeedVFind1(), drive->getFeedVFind2(), drive->getFeedVBack());
    if (!why.isEmpty()) {
        ZqPlainBox::ask(this, QMessageBox::Warning, windowTitle(),
                        why + QLatin1Char('\n') + tr("Nothing was written: correct the profile or cancel."));
        return;
    }
    drive->getPad()->setDataList(list);
}

void ZqPamListWidget::updateTable()
{
    QTableWidget *table = ui.tableWidget;
    table->setColumnCount(5);
    table->setRowCount(list.size());
    const QString vUnit = unit + QLatin1Char('/') + (fminutes ? tr("m") : tr("s"));
    const QString aUnit = unit + QLatin1Char('/') + tr("s^2");
    // Joined with commas and split again, so neither the unit nor the translated "Name" may hold a
    // comma, or the five headings shift.
    table->setHorizontalHeaderLabels((tr("Name") + QStringLiteral(",Vst(") + vUnit + QStringLiteral("),Aac(") + aUnit
                                      + QStringLiteral("),Vma(") + vUnit + QStringLiteral("),Ade(") + aUnit
                                      + QLatin1Char(')'))
                                         .split(QLatin1Char(',')));
    // A Vma of 50 per second shows as 3000 in minutes.
    const double speedScale = fminutes ? 60 : 1;
    for (int row = 0; row < list.size(); ++row) {
        const dataPad &pad = list.at(row);
        const QStringList cells = {pad.name, number(pad.Vst * speedScale), number(pad.Aac),
                                   number(pad.Vma * speedScale), number(-pad.Ade)};
        // The table owns the new items and deletes those they replace.
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    // Marks in red the jogging speed that refusal() would reject; this needs the items set above.
    const double top = topSpeed();
    for (int row = 0; row < list.size(); ++row)
        if (list.at(row).name == QLatin1String("manual") && list.at(row).Vma > top)
            table->item(row, vmaColumn)->setForeground(Qt::red);
    table->resizeColumnsToContents();
}

double ZqPamListWidget::topSpeed() const
{
    // Taken from the edited copy, so a changed profile counts before it is written.
    return ZqDrive::topSpeed(list);
}

QString ZqPamListWidget::refusal(double find1, double find2, double back) const
{
    // Speeds are compared in stored units, and one equal to the top passes; the scale serves only
    // the messages. With a top of 50 and a search speed of 60, the text in minutes names 3600 and
    // 3000.
    const double top = topSpeed();
    const double scale = fminutes ? 60 : 1;
    const QString speed = unit + QLatin1Char('/') + (fminutes ? tr("m") : tr("s"));
    QStringList why;
    for (const dataPad &pad : list) {
        if (pad.name == QLatin1String("manual") && pad.Vma > top)
            why << tr("Jogging (profile \"manual\"): Vma %1%3 is above %2%3, the maximum speed of the profile \"main\".")
                       .arg(number(pad.Vma * scale), number(top * scale), speed);
    }
    const struct { QString name; double value; } feeds[] = {
        {tr("Find 1"), find1}, {tr("Find 2"), find2}, {tr("F back"), back}};
    for (const auto &feed : feeds) {
        if (feed.value > top)
            why << tr("The drive's search speed %1, %2%4, is above %3%4, the maximum speed of the profile \"main\".")
                       .arg(feed.name, number(feed.value * scale), number(top * scale), speed);
    }
    // Tests the text form of the list. Reasons are collected instead of returned at the first one,
    // so the operator sees them together.
    const QString stored = ZqPad::textProblem(ZqPad::toString(list));
    if (!stored.isEmpty())
        why << tr("The profiles cannot be stored: %1.").arg(stored);
    return why.join(QLatin1Char('\n'));
}

void ZqPamListWidget::remove()
{
    const int row = ui.tableWidget->currentRow();
    // The row is -1 when no cell is current. The main profile cannot be removed.
    if (row < 0 || row >= list.size() || isMain(list.at(row)))
        return;
    list.removeAt(row);
    updateTable();
}

// Runs the editor until it is cancelled or gives a name no other profile
// (`row` apart) has; a taken name is told and the editor opens again with
// the operator's values.
bool ZqPamListWidget::runEditor(ZqPamWidget &editor, int row, dataPad &edited)
{
    while (editor.exec() == QDialog::Accepted) {
        // Set even when the name turns out to be taken; the callers use it only after true.
        edited = editor.getPad();
        bool taken = false;
        // The profile's own row is skipped so that it can keep its name; add() passes -1 and is
        // compared with the whole list.
        for (int i = 0; i < list.size(); ++i)
            taken = taken || (i != row && list.at(i).name == edited.name);
        if (!taken)
            return true;
        QMessageBox::warning(&editor, editor.windowTitle(),
                             tr("A profile named \"%1\" exists already; choose another name.").arg(edited.name));
    }
    return false;
}

void ZqPamListWidget::add()
{
    dataPad fresh;
    fresh.name = QStringLiteral("newPad");
    ZqPamWidget editor(fresh, addLoggedSpeed, this);
    editor.setEnabledEditVst(false);
    dataPad edited;
    if (!runEditor(editor, -1, edited))
        return;
    list << edited;
    updateTable();
}

void ZqPamListWidget::edit(int row, int)
{
    if (row < 0 || row >= list.size())
        return;
    ZqPamWidget editor(list.at(row), editLoggedSpeed, this);
    if (isMain(list.at(row)))
        editor.setEnabledEditName(false);
    editor.setEnabledEditVst(editStartSpeed);
    editor.setUnit(unit);
    editor.setFminutes(fminutes);
    dataPad edited;
    if (runEditor(editor, row, edited))
        list[row] = edited;
    updateTable();
}

void ZqPamListWidget::edit()
{
    qCDebug(lcDialogs) << "edit profile row" << ui.tableWidget->currentRow();
    // Without a current row this passes -1, which the other overload turns away.
    edit(ui.tableWidget->currentRow(), ui.tableWidget->currentColumn());
}
