/*
 * Looks up a line's end directly and the line at an offset by bisection, which needs the ends
 * appended in rising order.
 */
#include "zqlineindex.h"

#include <limits>

qint64 ZqLineIndex::endOffset(int line) const
{
    const qint64 base = bases.at(line >> blockBits);
    return base >= 0 ? base + steps.at(line) : wide.at(int(~base) + (line & blockMask));
}

int ZqLineIndex::lineAt(qint64 offset) const
{
    int first = 0;
    int last = count;
    while (first < last) {
        const int middle = first + (last - first) / 2;
        if (endOffset(middle) > offset)
            last = middle;
        else
            first = middle + 1;
    }
    return first;
}

void ZqLineIndex::append(qint64 end)
{
    if ((count & blockMask) == 0) {
        bases.append(end);
    } else if (bases.constLast() >= 0 && end - bases.constLast() > std::numeric_limits<quint16>::max()) {
        widenLastBlock();
    }
    const qint64 base = bases.constLast();
    if (base >= 0) {
        steps.append(quint16(end - base));
    } else {
        // A placeholder that keeps one step per line, so later blocks can still index steps by
        // line number.
        steps.append(0);
        wide.append(end);
    }
    ++count;
}

// Moves the lines of the last block so far to full offsets.
void ZqLineIndex::widenLastBlock()
{
    const qint64 base = bases.last();
    // Clears the low six bits: with 70 lines the block starts at 64.
    const int first = count & ~blockMask;
    bases.last() = ~qint64(wide.size());
    for (int line = first; line < count; ++line)
        wide.append(base + steps.at(line));
}

void ZqLineIndex::reserve(int lines)
{
    bases.reserve((lines >> blockBits) + 1);
    steps.reserve(lines);
}

void ZqLineIndex::clear()
{
    bases.clear();
    steps.clear();
    wide.clear();
    count = 0;
}

qint64 ZqLineIndex::bytes() const
{
    return qint64(bases.size()) * sizeof(qint64) + qint64(steps.size()) * sizeof(quint16)
           + qint64(wide.size()) * sizeof(qint64);
}
