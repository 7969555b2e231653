// Waiting on the client's thread: the picture routines sleep until the
// result event concludes their picture, a message arrives for the thread,
// or their next check is due, and run the thread's pending window messages
// after every wake-up, so that the client's windows (and its handlers, which
// may abandon the wait) stay live without polling.
#pragma once
#include <windows.h>

#include "KLIX_API.h"
#include "capture_state.h"

// Dispatches the messages waiting for the calling thread (at most a bounded
// number per call). A WM_QUIT met on the way is held by the TQuitKeeper of
// the waiting call, so that the client's other messages, its timers and
// repaints included, keep being dispatched; without one it is put back at
// once and ends the processing.
void ProcessPendingMessages();

// Lives for a call that waits processing the client's messages (the picture
// routines, NTGTEN_MAIN_Exit). When the outermost one of its thread ends, a
// WM_QUIT held during the wait is put back in the queue for the client's own
// loop.
class TQuitKeeper {
public:
    TQuitKeeper();
    ~TQuitKeeper();
    // A quit met during this call's wait (the last one counts).
    void Hold(int quitCode);
    TQuitKeeper(const TQuitKeeper&) = delete;
    TQuitKeeper& operator=(const TQuitKeeper&) = delete;
private:
    TQuitKeeper* FOuter;
    bool FHeld = false;
    int FQuitCode = 0;
};

// The thread slot of the keepers: taken at attach, given back at detach.
void InitWaits();
void ShutdownWaits();

void SleepThenProcessMessages(DWORD milliseconds);

// Sleeps at most `milliseconds`, waking early for a message of the thread
// or (with `wakeOnResult`) for the result event of the open picture; then
// processes the pending messages. During the detach only the result event
// wakes it and no message is run.
void PauseForEvents(DWORD milliseconds, bool wakeOnResult);

// The device a wait began with is still the open one: false once it was
// closed (NTGTEN_MAIN_Exit from a message handler) or replaced. Checked
// before every call into the scanner library in a wait, so that a wait
// never calls through a closed device object.
inline bool SameDeviceOpen(KLIX_HANDLE device) { return device && g_hDevice.Get() == device; }

// Watches a picture wait whose capture may have stopped for good (scanner
// unplugged, capture ended elsewhere): Expired() becomes true once the
// scanner has reported no active capture for the whole grace period.
// The scanner is asked at most every kCheckEveryMs: often enough to end a
// stalled wait soon after the grace period, seldom enough that its trace
// lines do not fill the log during a long wait.
class TStalledCaptureWatch {
public:
    static constexpr DWORD kGraceMs = 3000;
    static constexpr DWORD kCheckEveryMs = 500;
    bool Expired();
    DWORD InactiveMs() const { return FInactiveMs; }
    // Milliseconds until the next check is due (0: now).
    DWORD DueInMs() const;
private:
    ULONGLONG FLastCheck = 0;
    ULONGLONG FInactiveSince = 0;
    DWORD FInactiveMs = 0;
};

// The limit of one picture call, counted from its start: PICTURETIMEOUT
// seconds (KLIX.env), after which a wait whose result never comes gives up.
class TPictureLimit {
public:
    TPictureLimit();
    // True once the limit has passed, traced the first time as
    // "[KLIX_PD] <routine> : no result within PICTURETIMEOUT=N s -> give up".
    bool Reached(const char* routine);
    // Milliseconds left (0 once reached): a pause never sleeps past it.
    DWORD LeftMs() const;
    // The shorter of `milliseconds` and the time left.
    DWORD Cap(DWORD milliseconds) const;
private:
    ULONGLONG FEnd;
    int FSeconds;
    bool FTraced = false;
};
