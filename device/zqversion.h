#pragma once

#include <QMetaType>
#include <QString>

// Firmware version, one part per byte from the top: 2.3.11 is 0x02030B00.
class ZqVersion
{
public:
    constexpr ZqVersion(quint32 value = 0) : m_value(value) {}
    constexpr operator quint32() const { return m_value; }
    QString toString() const;

private:
    quint32 m_value;
};

// Zero parts are left out wherever they stand: 0x02000500 reads 2.5.
QString versionToString(quint32 version);

Q_DECLARE_METATYPE(ZqVersion)
