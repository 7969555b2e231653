#include "device_handles.h"
#include <cstdint>
#include "TIBScanIF.h"
#include "debug_log.h"
#include "window_lock.h"

namespace {

TWindowLock g_lock;
TIBScanIF* g_first = nullptr;
uintptr_t g_lastSerial = 0;
// A token is (serial << 2) | 1: odd, so it never equals the address of an
// object, and 2^30 of them on the 32-bit build before the process runs out.
const uintptr_t kTokenTag = 1;
const uintptr_t kLastSerial = UINTPTR_MAX >> 2;

THandleEntry& Entry(TIBScanIF* device) { return device->HandleEntry(); }
const THandleEntry& Entry(const TIBScanIF* device) { return device->HandleEntry(); }

TIBScanIF* FindLocked(KLIX_HANDLE token) {
    for (TIBScanIF* d = g_first; d; d = Entry(d).next)
        if (Entry(d).token == token) return d;
    return nullptr;
}

void UnlinkLocked(TIBScanIF* device) {
    THandleEntry& e = Entry(device);
    if (!e.linked) return;
    if (e.prev) Entry(e.prev).next = e.next;
    else g_first = e.next;
    if (e.next) Entry(e.next).prev = e.prev;
    e.next = e.prev = nullptr;
    e.linked = false;
}

enum class After { Nothing, Destroy, CloseAndDestroy };

// One use ended: the last one of a closed object destroys it; the last one
// of an object whose close could not wait closes it first.
After EndUseLocked(TIBScanIF* device) {
    THandleEntry& e = Entry(device);
    if (--e.uses > 0) return After::Nothing;
    if (e.state == DeviceState::Closed) {
        UnlinkLocked(device);
        return After::Destroy;
    }
    if (e.closeAtLastUse) {
        e.state = DeviceState::Closed;
        UnlinkLocked(device);
        return After::CloseAndDestroy;
    }
    return After::Nothing;
}

void Finish(TIBScanIF* device, After after) {
    if (after == After::Nothing) return;
    if (after == After::CloseAndDestroy) {
        DebugPrint(1, "[KLIX] KLIX_CloseDevice() : the last use of the device ended -> closed now\n");
        device->IBSU_CloseDevice();
    }
    delete device;
}

DWORD Self() { return GetCurrentThreadId(); }

}  // namespace

