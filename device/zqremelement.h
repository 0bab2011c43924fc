#pragma once

#include <QtGlobal>

class QXmlStreamReader;
class QXmlStreamWriter;

// A local element of this controller paired with an element of a remote
// Modbus or CAN device.
struct ZqRemElement
{
    int kind = 0;            // typeElement value
    quint16 local = 0;
    quint16 remote = 0;

    // Stored under the name at position `kind` of namesTypeElement.
    void writeXMLData(QXmlStreamWriter &writer) const;
    void readXMLData(QXmlStreamReader &reader);
};
