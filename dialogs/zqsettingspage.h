#pragma once

#include <QString>

// A page a settings dialog hosts as one of its tabs, which may refuse its
// whole write. The host asks every page before it writes anything: one that
// refuses keeps the host open on that page, with what the operator typed.
class ZqSettingsPage
{
public:
    virtual ~ZqSettingsPage() = default;
    // Why the page would write nothing, for the operator; empty when it would.
    virtual QString refusal() const = 0;
};
