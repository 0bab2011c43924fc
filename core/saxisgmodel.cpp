/*
 * Writes one axis as text, reads it back, and builds its matrix from the current position.
 */
#include "saxisgmodel.h"

#include <QStringList>

QString SAxisGModel::toString() const
{
    return offset.toString() + QLatin1Char(';') + direction.toString();
}

void SAxisGModel::fromString(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() == 2 && offset.fromString(parts.at(0)))
        direction.fromString(parts.at(1));
}

ZqMatrix4d SAxisGModel::getPosM(const ZqMatrix4d &m) const
{
    // Motion grows linearly with position: direction.c = 1 at pos = 30 gives c = 30 degrees.
    const ZqFrame moved(pos * direction.x, pos * direction.y, pos * direction.z,
                        pos * direction.a, pos * direction.b, pos * direction.c);
    return moved.toM(FRAME_ZYX) * offset.toM(FRAME_ZYX) * m;
}
