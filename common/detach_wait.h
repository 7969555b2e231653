// Lock waits while a library detaches. In normal operation a spin lock is
// waited for as long as it takes: its holder always comes back. While the
// library detaches that is no longer sure: at process exit the system has
// already ended every other thread, perhaps one that held the debug log's or
// the tracker's lock, and waiting for it would spin for ever. Within a
// detach a wait is therefore bounded; a lock not had within the bound is
// given up (the line or the report is skipped) and later tries of the same
// lock give up at once.
#pragma once
#include <windows.h>
#include <atomic>

enum class DetachKind {
    None,         // normal operation: waits are not bounded
    Unload,       // FreeLibrary: other threads go on, a holder comes back soon
    ProcessExit   // the process ends: every other thread is already gone
};

// Called by a library's entry routine before its detach work, with
// processEnding = DllMain's reserved argument is not null.
void BeginDetach(bool processEnding);

// The detach under way: the one BeginDetach announced, else ProcessExit
// while the system reports the process ending (a library whose entry routine
// does not announce it still gets bounded waits then), else None.
DetachKind CurrentDetach();

// How long a detach waits for a lock before giving it up.
DWORD DetachWaitLimitMs(DetachKind kind);

// Repeats `tryTake` (true when the lock was taken), giving up the time slice
// between tries. Outside a detach it returns true once taken. Within a
// detach it returns false when `givenUp` is already set, or when the bound
// passed (and sets `givenUp`).
template <class TryTake>
bool TakeSpinLock(TryTake tryTake, std::atomic<bool>& givenUp) {
    if (tryTake()) return true;
    DWORD start = 0;
    bool timing = false;
    for (;;) {
        const DetachKind kind = CurrentDetach();
        if (kind != DetachKind::None) {
            if (givenUp.load(std::memory_order_relaxed)) return false;
            const DWORD now = GetTickCount();
            if (!timing) {
                start = now;
                timing = true;
            } else if (now - start >= DetachWaitLimitMs(kind)) {
                givenUp.store(true, std::memory_order_relaxed);
                return false;
            }
        }
        Sleep(0);
        if (tryTake()) return true;
    }
}
