#pragma once

#include <QString>
#include <QVector>

// The record behind a height map: heights data[ix][iy] over the rectangle
// (X0, Y0) .. (X1, Y1); NaN marks a point not yet measured.
class SHMapData
{
public:
    QVector<QVector<double>> data;
    double interpX = 5;
    double interpY = 5;
    double X0 = 0;
    double Y0 = 0;
    double X1 = 0;
    double Y1 = 0;
    double Zshow = 0;
    double Zoffset = 0;

    int countX() const { return data.size(); }
    int countY() const { return data.isEmpty() ? 0 : data.first().size(); }
    double dx() const;
    double dy() const;
    // A grid that spans an area: at least 2 points along each axis, distinct corners.
    bool hasArea() const;
    int countUnmeasured() const;

    bool isValid() const;
    bool saveToFileXML(const QString &fileName, QString *error = nullptr) const;
    bool loadFromFileXML(const QString &fileName, QString *error = nullptr);
};
