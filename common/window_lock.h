// The system's lock: a spin lock on one interlocked 32-bit flag that gives up
// the time slice between attempts. Not re-entrant, no owner check.
#pragma once
#include <windows.h>

class ILock {
public:
    virtual ~ILock() {}
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual bool IsLocked() = 0;
    // One attempt: true when the lock was free and is now held.
    virtual bool TryLock() = 0;
};

class TWindowLock : public ILock {
public:
    TWindowLock();
    ~TWindowLock() override;
    void Lock() override;
    void Unlock() override;
    bool IsLocked() override;
    bool TryLock() override;
private:
    volatile LONG FFlag;
};

// Creates a TWindowLock with plain (untracked) new; the caller owns it.
ILock* NewWindowLock();

// Holds an ILock for one scope.
class TLockGuard {
public:
    explicit TLockGuard(ILock* lock) : FLock(lock) { FLock->Lock(); }
    ~TLockGuard() { FLock->Unlock(); }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;
private:
    ILock* FLock;
};
