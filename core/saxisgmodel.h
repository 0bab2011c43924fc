#pragma once

#include <QChar>
#include <QString>

#include "zqframe.h"

// One machine axis of the kinematic model: its mounting frame and its
// motion per unit of axis position.
struct SAxisGModel
{
    // "<offset six-axis text>;<direction six-axis text>"
    QString toString() const;
    // Needs exactly two parts; the direction is read only when the offset
    // was accepted. Otherwise nothing changes.
    void fromString(const QString &text);
    // D(pos)·O·M: the axis at its current position applied after M.
    ZqMatrix4d getPosM(const ZqMatrix4d &m) const;

    ZqFrame offset;
    ZqFrame direction;  // translation and degrees per unit of position
    double pos = 0;     // position last used by the model
    QChar name;
    bool rotary = false;
    bool endless = false;  // turns without end: targets reached the shorter way
};
