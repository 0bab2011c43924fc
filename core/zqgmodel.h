#pragma once

#include <QMutex>
#include <QObject>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "zqgmodeldata.h"
#include "zqgpoint.h"

// The machine's kinematic model: turns a machine position into the frame of
// the tool by chaining one transformation per machine axis. Every operation
// takes the model's lock, so a frame is never computed from a model that is
// being replaced from another thread.
class ZqGModel : public QObject
{
    Q_OBJECT
public:
    explicit ZqGModel(QObject *parent = nullptr);

    // Stores the positions used in the axes' pos.
    ZqFrame getFrame(const ZqGPoint &point);
    // The inverse is not provided: always the zero point.
    ZqGPoint getGPoint(const ZqFrame &frame);

    ZqGModelData getData() const;
    void setStrAxis(const QString &list);
    QString getStrAxis() const;
    void setOffsetFrame(const ZqFrame &frame);

    // For each of A, B, C that is rotary and endless, the target angle
    // becomes the equivalent one at most half a turn from the current angle.
    void addRotaryPosition(const ZqGPoint &current, ZqGPoint &target) const;

    // Attributes "list" and "axisX" .. "axisC" of the current element.
    void writeXMLData(QXmlStreamWriter &xml) const;
    // Absent or empty attributes leave their member unchanged; a malformed
    // one stops the reader with its error and nothing is taken.
    void readXMLData(QXmlStreamReader &xml);
    static bool checkXMLData(QXmlStreamReader &xml);

public slots:
    void setData(ZqGModelData data);

private:
    mutable QMutex mutex;
    ZqGModelData d;
};
