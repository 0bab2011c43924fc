#include "zqmodulekind.h"

#include "zqerrortables.h"

#include <algorithm>

namespace {
using K = ZqModuleKind;
using M = ZqModule;

// Element errors are always sent negated; the sign here is that of the
// messages of the whole module, as each module kind gives it.
const ZqModuleKind rows[] = {
    // kind            element texts   last  module texts   sign        tail          text   index  heart connect  element tag
    {M::typeDevice,    nullptr,        -1,   &errorDevice,  K::negated, K::tailCode,  false, true,  0,    0,       nullptr},
    {M::typeMAxis,     &errorAxis,     200,  &errorModule,  K::negated, K::tailIndex, true,  true,  39,   40,      "Axis"},
    {M::typeMMPG,      &errorMPG,      200,  &errorModule,  K::positive, K::tailIndex, true, true,  0x0E, 0x0F,    "MPG"},
    {M::typeMPWM,      &errorPWM,      230,  &errorModule,  K::positive, K::tailIndex, false, true, 0x08, 0x09,    "PWM"},
    {M::typeMFreq,     &errorFreq,     200,  &errorModule,  K::positive, K::tailIndex, false, true, 0,    0,       nullptr},
    {M::typeMIOPut,    nullptr,        -1,   &errorIOPut,   K::negated, K::tailNone,  false, true,  0x09, 0x0A,    nullptr},
    {M::typeMPlanner,  nullptr,        -1,   &errorPlanner, K::negated, K::tailCode,  false, true,  33,   34,      nullptr},
    {M::typeMEncoder,  &errorEncoder,  200,  &errorModule,  K::negated, K::tailIndex, false, true,  0,    0,       "Encoder"},
    {M::typeMConnect,  nullptr,        -1,   &errorModule,  K::negated, K::tailCode,  false, true,  0,    0,       nullptr},
    // The firmware loader's error reply carries the code alone.
    {M::typeMFW,       nullptr,        -1,   &errorModule,  K::negated, K::tailCode,  false, false, 0,    0,       nullptr},
    {M::typeMDCan,     &errorDCan,     200,  &errorModule,  K::positive, K::tailIndex, false, true, 0,    0,       "ZqDCan"},
    {M::typeMAIOPut,   &errorAIOPut,   200,  &errorModule,  K::negated, K::tailIndex, false, true,  0x01, 0x02,    nullptr},
    // Every code is an error of the port.
    {M::typeMUART,     &errorUART,     255,  nullptr,       K::negated, K::tailNone,  false, true,  0,    0,       "ZqUART"},
    {M::typeMDModbus,  &errorDModbus,  200,  &errorModule,  K::positive, K::tailCode, false, true,  0,    0,       "ZqDModbus"},
    {M::typeMSpindle,  nullptr,        -1,   &errorModule,  K::negated, K::tailCode,  false, true,  12,   13,      "ZqSpindle"},
    {M::typeMOscp,     nullptr,        -1,   &errorModule,  K::positive, K::tailCode, false, true,  0,    0,       nullptr},
};

const ZqModuleKind unlisted = {M::typeDevice, nullptr, -1, &errorModule, K::negated, K::tailCode, false, true, 0, 0, nullptr};
}

const ZqModuleKind &ZqModuleKind::of(ZqModule::typeModule kind)
{
    const auto found = std::find_if(std::begin(rows), std::end(rows), [kind](const ZqModuleKind &row) { return row.kind == kind; });
    return found == std::end(rows) ? unlisted : *found;
}
