#include "waits.h"

#include "capture_state.h"

void ProcessPendingMessages() {
    // Under the loader lock (detach) no client code is run.
    if (g_bDetaching.Get()) return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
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
