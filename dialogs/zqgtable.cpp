/*
 * Routes each call to the tool or the coordinate-system side of ZqGCode by the stored kind, so
 * that ZqGDataTableModel and ZqGDataWidget need no such branch. The object holds no table data
 * itself, which is why even the setters are const: they change the state behind the pointer.
 */
#include "zqgtable.h"

#include "zqgcode.h"
#include "zqgvalue.h"

ZqData ZqGTable::data() const
{
    return kind == Tools ? gcode->getDataTools() : gcode->getDataSC();
}

QVariantMap ZqGTable::record(int key) const
{
    return kind == Tools ? gcode->getTool(key) : gcode->getSC(key);
}

void ZqGTable::setRecord(int key, const QVariantMap &record) const
{
    if (kind == Tools)
        gcode->setTool(key, record);
    else
        gcode->setSC(key, record);
}

bool ZqGTable::setField(int key, const QString &column, const QVariant &value) const
{
    return kind == Tools ? gcode->setDataTool(key, column, value) : gcode->setDataSC(key, column, value);
}

void ZqGTable::setShowHeaders(const QStringList &headers) const
{
    if (kind == Tools)
        gcode->setShowHeadersTools(headers);
    else
        gcode->setShowHeadersSC(headers);
}

QString ZqGTable::entryProblem(const QString &column, const QVariant &value) const
{
    return ZqGValue::entryProblem(kind == Tools ? ZqGValue::Table::Tools : ZqGValue::Table::SC, column, value);
}

void ZqGTable::onChange(QObject *context, const std::function<void(int)> &changed) const
{
    // The connection ends with context, and a change emitted in another thread is queued to the
    // thread of context.
    if (kind == Tools)
        QObject::connect(gcode, &ZqGCode::changedTool, context, changed);
    else
        QObject::connect(gcode, &ZqGCode::changedSC, context, changed);
}
