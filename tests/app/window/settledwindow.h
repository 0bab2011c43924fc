#pragma once

#include "veskar.h"
#include "waitfor.h"
#include "zqgmachine.h"

#include <memory>

// A whole window shown and settled: enabled once the machine is ready, and
// its machine script done with its own start-up, which a switch-on at once
// would find busy.
inline bool showSettled(std::unique_ptr<Veskar> &window)
{
    window = std::make_unique<Veskar>();
    window->show();
    Veskar *w = window.get();
    return waitFor([w] { return w->isEnabled() && !w->getMachine()->isRunMScript(); });
}
