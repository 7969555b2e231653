#include "detach_wait.h"

namespace {

// At process exit the other threads are ended before the detach runs, but
// the system ends them asynchronously: one may still finish a locked stretch
// for a moment. Beyond that its lock is abandoned.
const DWORD kProcessExitWaitMs = 100;
// FreeLibrary: the holder is alive; the log's file append itself waits at
// most half a second for another writer.
const DWORD kUnloadWaitMs = 2000;

std::atomic<int> g_detach{static_cast<int>(DetachKind::None)};

using ShutdownInProgressFn = BOOLEAN(WINAPI*)(void);

// Resolved while the library loads (a static initialiser), never in a wait.
ShutdownInProgressFn ResolveShutdownInProgress() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<ShutdownInProgressFn>(
                       reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDllShutdownInProgress")))
                 : nullptr;
}
const ShutdownInProgressFn g_shutdownInProgress = ResolveShutdownInProgress();

}  // namespace

void BeginDetach(bool processEnding) {
    g_detach.store(static_cast<int>(processEnding ? DetachKind::ProcessExit : DetachKind::Unload),
                   std::memory_order_release);
}

DetachKind CurrentDetach() {
    const DetachKind announced = static_cast<DetachKind>(g_detach.load(std::memory_order_acquire));
    if (announced != DetachKind::None) return announced;
    return g_shutdownInProgress && g_shutdownInProgress() ? DetachKind::ProcessExit : DetachKind::None;
}

DWORD DetachWaitLimitMs(DetachKind kind) {
    return kind == DetachKind::ProcessExit ? kProcessExitWaitMs : kUnloadWaitMs;
}
