#pragma once

#include <QByteArray>

#include "zqlineindex.h"

class QFile;

// Reads lines of the working copy through a buffer of its own, for scans and
// the preview build, which read in order. It keeps its own descriptor of the
// open file, so the file it reads stays the one its index describes even when
// a load puts a new working copy in place, and reads at offsets, so it never
// moves the position of the program's own readers.
class ZqLineReader
{
public:
    // Made under the lock that guards the file and the index.
    ZqLineReader(const QFile &file, const ZqLineIndex &index);
    ~ZqLineReader();
    ZqLineReader(const ZqLineReader &) = delete;
    ZqLineReader &operator=(const ZqLineReader &) = delete;

    int size() const { return index.size(); }
    // The bytes of line i, valid until the next call; empty when the line
    // cannot be read.
    const QByteArray &line(int i);
    // No byte of the buffer the last line came from has its high bit set.
    bool isAscii() const { return ascii; }

private:
    bool fill(qint64 begin, qint64 end);

    int fd = -1;
    ZqLineIndex index;
    QByteArray buffer;
    QByteArray view;   // raw view of the line in the buffer, reused
    qint64 bufferStart = 0;
    qint64 bufferUsed = 0;
    bool ascii = true;
};
