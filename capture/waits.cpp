#include "waits.h"

#include "capture_state.h"
#include "picture_slot.h"

namespace {

// A WM_QUIT met while a call of KLIX_PD waits, held until the outermost
// waiting call returns. Client's thread only.
int g_nKeeperDepth = 0;
bool g_bQuitHeld = false;
int g_nQuitCode = 0;

}  // namespace

TQuitKeeper::TQuitKeeper() { ++g_nKeeperDepth; }

TQuitKeeper::~TQuitKeeper() {
    if (--g_nKeeperDepth > 0 || !g_bQuitHeld) return;
    g_bQuitHeld = false;
    PostQuitMessage(g_nQuitCode);
}

void ProcessPendingMessages() {
    // Under the loader lock (detach) no client code is run.
    if (g_bDetaching.Get()) return;
    // Bounded per pass: a client timer of 1 ms makes Peek hand out WM_TIMER
    // for ever, and the wait must get back to its own checks (result, freeze,
    // unplug) between passes.
    const int kMaxMessagesPerPass = 64;
    MSG msg;
    for (int n = 0; n < kMaxMessagesPerPass && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (msg.message == WM_QUIT) {
            // Left in the queue, a quit would be handed out before every
            // repaint and timer (and a wait for input would return at once
            // for it): held instead, and put back for the client's own loop
            // when the waiting call returns.
            if (g_nKeeperDepth == 0) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            g_bQuitHeld = true;
            g_nQuitCode = static_cast<int>(msg.wParam);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void SleepThenProcessMessages(DWORD milliseconds) {
    Sleep(milliseconds);
    ProcessPendingMessages();
}

void PauseForEvents(DWORD milliseconds, bool wakeOnResult) {
    HANDLE wake = wakeOnResult ? PictureWakeEvent() : nullptr;
    if (g_bDetaching.Get()) {
        if (wake) WaitForSingleObject(wake, milliseconds);
        else Sleep(milliseconds);
        return;
    }
    // The queue is read only when the wait says that something is in it:
    // most passes of a picture wait end by their time or by the result, and
    // an empty read would cost a call into the system on each of them. What
    // arrives after the wait is still there for the next pass, which then
    // returns at once (MWMO_INPUTAVAILABLE).
    const DWORD count = wake ? 1 : 0;
    const DWORD woke = MsgWaitForMultipleObjectsEx(count, wake ? &wake : nullptr, milliseconds, QS_ALLINPUT,
                                                   MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0 + count || woke == WAIT_FAILED) ProcessPendingMessages();
}

bool TStalledCaptureWatch::Expired() {
    const ULONGLONG now = GetTickCount64();
    if (FLastCheck != 0 && now - FLastCheck < kCheckEveryMs) return false;
    FLastCheck = now;
    if (IsCaptureRunning()) {
        FInactiveSince = 0;
        FInactiveMs = 0;
        return false;
    }
    if (FInactiveSince == 0) FInactiveSince = now;
    FInactiveMs = static_cast<DWORD>(now - FInactiveSince);
    return FInactiveMs >= kGraceMs;
}

DWORD TStalledCaptureWatch::DueInMs() const {
    if (FLastCheck == 0) return 0;
    const ULONGLONG since = GetTickCount64() - FLastCheck;
    return since >= kCheckEveryMs ? 0 : static_cast<DWORD>(kCheckEveryMs - since);
}
