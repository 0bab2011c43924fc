#include "zqfilewriter.h"
#include "zqlogcore.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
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

ZqFileWriter::~ZqFileWriter() = default;

bool ZqFileWriter::fail(const QString &reason)
{
    if (!failed) {
        failed = true;
        error = reason;
        qCWarning(lcCore) << "cannot write" << file.fileName() << reason;
    }
    if (file.isOpen())
        file.cancelWriting();
    return false;
}

bool ZqFileWriter::open()
{
    if (failed)
        return false;
    if (isReadOnly(file.fileName()))
        return fail(tr("the file is read-only"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    return true;
}

// A short write is followed by one more, which fails with the reason.
bool ZqFileWriter::write(const char *data, qint64 size)
{
    if (failed)
        return false;
    if (!file.isOpen())
        return fail(tr("the file is not open"));
    for (qint64 done = 0; done < size;) {
        const qint64 n = file.write(data + done, size - done);
        if (n <= 0)
            return fail(file.errorString());
        done += n;
    }
    return true;
}

// The sync comes before the commit: a file system that allocates late
// reports a full disk only there.
bool ZqFileWriter::commit()
{
    if (failed)
        return false;
    if (!file.isOpen())
        return fail(tr("the file is not open"));
    if (::fsync(file.handle()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!file.commit())
        return fail(file.errorString());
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
    if (!file.isOpen()) {
        QString why;
        if (isReadOnly(file.fileName()))
            why = tr("the file is read-only");
        else if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            why = file.errorString();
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
            const QString reason = file.errorString();
            file.resize(end);
            if (error)
                *error = reason;
            return false;
        }
        done += n;
    }
    return true;
}
