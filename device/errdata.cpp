/*
 * Builds the display names of a message's sender, falling back to question marks while no source
 * object exists.
 */
#include "errdata.h"

#include <QMetaObject>

QString errData::getName() const
{
    return source ? source->objectName() : QStringLiteral("?");
}

QString errData::getFullName() const
{
    if (!source)
        return QStringLiteral("?::?");
    return QString::fromLatin1(source->metaObject()->className()) + QStringLiteral("::")
           + source->objectName();
}
