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

    // Finite too: the controller and its file take no other.
    bool isValid() const;
    // "P,I,D,FFP,FFD", five decimals each, or as many more as a value needs.
    QString toString() const;
    // At least P, I, D; the feed-forward pair only when both are there. False
    // (record unchanged) for fewer than three parts.
    bool fromString(const QString &text);
};
Q_DECLARE_METATYPE(ZqPidData)
