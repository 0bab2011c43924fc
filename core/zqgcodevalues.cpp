/*
 * Keeps the values of a line's address letters, and the stored positions and feed read beside
 * them. A letter is mapped to a place by valueIndex; the number lies in m_state.values and a bit
 * of validValues tells whether it is current, so storing sets both while consuming or resetting
 * clears only the bit. The G59 table and the point mask are reached under mutexData.
 */
#include "zqgcode.h"
#include "zqgcode_p.h"
#include "zqlogcore.h"

#include <QMutexLocker>

#include <array>
#include <cmath>

using namespace zqgcode;

// False for a letter that has no place, with nothing changed. D, H, T and O take the magnitude
// rounded up: -2.3 is stored as 3.
bool ZqGCode::setValue(char letter, double v)
{
    const int i = valueIndex(letter);
    if (i < 0)
        return false;
    // Must come before the assignments below, while the place still holds its former value.
    keepValue(i);
    double &value = m_state.values[i];
    switch (letter) {
    case 'D':
    case 'H':
    case 'T':
        // tellTool is called on both sides of the change, first with the old number, then with the
        // new one.
        tellTool(truncInt(value));
        value = std::ceil(std::fabs(v));
        m_state.validValues |= quint32(1) << i;
        tellTool(truncInt(value));
        return true;
    case 'O':
        v = std::ceil(std::fabs(v));
        break;
    default:
        break;
    }
    value = v;
    m_state.validValues |= quint32(1) << i;
    return true;
}

double ZqGCode::getValue(const QString &name) const
{
    return name.isEmpty() ? 0 : getValue(name.toUtf8().at(0));
}

// Only the valid bit is cleared: the number stays in its place, and it is returned even if the bit
// was already clear.
double ZqGCode::takeValue(char letter)
{
    const int i = valueIndex(letter);
    if (i < 0)
        return 0;
    m_state.validValues &= ~(quint32(1) << i);
    return m_state.values[i];
}

// On false, out is left untouched; on true the word stays valid, unlike after takeValue.
bool ZqGCode::wholeValue(char letter, int min, int max, int *out) const
{
    if (!isValidValue(letter) || !isWhole(getValue(letter), min, max))
        return false;
    *out = int(getValue(letter));
    return true;
}

QString ZqGCode::wordOf(char letter) const
{
    return QLatin1Char(letter) + QString::number(getValue(letter), 'g', QLocale::FloatingPointShortest);
}

void ZqGCode::resetValValid()
{
    // D, L, H and V stay valid until consumed.
    static constexpr quint32 staying = [] {
        quint32 bits = 0;
        for (const char letter : {'D', 'L', 'H', 'V'})
            bits |= quint32(1) << zqgcodevalues::valuePlace[size_t(letter)];
        return bits;
    }();
    m_state.validValues &= staying;
}

void ZqGCode::clearG59Values()
{
    QMutexLocker lock(&mutexData);
    m_state.G59Values.clear();
}

double ZqGCode::getG59Value(int index, double defValue) const
{
    QMutexLocker lock(&mutexData);
    return m_state.G59Values.value(index, defValue);
}

bool ZqGCode::isValidG59Value(int index) const
{
    QMutexLocker lock(&mutexData);
    return m_state.G59Values.contains(index);
}

void ZqGCode::setPositionG28(const QString &nameCoord, double pos)
{
    // A refused position leaves the stored one as it was.
    if (!std::isfinite(pos)) {
        qCWarning(lcCore) << "G28 position" << nameCoord << "refused: not a finite number" << pos;
        return;
    }
    m_state.positionG28.set(nameCoord, pos);
}

double ZqGCode::getPositionG28(const QString &nameCoord) const
{
    return m_state.positionG28.get(nameCoord);
}

void ZqGCode::setMaskGPoint(const ZqGPoint &mask)
{
    QMutexLocker lock(&mutexData);
    m_state.maskGPoint = mask;
}

double ZqGCode::getFeed() const
{
    // An override of 0 counts as set; only a negative one lets the programmed feed through.
    return m_state.overrideFeed >= 0 ? m_state.overrideFeed : m_state.feed;
}

// Rotates the axes cyclically, so forward and back undo each other: for plane 18, (1, 2, 3)
// becomes (3, 1, 2) and returns to (1, 2, 3). Any plane but 18 and 19 leaves the point unchanged.
ZqGPoint ZqGCode::convertPlane(const ZqGPoint &p, int plane, bool forward)
{
    ZqGPoint r = p;
    if ((plane == 18 && forward) || (plane == 19 && !forward)) {
        r.x = p.z;
        r.y = p.x;
        r.z = p.y;
    } else if (plane == 18 || plane == 19) {
        r.x = p.y;
        r.y = p.z;
        r.z = p.x;
    }
    return r;
}

double ZqGCode::calcG16Radius(const ZqGPoint &p) const
{
    return std::hypot(p.x - m_state.centerG16.x, p.y - m_state.centerG16.y);
}

double ZqGCode::calcG16Angle(const ZqGPoint &p) const
{
    // Radians from -pi to pi, counted from the X axis around the G16 centre.
    return std::atan2(p.y - m_state.centerG16.y, p.x - m_state.centerG16.x);
}
