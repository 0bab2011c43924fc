#pragma once

#include "zqdevice.h"
#include "zqdevice_p.h"

#include <QUdpSocket>

#include <functional>

// The device's UDP socket lives in the link's own thread: `work` runs there.
inline void onSocket(ZqDevice &device, const std::function<void(QUdpSocket *)> &work)
{
    QUdpSocket *socket = ZqDevicePrivate::get(&device)->m_link->socket();
    QMetaObject::invokeMethod(socket, [&work, socket] { work(socket); }, Qt::BlockingQueuedConnection);
}
