#include "zqgcodedata.h"

#include <cstring>

ZqGCodeState::ZqGCodeState()
{
    values[std::strchr(valueLetters, 'F') - valueLetters].value = 200;
}

// Default-constructed records (one per trajectory element) share one state.
const QSharedDataPointer<ZqGCodeData::Shared> &ZqGCodeData::defaultShared()
{
    static const QSharedDataPointer<Shared> shared(new Shared);
    return shared;
}

ZqGCodeData::ZqGCodeData()
    : d(defaultShared())
{
}

ZqGCodeData::ZqGCodeData(const ZqGCodeState &state)
    : d(new Shared(state))
{
}
