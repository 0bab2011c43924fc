#pragma once

#include <QString>

#include <unistd.h>

// A loopback address owned by this test process, so test programs that start a
// simulator or bind port 2020 run side by side under ctest -j: 127.A.B.C with
// B.C the low pid bits and A the high ones plus n, the process's n-th address.
inline QString testAddress(int n = 0)
{
    const quint32 pid = quint32(::getpid());
    const quint32 high = ((pid >> 16) & 0x3f) * 4 + quint32(n);
    return QStringLiteral("127.%1.%2.%3")
        .arg(1 + high % 254)
        .arg((pid >> 8) & 0xff)
        .arg(pid & 0xff);
}
