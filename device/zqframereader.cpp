/*
 * Checks lengths for the reply reader and moves its position only when all the requested bytes are
 * there.
 */
#include "zqframereader.h"
#include "zqlogdevice.h"


bool ZqFrameReader::has(int count)
{
    // Taking exactly the rest is allowed; a negative count is refused.
    if (count >= 0 && count <= remaining())
        return true;
    qCDebug(lcDevice) << "ZqFrameReader short reply, need" << count << "have" << remaining()
             << m_data.toHex(' ');
    return false;
}

bool ZqFrameReader::readBytes(int count, QByteArray &bytes)
{
    if (!has(count))
        return false;
    bytes = m_data.mid(m_pos, count);
    m_pos += count;
    return true;
}

bool ZqFrameReader::skip(int count)
{
    if (!has(count))
        return false;
    m_pos += count;
    return true;
}
