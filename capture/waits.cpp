#include "waits.h"

#include <atomic>

#include "capture_state.h"
#include "picture_slot.h"

namespace {
// Set when the processing has put a WM_QUIT back for the client's own loop;
// until it is seen gone, every pause asks the queue for it (one call saved
// on each pass of a picture wait otherwise).
std::atomic<bool> g_quitReposted{false};
}  // namespace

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
            PostQuitMessage(static_cast<int>(msg.wParam));
            g_quitReposted = true;
            return;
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
    // A WM_QUIT reposted by the processing stays in the queue: waking for
    // it again would spin, so the wait then only sleeps.
    bool quitPending = false;
    if (g_quitReposted) {
        MSG quit;
        quitPending = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
        if (!quitPending) g_quitReposted = false;  // the client's loop has taken it
    }
    if (quitPending) {
        if (wake) WaitForSingleObject(wake, milliseconds);
        else Sleep(milliseconds);
        ProcessPendingMessages();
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
