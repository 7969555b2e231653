// Spin lock on one interlocked flag: exchange 1 to take, 0 to release, and
// give up the time slice between failed tries.
#include "window_lock.h"

TWindowLock::TWindowLock() : FFlag(0) {}

TWindowLock::~TWindowLock() {}

void TWindowLock::Lock() {
    while (InterlockedExchange(&FFlag, 1) == 1) Sleep(0);
}

void TWindowLock::Unlock() {
    InterlockedExchange(&FFlag, 0);
}

bool TWindowLock::TryLock() {
    return InterlockedExchange(&FFlag, 1) != 1;
}

bool TWindowLock::IsLocked() {
    // An interlocked compare-exchange that never changes the flag is the
    // atomic read (0 is swapped for 0, anything else is left alone).
    return InterlockedCompareExchange(&FFlag, 0, 0) == 1;
}

ILock* NewWindowLock() {
    return new TWindowLock();
}
