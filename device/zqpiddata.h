#pragma once

#include <QMetaType>

#include <QString>

// PID gains of an axis, in the order the record keeps them; the text form and
// the controller command both start with P, I, D.
class ZqPidData
{
public:
    float FFP = 0;   // feed-forward P
    float FFD = 0;   // feed-forward D
    float P = 1;
    float I = 0;
    float D = 0;

    bool isValid() const { return FFP >= 0 && FFD >= 0 && P >= 0 && I >= 0 && D >= 0; }
    // "P,I,D,FFP,FFD", five decimals each.
    QString toString() const;
    // At least P, I, D; the feed-forward pair only when both are there. False
    // (record unchanged) for fewer than three parts.
    bool fromString(const QString &text);
};
Q_DECLARE_METATYPE(ZqPidData)
