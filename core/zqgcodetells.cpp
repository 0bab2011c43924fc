#include "zqgcode.h"

#include <QVector>

#include <algorithm>
#include <utility>

namespace {
struct Tell
{
    ZqGCode *code;
    bool sc;
    int key;
    bool operator==(const Tell &o) const { return code == o.code && sc == o.sc && key == o.key; }
};

// Per thread: how many HeldTells live, and what waits to be told.
struct Held
{
    int depth = 0;
    QVector<Tell> tells;
};
thread_local Held held;
}

ZqGCode::HeldTells::HeldTells()
{
    ++held.depth;
}

ZqGCode::HeldTells::~HeldTells()
{
    if (--held.depth > 0)
        return;
    // A receiver may work the interpreter again and tell anew: taken first.
    const QVector<Tell> tells = std::exchange(held.tells, {});
    for (const Tell &t : tells) {
        if (t.sc)
            emit t.code->changedSC(t.key);
        else
            emit t.code->changedTool(t.key);
    }
}

void ZqGCode::tellTool(int key)
{
    if (held.depth == 0) {
        emit changedTool(key);
        return;
    }
    const Tell t{this, false, key};
    if (!held.tells.contains(t))
        held.tells.append(t);
}

void ZqGCode::tellSC(int key)
{
    if (held.depth == 0) {
        emit changedSC(key);
        return;
    }
    const Tell t{this, true, key};
    if (!held.tells.contains(t))
        held.tells.append(t);
}

// An interpreter that ends before the hold (a copy worked on the stack under
// the machine's locks) is not told.
ZqGCode::~ZqGCode()
{
    held.tells.erase(std::remove_if(held.tells.begin(), held.tells.end(), [this](const Tell &t) { return t.code == this; }),
                     held.tells.end());
}
