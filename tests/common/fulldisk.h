#pragma once

// A real full disk for the writers' tests: a small tmpfs mounted over a
// folder, which fill() fills to the last byte, so the next write of any file
// there fails with "No space left on device" (a file size limit would give
// another error, and only to this process).
//
//     QTemporaryDir dir;
//     FullDisk disk(dir.path());              // the folder is now a small tmpfs
//     if (!disk.available())
//         QSKIP(qPrintable(disk.why()));
//     ... write the files as they were ...
//     QVERIFY(disk.fill());                   // not one byte free
//     ... every writer must fail, keep the old file and say so ...
//     disk.release();                         // room again
//
// The mount lives in a mount namespace of this test process alone, entered
// before main() while the process has one thread (a namespace belongs to
// each thread; threads started later share it): nothing outside sees the
// mount, it goes with the process, and test programs run side by side.
// An ordinary user mounts in a user namespace of its own, where it stays
// itself and keeps only the right to mount: files and folders still refuse
// it as they refuse that user. Where the system allows neither, available()
// is false and why() says why.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fulldisk {

inline QString &namespaceError()
{
    static QString error;
    return error;
}

inline bool writeProc(const char *file, const QByteArray &text)
{
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
    if (fd >= 0)
        ::close(fd);
    return written;
}

// The user's own identity inside, and of all the rights a new user namespace
// gives only the one to mount.
inline bool enterUserNamespace()
{
    const QByteArray uid = QByteArray::number(geteuid());
    const QByteArray gid = QByteArray::number(getegid());
    if (unshare(CLONE_NEWUSER) != 0 || !writeProc("/proc/self/setgroups", "deny")
        || !writeProc("/proc/self/uid_map", uid + ' ' + uid + " 1\n")
        || !writeProc("/proc/self/gid_map", gid + ' ' + gid + " 1\n"))
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct rights[2] = {};
    rights[0].effective = rights[0].permitted = 1u << CAP_SYS_ADMIN;
    return syscall(SYS_capset, &header, rights) == 0;
}

inline bool enterPrivateMounts()
{
    if (geteuid() != 0 && !enterUserNamespace()) {
        namespaceError() = QStringLiteral("no user namespace of its own: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        namespaceError() = QStringLiteral("no mount namespace of its own: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

inline const bool privateMounts = enterPrivateMounts();

} // namespace fulldisk

class FullDisk
{
public:
    explicit FullDisk(const QString &folder, qint64 bytes = 1 << 20) : path(QFile::encodeName(folder))
    {
        if (!fulldisk::privateMounts) {
            reason = fulldisk::namespaceError();
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (mount("tmpfs", path.constData(), "tmpfs", 0, options.constData()) != 0) {
            reason = QStringLiteral("tmpfs not mounted: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return;
        }
        mounted = true;
    }

    // Lazily: a file still open there (a log) keeps it until it is closed.
    ~FullDisk()
    {
        if (mounted)
            umount2(path.constData(), MNT_DETACH);
    }

    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool available() const { return mounted; }
    QString why() const { return reason; }

    // True once a write has failed for want of space.
    bool fill()
    {
        if (!mounted)
            return false;
        const QByteArray name = path + "/.filler";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        static const char block[4096] = {};
        while (::write(fd, block, sizeof block) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

    void release() { QFile::remove(QFile::decodeName(path + "/.filler")); }

private:
    QByteArray path;
    QString reason;
    bool mounted = false;
};
