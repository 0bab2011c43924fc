#pragma once

#include "zqdata.h"

#include <QVariantMap>

#include <functional>

class QObject;
class ZqGCode;

// One of the two keyed tables of a G-code state, tools or coordinate
// systems, reached through the state's own locked getters and setters.
class ZqGTable
{
public:
    enum Kind { Tools, SC };

    ZqGTable(ZqGCode *gcode, Kind kind) : gcode(gcode), kind(kind) {}

    ZqGCode *state() const { return gcode; }
    ZqData data() const;
    QVariantMap record(int key) const;
    // The state sets the record's "index" and "GCode".
    void setRecord(int key, const QVariantMap &record) const;
    // False when the state refused it (it tells why).
    bool setField(int key, const QString &column, const QVariant &value) const;
    void setShowHeaders(const QStringList &headers) const;
    // Why `value` typed into `column` is refused; empty when it is taken.
    QString entryProblem(const QString &column, const QVariant &value) const;
    // Calls `changed` in `context` with the key of each change the state
    // reports (-1: the whole table).
    void onChange(QObject *context, const std::function<void(int)> &changed) const;

private:
    ZqGCode *gcode;
    Kind kind;
};
