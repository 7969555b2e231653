// Waiting on the client's thread: sleep, then run the thread's pending
// window messages so that the client's windows (and its handlers, which may
// abandon the wait) stay live.
#pragma once
#include <windows.h>

// Dispatches every message waiting for the calling thread. A WM_QUIT met on
// the way is posted again and ends the processing, so the client's own
// message loop still sees it.
void ProcessPendingMessages();

void SleepThenProcessMessages(DWORD milliseconds);

// Watches a picture wait whose capture may have stopped for good (scanner
// unplugged, capture ended elsewhere): Expired() becomes true once the
// scanner has reported no active capture for the whole grace period.
// The scanner is asked at most every kCheckEveryMs.
class TStalledCaptureWatch {
public:
    static constexpr DWORD kGraceMs = 3000;
    static constexpr DWORD kCheckEveryMs = 100;
    bool Expired();
    DWORD InactiveMs() const { return FInactiveMs; }
private:
    ULONGLONG FLastCheck = 0;
    ULONGLONG FInactiveSince = 0;
    DWORD FInactiveMs = 0;
};
