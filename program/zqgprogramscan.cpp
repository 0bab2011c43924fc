// Scans of the loaded program: tools and coordinate systems used, lines
// with an M code, and sub-program look-up and expansion.
#include "zqgprogram.h"
#include "zqlogprogram.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "zqgcode.h"
#include "zqprogramscan.h"

namespace {

QString joined(const QList<int> &numbers, const QString &split)
{
    QStringList parts;
    parts.reserve(numbers.size());
    for (int n : numbers)
        parts << QString::number(n);
    return parts.join(split);
}

} // namespace

bool ZqGProgram::checkData()
{
    QMutexLocker lock(&mutexData);
    emit changedLoadFileLabel(tr("check data file gprogram..."));
    ZqProgramScan scan;
    scanLines(
        [&scan](int, const QByteArray &line) {
            scan.line(line.constData(), line.size());
            return true;
        },
        true);
    setScanResult(scan.tools(), scan.systems());
    return true;
}

// Under mutexData.
void ZqGProgram::setScanResult(const QList<int> &tools, const QList<int> &scs)
{
    {
        QMutexLocker index(&mutexIndex);
        toolList = tools;
        scList = scs;
    }
    qCDebug(lcProgram) << "End check program" << tools.size() << scs.size();
    emit changedToolList(tools);
    emit changedSCList(scs);
    scanComplete = true;
}

QList<int> ZqGProgram::getToolList() const
{
    QMutexLocker lock(&mutexIndex);
    return toolList;
}

QList<int> ZqGProgram::getSCList() const
{
    QMutexLocker lock(&mutexIndex);
    return scList;
}

QString ZqGProgram::getToolListStr(const QString &split) const
{
    return joined(getToolList(), split);
}

QString ZqGProgram::getSCListStr(const QString &split) const
{
    return joined(getSCList(), split);
}

QList<int> ZqGProgram::findMLines(int M) const
{
    const QRegularExpression pre(QStringLiteral("M[\\s|0]*%1").arg(M));
    const QString number = QString::number(M);
    ZqGCode code;
    QList<int> found;
    scanLines(
        [&](int i, const QByteArray &line) {
            if (!line.contains('M'))
                return true;
            const QString text = interpreterText(line);
            if (!text.contains(pre))
                return true;
            if (code.loadStr(text).isEmpty() && code.MList.contains(number))
                found.append(i);
            return true;
        },
        false);
    return found;
}

QString ZqGProgram::findM(int M, const QString &split) const
{
    return joined(findMLines(M), split);
}

// One pass builds every O block: the last block of a number wins, and a
// block ends at the first M99 after its O line.
bool ZqGProgram::findSubGProgram(ZqElementSubGProgram &sub) const
{
    QMutexLocker lock(&mutexSub);
    buildSubBlocks();
    const auto it = subBlocks.constFind(sub.number);
    if (it == subBlocks.constEnd())
        return false;
    sub.iStart = it->iStart;
    if (it->iEnd >= 0)
        sub.iEnd = it->iEnd;
    return true;
}

bool ZqGProgram::endsSubBlock(int line) const
{
    QMutexLocker lock(&mutexSub);
    buildSubBlocks();
    return std::binary_search(subBlockEnds.cbegin(), subBlockEnds.cend(), line);
}

// mutexSub held.
void ZqGProgram::buildSubBlocks() const
{
    if (!subBlocksReady) {
        ZqGCode &code = subParser();
        QList<int> open;
        scanLines(
            [&](int i, const QByteArray &line) {
                if (!line.contains('O') && !line.contains('M'))
                    return true;
                if (!code.loadStr(interpreterText(line)).isEmpty())
                    return true;
                if (code.MList.contains(QStringLiteral("99"))) {
                    const QString returnLine = returnsToALine(&code) ? code.wordOf('P') : QString();
                    for (int number : qAsConst(open)) {
                        subBlocks[number].iEnd = i;
                        subBlocks[number].returnLine = returnLine;
                    }
                    if (!open.isEmpty())
                        subBlockEnds.append(i);
                    open.clear();
                }
                const int o = lineLabel(code);
                if (o >= 0) {
                    SubBlock block;
                    block.iStart = i;
                    subBlocks[o] = block;
                    open.removeAll(o);
                    open.append(o);
                }
                return true;
            },
            false);
        subBlocksReady = true;
    }
}

