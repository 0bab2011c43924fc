/*
 * Names the machine's configuration files, words the notes about files that did not read whole,
 * and saves the files. load() runs the reader under the lock; the reader reports each damaged file
 * through hold(), and save() then passes over the held paths until release() empties the map.
 */
#include "zqmachineconfig.h"

#include "zqpaths.h"
#include "zqsystemerror.h"

#include <QFile>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it has a free function of its own.
static void initMachineResources()
{
    Q_INIT_RESOURCE(machine);
}

const char *const ZqMachineConfig::fileName = "mmconfig.xml";

QString ZqMachineConfig::machineFile()
{
    return ZqPaths::configFile(QLatin1String(fileName));
}

QString ZqMachineConfig::builtIn()
{
    initMachineResources();
    return QStringLiteral(":/data/veskarconfig/mmconfig.xml");
}

ZqFileProblem ZqMachineConfig::unreadable(const QString &fileName)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    return {0, ZqSystemError::of(file.errorString())};
}

QString ZqMachineConfig::readPart(const ZqFileProblem &problem)
{
    return problem.line > 0 ? tr("read only up to line %1").arg(problem.line) : tr("not read (%1)").arg(problem.reason);
}

// A table file that did not read whole gives no row: saving over it
// replaces all its rows with the table in use.
QString ZqMachineConfig::rowsNote(const QString &file, const ZqFileProblem &problem)
{
    if (problem.line <= 0)
        return readPart(problem) + QStringLiteral("; ")
            + tr("none of it is in use, and saving replaces it with the table in use");
    return tr("not used, damaged at line %1; none of its %2 rows are in use, and saving replaces them with the table "
              "in use")
        .arg(problem.line)
        .arg(ZqDamagedFile::rows(file));
}

QString ZqMachineConfig::saveFailureText(const QString &file, const QString &reason)
{
    return tr("Error save file ") + file + QStringLiteral(": ") + reason;
}

void ZqMachineConfig::load(const std::function<void()> &read)
{
    ZqGMachineLocker lock(&mutex);
    loading = true;
    read();
    loading = false;
}

void ZqMachineConfig::hold(const QString &file, const QString &note)
{
    // Takes no lock itself, because load() holds it while `read` runs.
    Q_ASSERT(loading);
    held.insert(file, note);
}

QStringList ZqMachineConfig::save(const QList<File> &files)
{
    QStringList failed;
    ZqGMachineLocker lock(&mutex);
    for (const File &f : files) {
        QString error;
        // A held file is neither written nor reported as failed, and one failed write does not
        // keep the files after it from being saved.
        if (held.contains(f.path) || f.write(f.path, &error))
            continue;
        failed.append(f.ownText ? error : saveFailureText(f.path, error));
    }
    return failed;
}

QMap<QString, QString> ZqMachineConfig::heldNotes() const
{
    ZqGMachineLocker lock(&mutex);
    return held;
}

void ZqMachineConfig::release()
{
    ZqGMachineLocker lock(&mutex);
    held.clear();
}
