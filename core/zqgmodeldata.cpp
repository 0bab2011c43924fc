/*
 * Names the six axes by letter and points X, Y and Z along their unit directions.
 */
#include "zqgmodeldata.h"

ZqGModelData::ZqGModelData()
{
    static const char letters[] = "XYZABC";
    for (int i = 0; i < axisCount; ++i)
        axis[i].name = QLatin1Char(letters[i]);
    axis[axisX].direction.x = 1;
    axis[axisY].direction.y = 1;
    axis[axisZ].direction.z = 1;
}
