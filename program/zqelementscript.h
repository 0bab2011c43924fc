#pragma once

#include <QString>

// Payload of a script-call element.
struct ZqElementScript
{
    // 0: machine script M-code or tool call, 1: spindle M3/M4/M5,
    // 2: run at once by the logic script when the machine takes the element.
    enum typeElementScript { typeMCode = 0, typeSpindle = 1, typeImmediate = 2 };

    QString text;
    typeElementScript type = typeMCode;
};
