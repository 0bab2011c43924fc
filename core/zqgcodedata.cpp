/*
 * Builds shared state records; a default record, which holds none, reads one common default state
 * and gets its own at first write.
 */
#include "zqgcodedata.h"

#include <cstring>

ZqGCodeValueState::ZqGCodeValueState()
{
    values[std::strchr(valueLetters, 'F') - valueLetters] = 200;
}

const ZqGCodeState &ZqGCodeData::defaultState()
{
    static const ZqGCodeState state;
    return state;
}

ZqGCodeData::ZqGCodeData(const ZqGCodeState &state)
    : d(new Shared(state))
{
}

ZqGCodeState &ZqGCodeData::writable()
{
    if (!d)
        d = new Shared;
    return *d.data();
}
