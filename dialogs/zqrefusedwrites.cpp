/*
 * Builds the messages that tell the operator which settings were not written. A list of refusals
 * goes out as one rich-text warning, while a single text goes through the plain message box.
 */
#include "zqrefusedwrites.h"

#include "zqplainbox.h"

#include <QCoreApplication>
#include <QMessageBox>

// The list is rich text: each item is shown as written, quotes and angle
// brackets of an operator's entry included.
void ZqRefusedWrites::warn(QWidget *parent, const QString &what, const QStringList &refused)
{
    // Callers may pass their list unconditionally: an empty one shows nothing.
    if (refused.isEmpty())
        return;
    QStringList items;
    // An entry such as <b> becomes &lt;b&gt; and so appears literally instead of changing the
    // list's format.
    for (const QString &item : refused)
        items << item.toHtmlEscaped();
    const QString text = QCoreApplication::translate("ZqRefusedWrites", "%1: these settings were refused and not written:")
                             .arg(what.toHtmlEscaped())
                         + QStringLiteral("<ul><li>") + items.join(QStringLiteral("</li><li>"))
                         + QStringLiteral("</li></ul>");
    QMessageBox::warning(parent, QCoreApplication::translate("ZqRefusedWrites", "Settings refused"), text);
}

void ZqRefusedWrites::tell(QWidget *parent, const QString &title, const QString &text)
{
    ZqPlainBox::ask(parent, QMessageBox::Warning, title, text);
}

QString ZqRefusedWrites::moduleGone()
{
    return QCoreApplication::translate("ZqRefusedWrites", "all settings: the controller no longer has this module");
}
