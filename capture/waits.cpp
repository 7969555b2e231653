#include "waits.h"

#include "capture_state.h"
#include "debug_log.h"
#include "picture_slot.h"

namespace {

// The innermost TQuitKeeper of each thread, in a slot of the thread's own
// storage (a wait holds the quit of its own thread's queue). Allocated at
// attach; without one a quit is put back at once.
DWORD g_nKeeperSlot = TLS_OUT_OF_INDEXES;

TQuitKeeper* InnermostKeeper() {
    return g_nKeeperSlot == TLS_OUT_OF_INDEXES ? nullptr
                                               : static_cast<TQuitKeeper*>(TlsGetValue(g_nKeeperSlot));
}

}  // namespace

void InitWaits() {
    if (g_nKeeperSlot == TLS_OUT_OF_INDEXES) g_nKeeperSlot = TlsAlloc();
}

void ShutdownWaits() {
    if (g_nKeeperSlot != TLS_OUT_OF_INDEXES) TlsFree(g_nKeeperSlot);
    g_nKeeperSlot = TLS_OUT_OF_INDEXES;
}

TQuitKeeper::TQuitKeeper() : FOuter(InnermostKeeper()) {
    if (g_nKeeperSlot != TLS_OUT_OF_INDEXES) TlsSetValue(g_nKeeperSlot, this);
}

TQuitKeeper::~TQuitKeeper() {
    if (g_nKeeperSlot != TLS_OUT_OF_INDEXES) TlsSetValue(g_nKeeperSlot, FOuter);
    if (!FHeld) return;
    // Nested in another waiting call (an export called from a message handler
    // during a wait): that call keeps holding it; otherwise back to the queue.
    if (FOuter) FOuter->Hold(FQuitCode);
    else PostQuitMessage(FQuitCode);
}

void TQuitKeeper::Hold(int quitCode) {
    FHeld = true;
    FQuitCode = quitCode;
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
            TQuitKeeper* keeper = InnermostKeeper();
            if (!keeper) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            keeper->Hold(static_cast<int>(msg.wParam));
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

TPictureLimit::TPictureLimit()
    : FEnd(GetTickCount64() + static_cast<ULONGLONG>(g_nPictureTimeoutS) * 1000u), FSeconds(g_nPictureTimeoutS) {}

bool TPictureLimit::Reached(const char* routine) {
    if (GetTickCount64() < FEnd) return false;
    if (!FTraced) {
        FTraced = true;
        DebugPrint(1, "[KLIX_PD] %s : no result within PICTURETIMEOUT=%d s -> give up\n", routine, FSeconds);
    }
    return true;
}

DWORD TPictureLimit::LeftMs() const {
    const ULONGLONG now = GetTickCount64();
    return now >= FEnd ? 0 : static_cast<DWORD>(FEnd - now);
}

DWORD TPictureLimit::Cap(DWORD milliseconds) const {
    const DWORD left = LeftMs();
    return milliseconds < left ? milliseconds : left;
}
