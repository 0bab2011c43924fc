#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

class QFile;

// Every file the program writes goes through here, so that a full disk, a
// read-only file or a missing folder never costs the file that was there.
//
// The new content is written aside, unbuffered so each write reports its own
// failure, synced to the disk and only then put in place of the old file. A
// buffered save file would accept the bytes, fail in the flush inside its
// commit and still put an empty file in place. On any failure the old file
// stays as it was and errorString() says why; the caller names the file in
// its own message.
//
//     ZqFileWriter out(name);
//     if (!out.open() || !out.write(bytes) || !out.commit())
//         report(out.errorString());
//
// A file without any write permission bit is read-only for every user, root
// included: it is not replaced.
class ZqFileWriter
{
public:
    explicit ZqFileWriter(const QString &fileName);
    // An uncommitted write is discarded; the old file stays.
    ~ZqFileWriter();

    ZqFileWriter(const ZqFileWriter &) = delete;
    ZqFileWriter &operator=(const ZqFileWriter &) = delete;

    bool open();
    // A scratch file, made again from its source whenever it is needed (the
    // working copy of a loaded program): a crash may lose it, so it is not
    // synced. Its space, as much as it will hold at most, is reserved here
    // instead, so a full disk fails here and the old file stays. Where the
    // file system cannot reserve, or more is written, commit() syncs. It is
    // written aside and put in place as a save file is.
    bool openScratch(qint64 most);
    // All bytes or a failure; after a failure every further call fails.
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    bool commit();

    QString fileName() const { return file.fileName(); }
    // Why the write failed ("No space left on device"), empty while nothing did.
    QString errorString() const { return error; }

    // The whole content in one go; false with the reason in *error.
    static bool save(const QString &fileName, const QByteArray &bytes, QString *error = nullptr);

    // Appends bytes to a log file: all of them or, when the disk is full,
    // none (the file is cut back to its old end; one this call made is
    // removed again). A file not yet open is opened here, unbuffered for
    // appending, so a failed write shows here and not in a later flush; it
    // stays open for the next line.
    static bool append(QFile &file, const QByteArray &bytes, QString *error = nullptr);

private:
    bool fail(const QString &reason);
    bool reserve(qint64 most);
    bool nameScratch();
    bool writeScratch(const char *data, qint64 size);
    bool commitScratch();
    void dropScratch();

    QSaveFile file;
    QString error;
    // The scratch file aside, while open: its descriptor, and its path once
    // it has one. A save file would sync it in its commit.
    int scratch = -1;
    QByteArray scratchPath;
    qint64 written = 0;
    qint64 reserved = -1; // bytes reserved by openScratch, -1 for none
    bool failed = false;
};