QString ZqGProgram::baseName() const
{
    return QFileInfo(getFileName()).baseName();
}

// The O label of the line the interpreter has just read; -1 for none.
int ZqGProgram::lineLabel(const ZqGCode &code)
{
    int o = -1;
    return code.wholeValue('O', 0, INT_MAX, &o) ? o : -1;
}

// Two blocks of one number: which of them a call means cannot be known.
QString ZqGProgram::twinLabelError(int number) const
{
    std::pair<int, int> lines;
    {
        QMutexLocker lock(&mutexSub);
        const auto it = twinLabels.constFind(number);
        if (it == twinLabels.constEnd())
            return QString();
        lines = *it;
    }
    return tr("Sub program defined twice:%1 O%2 (lines %3 and %4)")
        .arg(baseName())
        .arg(number)
        .arg(lines.first + 1)
        .arg(lines.second + 1);
}

QList<SLineGProgram> ZqGProgram::getSubGProgramStrList(ZqElementSubGProgram &sub, QString &error, int depth) const
{
    QList<SLineGProgram> out;
    int budget = maxSubProgramLines;
    QVarLengthArray<int, 16> calling;
    if (!expandSub(sub, error, depth, budget, out, calling))
        out.clear();
    return out;
}

QString ZqGProgram::blockReturnLine(int number) const
{
    QMutexLocker lock(&mutexSub);
    return subBlocks.value(number).returnLine;
}

// The interpreter that reads sub-program blocks and bodies, in its start
// state: one for the program, under mutexSub, so no call builds its own.
ZqGCode &ZqGProgram::subParser() const
{
    if (!subCode) {
        subCode = std::make_unique<ZqGCode>();
        subCodeStart = subCode->getData();
    }
    subCode->setData(subCodeStart, false);
    return *subCode;
}

// The body of a block, each line read once for the whole program: a call is
// kept as its number and repeat count (or its error), so repeats and later
// calls cost no parsing.
QVector<ZqGProgram::BodyLine> ZqGProgram::subBody(const ZqElementSubGProgram &sub) const
{
    QMutexLocker lock(&mutexSub);
    SubBlock &block = subBlocks[sub.number];
    if (block.bodyRead)
        return block.body;
    block.bodyRead = true;
    if (sub.iEnd <= sub.iStart)
        return block.body;
    const QList<QByteArray> lines = readRange(sub.iStart + 1, sub.iEnd).split('\n');
    ZqGCode &code = subParser();
    for (int i = 0; i < sub.iEnd - sub.iStart && i < lines.size(); ++i) {
        BodyLine b;
        b.line = {interpreterText(lines[i]), sub.iStart + 1 + i};
        // Read as the translation reads it, so every call it makes is seen here.
        const bool read = code.loadStr(ZqGCode::upperCode(b.line.text)).isEmpty();
        // The M99 line returns once what else it holds has run.
        if (b.line.index == sub.iEnd && read && !code.lineHoldsMoreThan("MN"))
            break;
        if (read && callsSubProgram(&code)) {
            b.call = true;
            b.more = code.lineHoldsMoreThan("MPLN");
            b.error = subProgramCall(&code, b.nested);
        }
        block.body.append(b);
    }
    return block.body;
}

