#include "zqprogramscan.h"

#include "zqgprogram.h"

#include <cstring>

namespace {

const char *find(const char *p, const char *end, char c)
{
    return static_cast<const char *>(memchr(p, c, size_t(end - p)));
}

// A G word of the G5x or G15x family (G53 to G59, G154, G54.1) starts at g.
bool selectsSystem(const char *g, const char *end)
{
    const char *k = g + 1;
    while (k < end && (*k == ' ' || *k == '\t'))
        ++k;
    while (k < end && *k == '0')
        ++k;
    return k < end && (*k == '5' || (*k == '1' && k + 1 < end && k[1] == '5'));
}

// Whether interpreting the line could change the T value or the active
// coordinate system: an M or G word and a T word, a G5x/G15x word or an
// expression. Other lines leave both as they were.
bool mayChangeToolOrSC(const char *p, const char *end)
{
    if (find(p, end, 'T') || find(p, end, '['))
        return find(p, end, 'M') || find(p, end, 'G');
    for (const char *g = find(p, end, 'G'); g; g = find(g + 1, end, 'G')) {
        if (selectsSystem(g, end))
            return true;
    }
    return false;
}

} // namespace

void ZqProgramScan::line(const char *text, int size)
{
    if (!mayChangeToolOrSC(text, text + size))
        return;
    if (!code.loadStr(ZqGProgram::interpreterText(QByteArray::fromRawData(text, size))).isEmpty())
        return;
    const int sc = code.getActivSC();
    if (sc != 0 && !scList.contains(sc))
        scList.append(sc);
    const int tool = code.getT();
    if (tool != 0 && !toolList.contains(tool))
        toolList.append(tool);
}
