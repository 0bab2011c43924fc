/*
 * Carries reports to and from a HID device through hidapi. The first transport made starts the
 * library and the last one destroyed ends it, while each transport owns its own pair of handles.
 * The device counts as open only with both handles, and reads and feature reports fail with -1
 * when theirs is missing.
 */
#include "zqhidapitransport.h"

#include <hidapi.h>

#include <QMutex>
#include <QString>

namespace {
// hid_init and hid_exit act on the library as a whole: the last user exits.
QMutex libraryMutex;
int libraryUsers = 0;
}

ZqHidApiTransport::ZqHidApiTransport()
{
    QMutexLocker lock(&libraryMutex);
    if (libraryUsers++ == 0)
        hid_init();
}

ZqHidApiTransport::~ZqHidApiTransport()
{
    // Before the count drops: the handles must be closed while the library is still initialised.
    close();
    QMutexLocker lock(&libraryMutex);
    if (--libraryUsers == 0)
        hid_exit();
}

bool ZqHidApiTransport::open(quint16 vendorId, quint16 productId)
{
    close();
    readHandle = hid_open(vendorId, productId, nullptr);
    featureHandle = hid_open(vendorId, productId, nullptr);
    if (isOpen())
        return true;
    // One of the two handles may have opened; it is released here, so a failed open leaves nothing
    // behind.
    close();
    return false;
}

void ZqHidApiTransport::close()
{
    if (readHandle)
        hid_close(readHandle);
    if (featureHandle)
        hid_close(featureHandle);
    // Cleared so that a second close(), such as the destructor's, does nothing.
    readHandle = nullptr;
    featureHandle = nullptr;
}

int ZqHidApiTransport::read(quint8 *data, int size, int timeoutMs)
{
    if (!readHandle)
        return -1;
    return hid_read_timeout(readHandle, data, size_t(size), timeoutMs);
}

int ZqHidApiTransport::sendFeatureReport(const QByteArray &report)
{
    if (!featureHandle)
        return -1;
    return hid_send_feature_report(featureHandle, reinterpret_cast<const unsigned char *>(report.constData()),
                                   size_t(report.size()));
}

QStringList ZqHidApiTransport::devices() const
{
    QStringList list;
    // Zero for both ids matches every device.
    hid_device_info *all = hid_enumerate(0, 0);
    for (const hid_device_info *d = all; d; d = d->next) {
        list << QStringLiteral("%1:%2 %3 %4")
                    .arg(d->vendor_id, 4, 16, QLatin1Char('0'))
                    .arg(d->product_id, 4, 16, QLatin1Char('0'))
                    .arg(QString::fromWCharArray(d->product_string ? d->product_string : L""),
                         QString::fromLocal8Bit(d->path));
    }
    hid_free_enumeration(all);
    return list;
}
