#pragma once

#include <QString>

// The one source of the texts that tell the operator why the system refused
// a file or a device: the program's English texts, in every locale. The C
// library would translate them into the locale's language, and Qt passes its
// translations on for all but a few errors, so one message would mix both.
class ZqSystemError
{
public:
    // The text of a system error number ("No space left on device").
    static QString text(int code);
    // The text of errno as it stands.
    static QString last();
    // A reason Qt reported (a file's errorString()): when it is the C
    // library's text of an error in the locale's language, the program's
    // text of that error; any other reason unchanged.
    static QString of(const QString &reported);
};
