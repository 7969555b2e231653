#include "waits.h"

#include "capture_state.h"
#include "picture_slot.h"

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
    MSG quit;
    const bool quitPending = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
    if (quitPending) {
        if (wake) WaitForSingleObject(wake, milliseconds);
        else Sleep(milliseconds);
    } else {
        MsgWaitForMultipleObjectsEx(wake ? 1 : 0, wake ? &wake : nullptr, milliseconds, QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
    ProcessPendingMessages();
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
