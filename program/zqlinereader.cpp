#include "zqlinereader.h"

#include "zqgprogram.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace {

// Small enough to stay in the cache and in pages touched once.
constexpr qint64 chunkSize = 1 << 16;

} // namespace

ZqLineReader::ZqLineReader(const QFile &file, const ZqLineIndex &index) : index(index)
{
    if (file.isOpen())
        fd = ::dup(file.handle());
}

ZqLineReader::~ZqLineReader()
{
    if (fd >= 0)
        ::close(fd);
}

const QByteArray &ZqLineReader::line(int i)
{
    if (fd < 0 || i < 0 || i >= index.size()) {
        view.clear();
        return view;
    }
    const qint64 begin = index.startOffset(i);
    const qint64 end = index.endOffset(i);
    if ((begin < bufferStart || end > bufferStart + bufferUsed) && !fill(begin, end)) {
        view.clear();
        return view;
    }
    view.setRawData(buffer.constData() + (begin - bufferStart), uint(end - begin));
    return view;
}

// Makes the buffer start at begin and reach at least end: what it holds from
// begin on is kept, the rest read behind it.
bool ZqLineReader::fill(qint64 begin, qint64 end)
{
    qint64 kept = 0;
    if (begin >= bufferStart && begin < bufferStart + bufferUsed) {
        kept = bufferStart + bufferUsed - begin;
        memmove(buffer.data(), buffer.constData() + (begin - bufferStart), size_t(kept));
    }
    bufferStart = begin;
    bufferUsed = kept;
    // Unknown until the buffer is whole again: UTF-8 reads any line right.
    ascii = false;
    // No more than the file still holds, so a small program costs a small buffer.
    const qint64 size = std::max(std::min(chunkSize, index.endOffset(index.size() - 1) - begin), end - begin);
    if (size > std::numeric_limits<int>::max())
        return false;
    if (buffer.size() < size)
        buffer.resize(int(size));
    while (bufferStart + bufferUsed < end) {
        const ssize_t n = ::pread(fd, buffer.data() + bufferUsed, size_t(buffer.size() - bufferUsed),
                                  bufferStart + bufferUsed);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bufferUsed += n;
    }
    // Known once for the buffer, so each line decodes straight.
    ascii = ZqGProgram::isAscii(buffer.constData(), int(bufferUsed));
    return true;
}
