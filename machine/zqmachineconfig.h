#pragma once

#include "zqdamagedfile.h"
#include "zqgmachinelocker.h"

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QStringList>

#include <atomic>

#include <functional>

// The machine's configuration files as files: their names, the files that
// did not read whole and are held against saving (each with what saving
// anew would drop of it), and the saving of them all. Reading them at start
// and saving them never overlap: both run under the one lock this owns.
class ZqMachineConfig
{
    Q_DECLARE_TR_FUNCTIONS(ZqMachineConfig)

public:
    static const char *const fileName;   // "mmconfig.xml"
    // The machine file in the configuration folder; the built-in one, whose
    // folder also holds the built-in scripts.
    static QString machineFile();
    static QString builtIn();
    // A file that is there but does not open is no fresh installation.
    static ZqFileProblem unreadable(const QString &file);
    // How far a damaged file was read: up to its damaged line, or not at all.
    static QString readPart(const ZqFileProblem &problem);
    static QString rowsNote(const QString &file, const ZqFileProblem &problem);
    static QString saveFailureText(const QString &file, const QString &reason);

    // Runs `read` under the lock.
    void load(const std::function<void()> &read);
    // Only inside load's `read`, in its thread: the file is not written
    // over until the operator releases it.
    void hold(const QString &file, const QString &note);

    // Writes each file not held, under the lock; the operator's text of
    // each failure. `write` gives false and the reason, or the whole text
    // of its failure when `ownText`.
    struct File
    {
        QString path;
        std::function<bool(const QString &file, QString *error)> write;
        bool ownText = false;
    };
    QStringList save(const QList<File> &files);

    QMap<QString, QString> heldNotes() const;
    void release();

private:
    mutable ZqRankedMutex mutex{ZqLockRank::Config};
    QMap<QString, QString> held;
    std::atomic<bool> loading{false};
};
