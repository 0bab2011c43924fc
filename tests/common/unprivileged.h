#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

// While it lives, this thread meets file permissions as an ordinary user
// does, also when the tests run as root (who writes into read-only folders).
// Only the file-system identity of the calling thread changes.
class Unprivileged
{
public:
    Unprivileged() : saved(setfsuid(nobody)) { setfsgid(nobody); }
    ~Unprivileged()
    {
        setfsgid(getegid());
        setfsuid(saved);
    }
    Unprivileged(const Unprivileged &) = delete;
    Unprivileged &operator=(const Unprivileged &) = delete;

private:
    static constexpr uid_t nobody = 65534;
    int saved;
};
