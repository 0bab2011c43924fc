#pragma once

#include <QVector>

// The line index of a loaded program: the end offset of every line in the
// working copy, just behind its last byte (its line feed included). A line
// costs about two bytes: each block of 64 lines keeps a 64-bit base and its
// lines 16-bit steps from it; a block whose lines reach more than 64 KiB past
// its base keeps full offsets instead. Implicitly shared, so a copy is cheap.
class ZqLineIndex
{
public:
    int size() const { return count; }
    bool isEmpty() const { return count == 0; }
    qint64 endOffset(int line) const;
    // Where the line begins: the end of the line before it, 0 for line 0.
    qint64 startOffset(int line) const { return line > 0 ? endOffset(line - 1) : 0; }
    // The line that holds the byte at offset: the first line that ends
    // behind it; size() past the end of the last line.
    int lineAt(qint64 offset) const;

    void append(qint64 end);
    // Room for about this many lines, so the index never moves while it
    // grows: each move copies it into fresh pages, and a page's first touch
    // is what a large index costs. Room never written takes no memory.
    void reserve(int lines);
    void clear();
    // Bytes the lines fill, for the benchmarks.
    qint64 bytes() const;

private:
    static constexpr int blockBits = 6;
    static constexpr int blockMask = (1 << blockBits) - 1;

    void widenLastBlock();

    QVector<qint64> bases;   // per block: its base, or ~(its first place in wide)
    QVector<quint16> steps;  // per line: end offset minus its block's base
    QVector<qint64> wide;    // end offsets of the lines of wide blocks
    int count = 0;
};
Q_DECLARE_TYPEINFO(ZqLineIndex, Q_MOVABLE_TYPE);
