/*
 * Spells a version number as dotted text, working from the top byte down.
 */
#include "zqversion.h"

QString ZqVersion::toString() const
{
    return versionToString(m_value);
}

QString versionToString(quint32 version)
{
    // The top byte is written even when it is zero: 0x00000500 reads 0.5.
    QString text = QString::number(version >> 24);
    for (int shift = 16; shift >= 0; shift -= 8) {
        const quint32 part = (version >> shift) & 0xFF;
        if (part != 0)
            text += QStringLiteral(".%1").arg(part);
    }
    return text;
}
