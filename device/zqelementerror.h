#pragma once

#include "zqerrortables.h"
#include "zqframereader.h"
#include "zqmodule.h"

// Reply 0xFF [error code][element index] of a module with elements: codes up
// to `limit` are errors of the element (ignored for an index out of range),
// higher ones messages of the whole module with the index as their tail.
class ZqElementError
{
public:
    enum sign { negated, positive };

    template<class E>
    static void read(ZqModule *module, const QList<E *> &elements, ZqFrameReader &reader, int limit,
                     const QString &table, sign moduleSign)
    {
        quint8 code = 0;
        quint8 index = 0;
        if (!reader.read(code, index))
            return;
        if (code <= limit) {
            if (E *element = elements.value(index))
                element->setError(-int(code), ZqModule::getErrorStr(table, code));
            return;
        }
        emit module->sendMessage(module,
                                 ZqModule::getErrorStr(errorModule, code) + QStringLiteral(" code:")
                                     + QString::number(index),
                                 moduleSign == positive ? int(code) : -int(code));
    }
};
