// The drive list of the machine settings: names typed as a comma list.
#include "zqeditmillwidget.h"

#include "zqgdrive.h"
#include "zqgmachine.h"
#include "zqmoduleaxis.h"

#include <QMessageBox>
#include <QRegularExpression>

namespace {

// A drive name becomes a script object's name and an XML attribute.
bool isDriveName(const QString &name)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    return valid.match(name).hasMatch();
}

} // namespace

// Names are trimmed and upper-cased, empty entries dropped. A drive whose
// name is no longer listed is removed only when the operator agrees; a
// list that names the same drives (in another case, with blanks) changes
// nothing and asks for no restart.
bool ZqEditMillWidget::saveDrives()
{
    const QString text = ui.leDrivesStr->text();
    if (text == drivesText)
        return false;
    QStringList wanted;
    for (const QString &entry : text.split(QLatin1Char(','))) {
        const QString name = entry.trimmed().toUpper();
        if (name.isEmpty())
            continue;
        if (!isDriveName(name) || wanted.contains(name)) {
            refused << tr("Drives \"%1\": the name %2 is not valid or listed twice; the drives were not changed.")
                           .arg(text, name);
            return false;
        }
        wanted << name;
    }
    QList<ZqDrive *> removed;
    QStringList removedNames;
    for (ZqDrive *d : machine->getDriveList()) {
        if (!wanted.removeOne(d->getName().toUpper())) {
            removed << d;
            removedNames << d->getName();
        }
    }
    if (removed.isEmpty() && wanted.isEmpty())
        return false;
    if (!removed.isEmpty()) {
        QString question = tr("Remove the drives: %1?").arg(removedNames.join(QStringLiteral(", ")));
        if (!wanted.isEmpty())
            question += QLatin1Char('\n') + tr("Add the drives: %1.").arg(wanted.join(QStringLiteral(", ")));
        if (QMessageBox::question(this, tr("Drives"), question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return false;
    }
    for (ZqDrive *d : qAsConst(removed)) {
        if (auto *g = qobject_cast<ZqGDrive *>(d))
            machine->removeDrive(g);
        else
            machine->removeDrive(d);
    }
    for (const QString &name : qAsConst(wanted)) {
        auto *drive = new ZqGDrive(name, axes);
        if (!machine->addDrive(drive)) {
            refused << tr("Drive %1: refused by the machine.").arg(name);
            delete drive;
        }
    }
    return true;
}
