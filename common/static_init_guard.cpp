// The guard of function-local statics (`static T x = ...;` inside a
// function), made of Win32 primitives for the libraries of this project.
//
// The C++ runtime's own guard goes through the POSIX-thread layer, which
// keeps a record (a duplicated thread handle and an event) for each thread
// that initialises such a static. In a library linked statically, that record
// outlives a FreeLibrary: every load and unload cost the host two kernel
// handles for good. These definitions take the runtime's place (the linker
// takes them from this object before it looks in the runtime), need no
// per-thread record, and keep the same promise: one thread initialises, the
// others wait, an exception during the initialisation lets the next one try.
#include <windows.h>

namespace {

SRWLOCK g_guardLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_guardDone = CONDITION_VARIABLE_INIT;

// Byte 0: initialised (the compiler's inline check reads it); byte 1: a
// thread is initialising.
unsigned char* Bytes(void* guard) { return static_cast<unsigned char*>(guard); }

}  // namespace

extern "C" int __cxa_guard_acquire(long long* guard) {
    unsigned char* b = Bytes(guard);
    if (__atomic_load_n(&b[0], __ATOMIC_ACQUIRE)) return 0;
    AcquireSRWLockExclusive(&g_guardLock);
    for (;;) {
        if (b[0]) {
            ReleaseSRWLockExclusive(&g_guardLock);
            return 0;
        }
        if (!b[1]) {
            b[1] = 1;
            ReleaseSRWLockExclusive(&g_guardLock);
            return 1;
        }
        SleepConditionVariableSRW(&g_guardDone, &g_guardLock, INFINITE, 0);
    }
}

extern "C" void __cxa_guard_release(long long* guard) {
    unsigned char* b = Bytes(guard);
    AcquireSRWLockExclusive(&g_guardLock);
    b[1] = 0;
    __atomic_store_n(&b[0], 1, __ATOMIC_RELEASE);
    ReleaseSRWLockExclusive(&g_guardLock);
    WakeAllConditionVariable(&g_guardDone);
}

extern "C" void __cxa_guard_abort(long long* guard) {
    unsigned char* b = Bytes(guard);
    AcquireSRWLockExclusive(&g_guardLock);
    b[1] = 0;
    ReleaseSRWLockExclusive(&g_guardLock);
    WakeAllConditionVariable(&g_guardDone);
}
