/*
 * Moves a firmware image block by block, paced by the controller. In read mode each data reply is
 * appended and the next block requested; in write mode event 5 sends the next block. Event 6
 * brings the mode both loops depend on. The block size and image size come from the property
 * reply, so callProp() has to be answered before a transfer starts.
 */
#include "zqmodulefw.h"
#include "zqlogdevice.h"

#include "zqlinkframe.h"
#include "zqframereader.h"


ZqModuleFW::ZqModuleFW(ZqDevice *device)
    : ZqModule(device, typeMFW)
{
    setReady(true);
}

bool ZqModuleFW::startReadFW(quint8 selector)
{
    // Data replies append to the image, so an earlier one must go first.
    m_image.clear();
    emit changedProgress(0);
    sendCommand(ZqLinkFrame::command(cmdStartRead, selector));
    readFW();
    qCDebug(lcDevice) << "startReadFW" << selector;
    return true;
}

bool ZqModuleFW::readFW()
{
    sendCommand(ZqLinkFrame::command(cmdRead));
    return true;
}

bool ZqModuleFW::startWriteFW(const QByteArray &image, quint8 selector)
{
    m_image = image;
    m_writePos = 0;
    emit changedProgress(0);
    sendCommand(ZqLinkFrame::command(cmdStartWrite, selector));
    // The first block follows the start command at once; the later ones wait for event 5.
    writeFW();
    return true;
}

bool ZqModuleFW::writeFW()
{
    if (m_writePos >= m_image.size()) {
        qCDebug(lcDevice) << "outSize";
        return true;
    }
    // The last block is padded with zeros to the full block size.
    QByteArray block = m_image.mid(m_writePos, m_blockSize);
    block.append(QByteArray(m_blockSize - block.size(), '\0'));
    // With 64-byte blocks a 100-byte image goes out as 64 bytes, then 36 and 28 zeros; the
    // position is then 128, and the next call sends nothing.
    m_writePos += m_blockSize;
    reportProgress(quint32(m_writePos + 1));
    sendCommand(char(cmdWrite) + block);
    return true;
}

void ZqModuleFW::reportProgress(quint32 done)
{
    // No size known yet means no percentage, and no division by zero.
    if (m_sizeFW != 0)
        emit changedProgress(int(done * 100u / quint32(m_sizeFW)));
}

void ZqModuleFW::reset()
{
    sendCommand(ZqLinkFrame::command(cmdReset));
}

void ZqModuleFW::callProp()
{
    sendCommand(ZqLinkFrame::command(cmdProp));
}

void ZqModuleFW::readReply(quint8 code, ZqFrameReader &reader)
{
    switch (code) {
    case replyData: {
        QByteArray block;
        if (!reader.skip(1) || !reader.readBytes(m_blockSize, block))
            return;
        m_image.append(block);
        // Leaving read mode ends the chain of requests.
        if (m_mode == modeRead) {
            reportProgress(quint32(m_image.size()));
            readFW();
        }
        break;
    }
    case replyProp: {
        quint8 block = 0;
        qint32 size = 0;
        if (!reader.read(block, size))
            return;
        m_blockSize = block;
        m_sizeFW = size;
        qCDebug(lcDevice) << "Block=" << block << "sizeFW" << size;
        setReady(true);
        break;
    }
    case replyEvent:
        readEvent(reader);
        break;
    default:
        break;
    }
}

void ZqModuleFW::readEvent(ZqFrameReader &reader)
{
    quint8 event = 0;
    if (!reader.read(event))
        return;
    switch (event) {
    case 2:
        emit endReadFW();
        break;
    case 4:
        emit endWriteFW();
        break;
    case 5:
        if (m_mode == modeWrite)
            writeFW();
        break;
    case 6: {
        quint8 mode = 0;
        if (!reader.read(mode))
            return;
        m_mode = mode;
        emit changedActiv(m_mode != modeIdle);
        if (m_mode == modeIdle)
            emit changedProgress(0);
        break;
    }
    default:
        break;
    }
}
