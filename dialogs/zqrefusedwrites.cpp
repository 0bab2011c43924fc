#include "zqrefusedwrites.h"

#include <QCoreApplication>
#include <QMessageBox>

void ZqRefusedWrites::warn(QWidget *parent, const QString &what, const QStringList &refused)
{
    if (refused.isEmpty())
        return;
    const QString text = QCoreApplication::translate("ZqRefusedWrites", "%1: these settings were refused and not written:")
                             .arg(what)
                         + QStringLiteral("<ul><li>") + refused.join(QStringLiteral("</li><li>"))
                         + QStringLiteral("</li></ul>");
    QMessageBox::warning(parent, QCoreApplication::translate("ZqRefusedWrites", "Settings refused"), text);
}

QString ZqRefusedWrites::moduleGone()
{
    return QCoreApplication::translate("ZqRefusedWrites", "all settings: the controller no longer has this module");
}
