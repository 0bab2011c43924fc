/*
 * Finds the first enabled number field in a dialog that holds a refused entry, brings it into view
 * and tells the operator about it. stopsWrite() runs the steps in order: find() picks the field,
 * tabsOf() locates the tab pages that may hide it, and name() builds the path shown in the message
 * from tab, group and label captions. The helpers keep no state and only read the widget tree;
 * changes to it are made in stopsWrite() alone.
 */
#include "zqrefusedfield.h"

#include "zqdoublespinbox.h"
#include "zqplainbox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ZqRefusedField", text);
}

// Turns a caption into a bare name by dropping mnemonic marks and trailing ":" or "=": "&Feed :"
// becomes "Feed :", then "Feed ", then "Feed".
QString plain(QString text)
{
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char('=')))
        text.chop(1);
    return text.trimmed();
}

QLabel *labelAt(QLayoutItem *item)
{
    return item && item->widget() ? qobject_cast<QLabel *>(item->widget()) : nullptr;
}

// The label beside the field in the layout that holds it: left of it in a
// grid row, its form label, or the item before it in a row.
QLabel *besideIn(const QLayout *layout, const QWidget *field)
{
    const int at = layout->indexOf(const_cast<QWidget *>(field));
    // indexOf() knows only the direct items of a layout, so a miss leads on to the search of the
    // nested layouts below.
    if (at >= 0) {
        if (const auto *form = qobject_cast<const QFormLayout *>(layout))
            return qobject_cast<QLabel *>(form->labelForField(const_cast<QWidget *>(field)));
        if (const auto *grid = qobject_cast<const QGridLayout *>(layout)) {
            int row, column, rows, columns;
            grid->getItemPosition(at, &row, &column, &rows, &columns);
            // Empty cells and widgets other than labels are passed over, so the nearest label
            // counts even when it is not in the next column.
            for (int c = column - 1; c >= 0; --c)
                if (QLabel *label = labelAt(grid->itemAtPosition(row, c)))
                    return label;
            return nullptr;
        }
        return at > 0 ? labelAt(layout->itemAt(at - 1)) : nullptr;
    }
    for (int i = 0; i < layout->count(); ++i)
        if (const QLayout *inner = layout->itemAt(i)->layout())
            if (QLabel *label = besideIn(inner, field))
                return label;
    return nullptr;
}

QString labelOf(const ZqDoubleSpinBox *field)
{
    // The first source that exists wins: accessible name, buddy label, neighbouring label, prefix,
    // tool tip and last the object name.
    if (!field->accessibleName().isEmpty())
        return field->accessibleName();
    for (const QLabel *label : field->window()->findChildren<QLabel *>())
        if (label->buddy() == field)
            return plain(label->text());
    const QWidget *parent = field->parentWidget();
    if (parent && parent->layout())
        if (const QLabel *label = besideIn(parent->layout(), field))
            return plain(label->text());
    if (!plain(field->prefix()).isEmpty())
        return plain(field->prefix());
    return field->toolTip().isEmpty() ? field->objectName() : field->toolTip();
}

// The tab widget whose page `w` is; null when it is none.
QTabWidget *tabsOf(const QWidget *w)
{
    QWidget *stack = w->parentWidget();
    // QTabWidget keeps its pages in an inner QStackedWidget, so a page's tab widget is its
    // grandparent, not its parent.
    auto *tabs = stack && qobject_cast<QStackedWidget *>(stack) ? qobject_cast<QTabWidget *>(stack->parentWidget())
                                                                : nullptr;
    return tabs && tabs->indexOf(const_cast<QWidget *>(w)) >= 0 ? tabs : nullptr;
}

// The first enabled field under `root` that holds a refused entry, or null.
ZqDoubleSpinBox *find(const QWidget *root)
{
    for (ZqDoubleSpinBox *field : root->findChildren<ZqDoubleSpinBox *>())
        if (field->isRefused() && field->isEnabled())
            return field;
    return nullptr;
}

// The field as the operator finds it: its tab, its group and its label,
// as far as `root`.
QString name(const QWidget *field, const QWidget *root)
{
    QStringList parts;
    if (const auto *box = qobject_cast<const ZqDoubleSpinBox *>(field))
        parts << labelOf(box);
    // Walking outwards and prepending puts the outermost caption first, as in "Axes > Limits >
    // Maximum".
    for (const QWidget *w = field->parentWidget(); w && w != root; w = w->parentWidget()) {
        const auto *group = qobject_cast<const QGroupBox *>(w);
        if (group && !plain(group->title()).isEmpty())
            parts.prepend(plain(group->title()));
        if (const QTabWidget *tabs = tabsOf(w))
            parts.prepend(plain(tabs->tabText(tabs->indexOf(const_cast<QWidget *>(w)))));
    }
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" > "));
}

} // namespace

bool ZqRefusedField::stopsWrite(QDialog *dialog)
{
    ZqDoubleSpinBox *field = find(dialog);
    if (!field)
        return false;
    // Tabs can be nested, so the walk goes all the way up to the dialog. It comes before the focus
    // is set, since a field on a hidden page cannot take keyboard input.
    for (QWidget *w = field; w && w != dialog; w = w->parentWidget())
        if (QTabWidget *tabs = tabsOf(w))
            tabs->setCurrentWidget(w);
    field->setFocus(Qt::OtherFocusReason);
    ZqPlainBox::ask(dialog, QMessageBox::Warning, tr("Entry refused"),
                    name(field, dialog) + QStringLiteral(": ") + field->refusal() + QLatin1Char('\n')
                        + tr("Nothing was written: correct the field or cancel."));
    return true;
}
