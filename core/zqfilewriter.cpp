#include "zqfilewriter.h"
#include "zqlogcore.h"
#include "zqsystemerror.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ZqFileWriter", text);
}

// Root may write anyway, but a file nobody may write was protected on purpose.
bool isReadOnly(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QFileDevice::Permissions anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return info.isFile() && !(info.permissions() & anyWrite);
}

} // namespace

ZqFileWriter::ZqFileWriter(const QString &fileName) : file(fileName) {}

ZqFileWriter::~ZqFileWriter()
{
    dropScratch();
}

bool ZqFileWriter::fail(const QString &reason)
{
    if (!failed) {
        failed = true;
        error = reason;
        qCWarning(lcCore) << "cannot write" << file.fileName() << reason;
    }
    if (file.isOpen())
        file.cancelWriting();
    dropScratch();
    return false;
}

void ZqFileWriter::dropScratch()
{
    if (scratch >= 0)
        ::close(scratch);
    if (!scratchPath.isEmpty())
        ::unlink(scratchPath.constData());
    scratch = -1;
    scratchPath.clear();
}

bool ZqFileWriter::open()
{
    if (failed)
        return false;
    if (isReadOnly(file.fileName()))
        return fail(tr("the file is read-only"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(ZqSystemError::of(file.errorString()));
    return true;
}

bool ZqFileWriter::openScratch(qint64 most)
{
    if (failed)
        return false;
    if (isReadOnly(file.fileName()))
        return fail(tr("the file is read-only"));
    // Unnamed until its commit, so a crash leaves nothing behind; where the
    // file system cannot, a file of its own name beside the target.
    const QByteArray folder = QFile::encodeName(QFileInfo(file.fileName()).absolutePath());
    scratch = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (scratch < 0) {
        scratchPath = QFile::encodeName(file.fileName()) + ".XXXXXX";
        scratch = ::mkostemp(scratchPath.data(), O_CLOEXEC);
        if (scratch < 0) {
            const QString why = ZqSystemError::last();
            scratchPath.clear();
            return fail(why);
        }
    }
    return reserve(most);
}

// Links the unnamed scratch file in beside the target, under a name no file
// has yet; errno tells why not.
bool ZqFileWriter::nameScratch()
{
    const QByteArray handle = "/proc/self/fd/" + QByteArray::number(scratch);
    const QByteArray target = QFile::encodeName(file.fileName());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        if (::linkat(AT_FDCWD, handle.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            scratchPath = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool ZqFileWriter::reserve(qint64 most)
{
    if (most <= 0)
        return true;
    int result;
    do {
        result = ::fallocate(scratch, 0, 0, most);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        reserved = most;
    else if (errno != EOPNOTSUPP && errno != ENOSYS)
        return fail(ZqSystemError::last());
    return true;
}

// A short write is followed by one more, which fails with the reason.
bool ZqFileWriter::write(const char *data, qint64 size)
{
    if (failed)
        return false;
    if (scratch >= 0)
        return writeScratch(data, size);
    if (!file.isOpen())
        return fail(tr("the file is not open"));
    for (qint64 done = 0; done < size;) {
        const qint64 n = file.write(data + done, size - done);
        if (n <= 0)
            return fail(ZqSystemError::of(file.errorString()));
        done += n;
    }
    return true;
}

bool ZqFileWriter::writeScratch(const char *data, qint64 size)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(scratch, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A short write is followed by one more, which fails with the reason.
        if (n <= 0)
            return fail(n < 0 ? ZqSystemError::last() : tr("the disk took no more bytes"));
        done += n;
    }
    written += size;
    return true;
}

// The sync comes before the commit: a file system that allocates late
// reports a full disk only there.
bool ZqFileWriter::commit()
{
    if (failed)
        return false;
    if (scratch >= 0)
        return commitScratch();
    if (!file.isOpen())
        return fail(tr("the file is not open"));
    if (::fsync(file.handle()) != 0)
        return fail(ZqSystemError::last());
    if (!file.commit())
        return fail(ZqSystemError::of(file.errorString()));
    return true;
}

// Written into its reserved space, a scratch file needs no allocation; the
// reservation it did not use is cut off.
bool ZqFileWriter::commitScratch()
{
    if (written <= reserved ? ::ftruncate(scratch, written) != 0 : ::fsync(scratch) != 0)
        return fail(ZqSystemError::last());
    if (scratchPath.isEmpty() && !nameScratch())
        return fail(ZqSystemError::last());
    const bool closed = ::close(scratch) == 0;
    scratch = -1;
    if (!closed || ::rename(scratchPath.constData(), QFile::encodeName(file.fileName()).constData()) != 0)
        return fail(ZqSystemError::last());
    scratchPath.clear();
    return true;
}

bool ZqFileWriter::save(const QString &fileName, const QByteArray &bytes, QString *error)
{
    ZqFileWriter out(fileName);
    const bool ok = out.open() && out.write(bytes) && out.commit();
    if (!ok && error)
        *error = out.errorString();
    return ok;
}

bool ZqFileWriter::append(QFile &file, const QByteArray &bytes, QString *error)
{
    // A file made here that takes not one line is not left behind empty.
    bool created = false;
    if (!file.isOpen()) {
        created = !file.exists();
        QString why;
        if (isReadOnly(file.fileName()))
            why = tr("the file is read-only");
        else if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            why = ZqSystemError::of(file.errorString());
        // Not traced: the debug log itself appends through here.
        if (!why.isEmpty()) {
            if (error)
                *error = why;
            return false;
        }
    }
    const qint64 end = file.size();
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            const QString reason = ZqSystemError::of(file.errorString());
            file.resize(end);
            if (created && end == 0) {
                file.close();
                file.remove();
            }
            if (error)
                *error = reason;
            return false;
        }
        done += n;
    }
    return true;
}
