// Thin wrappers over the Win32 slim lock and condition variable. The whole
// simulated library shares one lock (see sim_library.h); every wait releases
// it, and nothing outside the library ever runs while it is held.
#pragma once
#include <windows.h>

namespace sim {

class Lock {
public:
    Lock() { InitializeSRWLock(&lock_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void Acquire() { AcquireSRWLockExclusive(&lock_); }
    bool TryAcquire() { return TryAcquireSRWLockExclusive(&lock_) != 0; }
    void Release() { ReleaseSRWLockExclusive(&lock_); }
    SRWLOCK* Native() { return &lock_; }

private:
    SRWLOCK lock_;
};

// Scoped hold of a Lock; Unlock/Relock let a holder step out around calls
// into client code.
class Guard {
public:
    explicit Guard(Lock& lock) : lock_(lock) { lock_.Acquire(); }
    ~Guard() { if (held_) lock_.Release(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    void Unlock() { if (held_) { lock_.Release(); held_ = false; } }
    void Relock() { if (!held_) { lock_.Acquire(); held_ = true; } }
    Lock& Owner() { return lock_; }

private:
    Lock& lock_;
    bool held_ = true;
};

class CondVar {
public:
    CondVar() { InitializeConditionVariable(&cv_); }
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;
    // Waits with the guard's lock released; false on timeout.
    bool Wait(Guard& guard, DWORD ms) {
        return SleepConditionVariableSRW(&cv_, guard.Owner().Native(), ms, 0) != 0;
    }
    void NotifyAll() { WakeAllConditionVariable(&cv_); }

private:
    CONDITION_VARIABLE cv_;
};

}  // namespace sim
