// Scans of the loaded program: tools and coordinate systems used, lines
// with an M code, and sub-program look-up and expansion.
#include "zqgprogram.h"
#include "zqlogprogram.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <climits>
#include <cmath>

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

QString ZqGProgram::interpreterText(const QByteArray &line)
{
    int end = int(qstrnlen(line.constData(), uint(line.size())));
    if (end > 0 && line.at(end - 1) == '\n')
        --end;
    return QString::fromUtf8(line.constData(), end);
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
            code.loadStr(text);
            if (code.MList.contains(number))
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
    if (!subBlocksReady) {
        ZqGCode code;
        QList<int> open;
        scanLines(
            [&](int i, const QByteArray &line) {
                if (!line.contains('O') && !line.contains('M'))
                    return true;
                code.loadStr(interpreterText(line));
                if (code.MList.contains(QStringLiteral("99"))) {
                    for (int number : qAsConst(open))
                        subBlocks[number].iEnd = i;
                    open.clear();
                }
                if (code.isValidValue('O')) {
                    const double o = code.getValue('O');
                    if (o == std::floor(o) && o >= 0 && o <= INT_MAX) {
                        subBlocks[int(o)] = SubBlock{i, -1};
                        open.removeAll(int(o));
                        open.append(int(o));
                    }
                }
                return true;
            },
            false);
        subBlocksReady = true;
    }
    const auto it = subBlocks.constFind(sub.number);
    if (it == subBlocks.constEnd())
        return false;
    sub.iStart = it->iStart;
    if (it->iEnd >= 0)
        sub.iEnd = it->iEnd;
    return true;
}

QString ZqGProgram::baseName() const
{
    return QFileInfo(getFileName()).baseName();
}

QList<SLineGProgram> ZqGProgram::getSubGProgramStrList(ZqElementSubGProgram &sub, QString &error, int depth) const
{
    QList<SLineGProgram> out;
    int budget = maxSubProgramLines;
    if (!expandSub(sub, error, depth, budget, out))
        out.clear();
    return out;
}

// Expands one call into `out`; false only when the line budget ran out, so
// the caller drops the partial list instead of running a truncated program.
bool ZqGProgram::expandSub(ZqElementSubGProgram &sub, QString &error, int depth, int &budget,
                           QList<SLineGProgram> &out) const
{
    if (depth == 0) {
        error = tr("Greater subprogram depth:%1 O%2").arg(baseName()).arg(sub.number);
        return true;
    }
    sub.iEnd = -1;
    if (!findSubGProgram(sub)) {
        error = tr("No find sub program:%1 O%2").arg(baseName()).arg(sub.number);
        return true;
    }
    if (sub.iEnd < 0) {
        error = tr("Sub program without M99:%1 O%2").arg(baseName()).arg(sub.number);
        return true;
    }
    // Each body line once through the interpreter: a call is remembered as
    // its number and repeat count, so repeats cost no parsing.
    struct BodyLine
    {
        SLineGProgram line;
        bool call = false;
        ZqElementSubGProgram nested;
    };
    QList<BodyLine> body;
    if (sub.iEnd - sub.iStart > 1) {
        const QList<QByteArray> lines = readRange(sub.iStart + 1, sub.iEnd - 1).split('\n');
        ZqGCode code;
        for (int i = 0; i < sub.iEnd - sub.iStart - 1 && i < lines.size(); ++i) {
            BodyLine b;
            b.line = {interpreterText(lines[i]), sub.iStart + 1 + i};
            code.loadStr(b.line.text);
            if (code.MList.contains(QStringLiteral("98")) && code.isValidValue('P')) {
                b.call = true;
                b.nested.number = int(code.getValue('P'));
                b.nested.repeat = code.isValidValue('L') ? int(code.getValue('L')) : 1;
            }
            body.append(b);
        }
    }
    for (int r = 0; r < sub.repeat && !body.isEmpty(); ++r) {
        for (const BodyLine &b : qAsConst(body)) {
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
            ZqElementSubGProgram nested = b.nested;
            if (!expandSub(nested, error, depth - 1, budget, out))
                return false;
        }
    }
    return true;
}