namespace handles {

bool Enter(TIBScanIF* device) {
    TLockGuard hold(&g_lock);
    if (g_lastSerial >= kLastSerial) return false;
    THandleEntry& e = Entry(device);
    e.token = reinterpret_cast<KLIX_HANDLE>((++g_lastSerial << 2) | kTokenTag);
    e.state = DeviceState::Opening;
    e.next = g_first;
    e.prev = nullptr;
    if (g_first) Entry(g_first).prev = device;
    g_first = device;
    e.linked = true;
    return true;
}

void Leave(TIBScanIF* device) {
    TLockGuard hold(&g_lock);
    UnlinkLocked(device);
}

KLIX_HANDLE TokenOf(const TIBScanIF* device) {
    TLockGuard hold(&g_lock);
    return Entry(device).token;
}

DeviceState StateOf(const TIBScanIF* device) {
    TLockGuard hold(&g_lock);
    return Entry(device).state;
}

void Publish(TIBScanIF* device) {
    TLockGuard hold(&g_lock);
    if (Entry(device).state == DeviceState::Opening) Entry(device).state = DeviceState::Live;
}

bool BeginHandOver(TIBScanIF* device) {
    TLockGuard hold(&g_lock);
    THandleEntry& e = Entry(device);
    if (!e.linked || e.state != DeviceState::Live || e.handOverThread) return false;
    ++e.uses;
    e.handOverThread = Self();
    return true;
}

void EndHandOver(TIBScanIF* device) {
    After after;
    {
        TLockGuard hold(&g_lock);
        Entry(device).handOverThread = 0;
        after = EndUseLocked(device);
    }
    Finish(device, after);
}

bool HandedElsewhere(const TIBScanIF* device) {
    TLockGuard hold(&g_lock);
    const DWORD thread = Entry(device).handOverThread;
    return thread != 0 && thread != Self();
}

namespace {

Claim ClaimLocked(TIBScanIF* device, bool evenIfHanded) {
    THandleEntry& e = Entry(device);
    if (!e.linked || e.state != DeviceState::Live) return Claim::NotLive;
    if (!evenIfHanded && e.handOverThread && e.handOverThread != Self()) return Claim::HandedElsewhere;
    e.state = DeviceState::Closing;
    ++e.uses;
    return Claim::Claimed;
}

}  // namespace

Claim ClaimToken(KLIX_HANDLE token, bool evenIfHanded, TIBScanIF** device) {
    TLockGuard hold(&g_lock);
    TIBScanIF* found = FindLocked(token);
    if (!found) return Claim::NotLive;
    const Claim claim = ClaimLocked(found, evenIfHanded);
    if (claim == Claim::Claimed) *device = found;
    return claim;
}

Claim ClaimKnown(TIBScanIF* device) {
    TLockGuard hold(&g_lock);
    return ClaimLocked(device, false);
}

// This thread's own frames live on its own stack: counted without the lock.
bool OthersUsing(const TIBScanIF* device) {
    const int own = OwnFrames(device);
    TLockGuard hold(&g_lock);
    const THandleEntry& e = Entry(device);
    return e.uses - (e.handOverThread == Self() ? 1 : 0) - own > 0;
}

bool OthersInCallbacks(const TIBScanIF* device, int event) {
    if (event < 0 || event >= kCountedEvents) return false;
    const int own = OwnFrames(device, FrameKind::DeviceCallback, event);
    TLockGuard hold(&g_lock);
    return Entry(device).callbacks[event] - own > 0;
}

bool AnyOtherThreadUse() {
    TLockGuard hold(&g_lock);
    for (TIBScanIF* d = g_first; d; d = Entry(d).next) {
        const THandleEntry& e = Entry(d);
        if (e.uses - OwnFrames(d) - (e.handOverThread == Self() ? 1 : 0) > 0) return true;
    }
    return false;
}

bool AnyClosing() {
    TLockGuard hold(&g_lock);
    for (TIBScanIF* d = g_first; d; d = Entry(d).next)
        if (Entry(d).state == DeviceState::Closing) return true;
    return false;
}

void MarkClosed(TIBScanIF* device) {
    TLockGuard hold(&g_lock);
    Entry(device).state = DeviceState::Closed;
}

void CloseAtLastUse(TIBScanIF* device) {
    TLockGuard hold(&g_lock);
    Entry(device).closeAtLastUse = true;
}

void EndClose(TIBScanIF* device) {
    After after;
    {
        TLockGuard hold(&g_lock);
        after = EndUseLocked(device);
    }
    Finish(device, after);
}

}  // namespace handles

TDeviceUse::TDeviceUse(KLIX_HANDLE token, FrameKind kind, int event)
    : FDevice(nullptr), FFrame{kind, nullptr, event, nullptr} {
    if (!token) return;
    {
        TLockGuard hold(&g_lock);
        TIBScanIF* found = FindLocked(token);
        if (!found || Entry(found).state != DeviceState::Live) return;
        THandleEntry& e = Entry(found);
        ++e.uses;
        if (kind == FrameKind::DeviceCallback && event >= 0 && event < kCountedEvents) ++e.callbacks[event];
        FDevice = found;
    }
    FFrame.object = FDevice;
    PushFrame(&FFrame);
}

TDeviceUse::~TDeviceUse() {
    if (!FDevice) return;
    PopFrame(&FFrame);
    After after;
    {
        TLockGuard hold(&g_lock);
        THandleEntry& e = Entry(FDevice);
        if (FFrame.kind == FrameKind::DeviceCallback && FFrame.event >= 0 && FFrame.event < kCountedEvents)
            --e.callbacks[FFrame.event];
        after = EndUseLocked(FDevice);
    }
    Finish(FDevice, after);
}
