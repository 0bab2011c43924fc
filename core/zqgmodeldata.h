#pragma once

#include <QMetaType>
#include <QString>

#include <array>

#include "saxisgmodel.h"

// Copyable snapshot of a kinematic model.
struct ZqGModelData
{
    enum { axisX, axisY, axisZ, axisA, axisB, axisC, axisCount };

    ZqGModelData();

    QString strAxis = QStringLiteral("X,Y,Z");  // axes taking part, in chain order
    bool identity = true;  // while set the model passes points through
    ZqFrame offsetFrame;   // workpiece origin the chain is expressed in
    std::array<SAxisGModel, axisCount> axis;
};

Q_DECLARE_METATYPE(ZqGModelData)