// Expands one call into `out`; false when the expansion must be dropped
// whole: the line budget ran out, a call is invalid, or a sub-program calls
// itself (through others too), which is refused before it is expanded.
bool ZqGProgram::expandSub(ZqElementSubGProgram &sub, QString &error, int depth, int &budget,
                           QList<SLineGProgram> &out, QVarLengthArray<int, 16> &calling) const
{
    if (depth == 0) {
        error = tr("Greater subprogram depth:%1 O%2").arg(baseName()).arg(sub.number);
        return true;
    }
    sub.iEnd = -1;
    if (!findSubGProgram(sub)) {
        error = tr("The sub-program O%1 is not in the program \"%2\".").arg(sub.number).arg(baseName());
        return true;
    }
    const QString twin = twinLabelError(sub.number);
    if (!twin.isEmpty()) {
        error = twin;
        return false;
    }
    if (sub.iEnd < 0) {
        error = tr("Sub program without M99:%1 O%2").arg(baseName()).arg(sub.number);
        return true;
    }
    const QString returnLine = blockReturnLine(sub.number);
    if (!returnLine.isEmpty()) {
        error = returnToALineError(tr("M99 %1 at the end of O%2").arg(returnLine).arg(sub.number));
        return false;
    }
    const QVector<BodyLine> body = subBody(sub);
    calling.append(sub.number);
    for (int r = 0; r < sub.repeat && !body.isEmpty(); ++r) {
        for (const BodyLine &b : body) {
            // Calls count against the budget too, so a huge repeat of a
            // body that only calls cannot spin without end.
            if (--budget < 0) {
                error = tr("Sub program too long:%1 O%2 (more than %3 lines)")
                            .arg(baseName())
                            .arg(sub.number)
                            .arg(maxSubProgramLines);
                return false;
            }
            if (!b.call) {
                out.append(b.line);
                continue;
            }
            if (!b.error.isEmpty()) {
                error = b.error;
                return false;
            }
            if (calling.contains(b.nested.number)) {
                error = tr("Sub program calls itself:%1 O%2").arg(baseName()).arg(b.nested.number);
                return false;
            }
            // What else the line holds runs first, as on a line of the main
            // program; its call is the lines after it.
            if (b.more) {
                out.append(b.line);
                out.last().callExpanded = true;
            }
            ZqElementSubGProgram nested = b.nested;
            if (!expandSub(nested, error, depth - 1, budget, out, calling))
                return false;
        }
    }
    calling.removeLast();
    return true;
}

QVector<ZqElementSubGProgram> ZqGProgram::takeCalls(QVector<ZqElementTraj> &list, int from, ZqGCode *code)
{
    QVector<ZqElementSubGProgram> calls;
    const auto isCall = [](const ZqElementTraj &e) { return e.type == ZqElementTraj::typeSubProgram; };
    for (int k = from; k < list.size(); ++k) {
        if (isCall(list.at(k)))
            calls << list.at(k).subProgram;
    }
    if (!calls.isEmpty())
        removeElements(list, from, isCall, code);
    return calls;
}

// A NUL byte stays in the text: the interpreter refuses that line rather
// than read it cut short.
QString ZqGProgram::interpreterText(const QByteArray &line)
{
    return interpreterText(line.constData(), line.size());
}

QString ZqGProgram::interpreterText(const char *line, int size)
{
    return interpreterText(line, size, isAscii(line, size));
}

QString ZqGProgram::interpreterText(const char *line, int size, bool ascii)
{
    if (size > 0 && line[size - 1] == '\n')
        --size;
    // ASCII reads the same as Latin-1, which converts faster.
    return ascii ? QString::fromLatin1(line, size) : QString::fromUtf8(line, size);
}

// No byte of the text has its high bit set; eight bytes at a time.
bool ZqGProgram::isAscii(const char *p, int size)
{
    const char *end = p + size;
    for (; end - p >= 8; p += 8) {
        quint64 v;
        std::memcpy(&v, p, sizeof v);
        if (v & 0x8080808080808080ULL)
            return false;
    }
    for (; p < end; ++p) {
        if (uchar(*p) & 0x80)
            return false;
    }
    return true;
}
