#pragma once

#include <QString>

// One set of motion parameters of an axis, in counts per second (squared).
class ZqMParAxis
{
public:
    ZqMParAxis() = default;
    ZqMParAxis(float aac, float ade, float vst, float vma) : Aac(aac), Ade(ade), Vst(vst), Vma(vma) {}

    float Aac = 1;    // acceleration, >= 0
    float Ade = -1;   // deceleration, <= 0
    float Vst = 0;    // start speed, >= 0
    float Vma = 1;    // maximal speed, >= Vst

    bool isValid() const;
    // "Aac,Ade,Vst,Vma", five decimals each, or as many more as a value needs.
    QString toString() const;
    // Exactly four parts, else false and the record unchanged.
    bool fromString(const QString &text);
};
