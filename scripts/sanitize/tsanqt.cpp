// Preloaded into the ThreadSanitizer runs: Qt's own libraries are not
// instrumented, so the sanitizer does not see a QMutex, QSemaphore or
// QWaitCondition order anything, and takes every contended lock for a race.
// These stand in for the program's calls into Qt's locks: each calls Qt's
// own and tells the sanitizer the acquire or release it made. Qt's calls
// inside its own libraries are bound there and pass by. The sanitizer's
// functions are weak: a program of the run without it (the X server of a
// window test) loads this all the same and is told nothing.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
void __tsan_acquire(void *addr) __attribute__((weak));
void __tsan_release(void *addr) __attribute__((weak));
}

namespace {

void acquired(void *addr)
{
    if (__tsan_acquire)
        __tsan_acquire(addr);
}

void released(void *addr)
{
    if (__tsan_release)
        __tsan_release(addr);
}

template<class F> F real(const char *name)
{
    void *f = dlsym(RTLD_NEXT, name);
    if (!f) {
        std::fprintf(stderr, "tsanqt: %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

using Member = void (*)(void *);
using MemberInt = bool (*)(void *, int);
using MemberN = void (*)(void *, int);
using Wait = bool (*)(void *, void *, unsigned long);

} // namespace

#define REAL(type, name)                              \
    static const type original = real<type>(name)

// void QMutex::lock(), bool QMutex::tryLock(int), void QMutex::unlock()
extern "C" void _ZN6QMutex4lockEv(void *mutex)
{
    REAL(Member, "_ZN6QMutex4lockEv");
    original(mutex);
    acquired(mutex);
}

extern "C" bool _ZN6QMutex7tryLockEi(void *mutex, int timeout)
{
    REAL(MemberInt, "_ZN6QMutex7tryLockEi");
    const bool locked = original(mutex, timeout);
    if (locked)
        acquired(mutex);
    return locked;
}

extern "C" void _ZN6QMutex6unlockEv(void *mutex)
{
    REAL(Member, "_ZN6QMutex6unlockEv");
    released(mutex);
    original(mutex);
}

// The slow paths of QBasicMutex's inline lock and unlock.
extern "C" void _ZN11QBasicMutex12lockInternalEv(void *mutex)
{
    REAL(Member, "_ZN11QBasicMutex12lockInternalEv");
    original(mutex);
    acquired(mutex);
}

extern "C" void _ZN11QBasicMutex14unlockInternalEv(void *mutex)
{
    REAL(Member, "_ZN11QBasicMutex14unlockInternalEv");
    released(mutex);
    original(mutex);
}

// QSemaphore::acquire(int), tryAcquire(int), tryAcquire(int, int), release(int)
extern "C" void _ZN10QSemaphore7acquireEi(void *semaphore, int n)
{
    REAL(MemberN, "_ZN10QSemaphore7acquireEi");
    original(semaphore, n);
    acquired(semaphore);
}

extern "C" bool _ZN10QSemaphore10tryAcquireEi(void *semaphore, int n)
{
    REAL(MemberInt, "_ZN10QSemaphore10tryAcquireEi");
    const bool taken = original(semaphore, n);
    if (taken)
        acquired(semaphore);
    return taken;
}

extern "C" bool _ZN10QSemaphore10tryAcquireEii(void *semaphore, int n, int timeout)
{
    using F = bool (*)(void *, int, int);
    REAL(F, "_ZN10QSemaphore10tryAcquireEii");
    const bool taken = original(semaphore, n, timeout);
    if (taken)
        acquired(semaphore);
    return taken;
}

extern "C" void _ZN10QSemaphore7releaseEi(void *semaphore, int n)
{
    REAL(MemberN, "_ZN10QSemaphore7releaseEi");
    released(semaphore);
    original(semaphore, n);
}

// bool QWaitCondition::wait(QMutex *, unsigned long), wakeOne(), wakeAll():
// the wait lets the mutex go and takes it again.
extern "C" bool _ZN14QWaitCondition4waitEP6QMutexm(void *condition, void *mutex, unsigned long ms)
{
    REAL(Wait, "_ZN14QWaitCondition4waitEP6QMutexm");
    released(mutex);
    const bool woken = original(condition, mutex, ms);
    acquired(mutex);
    acquired(condition);
    return woken;
}

extern "C" void _ZN14QWaitCondition7wakeOneEv(void *condition)
{
    REAL(Member, "_ZN14QWaitCondition7wakeOneEv");
    released(condition);
    original(condition);
}

extern "C" void _ZN14QWaitCondition7wakeAllEv(void *condition)
{
    REAL(Member, "_ZN14QWaitCondition7wakeAllEv");
    released(condition);
    original(condition);
}
