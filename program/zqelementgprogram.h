#pragma once

#include <QtGlobal>

// One entry of the program's line index.
struct ZqElementGProgram
{
    qint64 endOffset = 0;   // just behind the line's last byte (its line feed included)
    int showPointEnd = 0;   // preview points that exist once the line is drawn
};
Q_DECLARE_TYPEINFO(ZqElementGProgram, Q_PRIMITIVE_TYPE);
