#include "library_events.h"
#include <cstdint>
#include "window_lock.h"

namespace {

TWindowLock g_lock;
TIBScanDeviceInfo* g_registry = nullptr;
void* g_context = nullptr;
uintptr_t g_lastContext = 0;
bool g_unloading = false;
int g_running[2] = {};  // client callbacks under way: event 0, event 8

int Slot(int event) { return event == 0 ? 0 : 1; }

int Running(int event) {
    if (event < 0) return g_running[0] + g_running[1];
    return g_running[Slot(event)];
}

}  // namespace

namespace libraryevents {

void* Open(TIBScanDeviceInfo* registry) {
    TLockGuard hold(&g_lock);
    g_registry = registry;
    g_context = reinterpret_cast<void*>((++g_lastContext << 2) | 1);
    g_unloading = false;
    return g_context;
}

void* Context() {
    TLockGuard hold(&g_lock);
    return g_context;
}

void BeginUnload() {
    TLockGuard hold(&g_lock);
    g_unloading = true;
}

bool OthersRunning(int event) {
    TIBScanDeviceInfo* registry = nullptr;
    int running = 0;
    {
        TLockGuard hold(&g_lock);
        registry = g_registry;
        running = Running(event);
    }
    return running - OwnFrames(registry, FrameKind::LibraryCallback, event) > 0;
}

void Close() {
    TLockGuard hold(&g_lock);
    g_registry = nullptr;
    g_context = nullptr;
    g_unloading = false;
}

}  // namespace libraryevents

TLibraryEventUse::TLibraryEventUse(void* context, int event)
    : FRegistry(nullptr), FFrame{FrameKind::LibraryCallback, nullptr, event, nullptr} {
    {
        TLockGuard hold(&g_lock);
        if (!context || context != g_context || g_unloading || !g_registry) return;
        FRegistry = g_registry;
        ++g_running[Slot(event)];
    }
    FFrame.object = FRegistry;
    PushFrame(&FFrame);
}

TLibraryEventUse::~TLibraryEventUse() {
    if (!FRegistry) return;
    PopFrame(&FFrame);
    TLockGuard hold(&g_lock);
    --g_running[Slot(FFrame.event)];
}
