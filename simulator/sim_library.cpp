#include "sim_library.h"

#include <algorithm>

#include "sim_call.h"
#include "sim_garbage.h"
#include "sim_properties.h"

namespace sim {
namespace {

// Has to be set before the first Lib() call: ModuleFolder reads it there, and a null module would
// give the folder of the running program.
HMODULE g_module = nullptr;
INIT_ONCE g_once = INIT_ONCE_STATIC_INIT;
Library* g_lib = nullptr;

using ShutdownFn = BOOLEAN(WINAPI*)(void);

// True while the process is exiting: other threads are gone then, so nobody
// waits for the worker.
bool ShutdownInProgress() {
    static ShutdownFn fn = reinterpret_cast<ShutdownFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlDllShutdownInProgress")));
    return fn && fn();
}

std::string ModuleFolder() {
    char path[MAX_PATH * 2] = {};
    GetModuleFileNameA(g_module, path, sizeof path - 1);
    std::string p = path;
    const size_t cut = p.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
}

void ApplySettings(Library& lib) {
    lib.mode = lib.settings.mode;
    lib.slots.clear();
    for (const DeviceConfig& d : lib.settings.devices) AddSlot(lib, d);
    journal::Configure(lib.settings.journalFile);
}

// Runs inside InitOnceExecuteOnce, so calling Lib() from here would deadlock; the steps get the
// state by reference instead.
BOOL CALLBACK InitLibrary(PINIT_ONCE, PVOID, PVOID*) {
    g_lib = new Library();
    g_lib->folder = ModuleFolder();
    g_lib->settings = LoadSettings(g_lib->folder);
    ApplySettings(*g_lib);
    return TRUE;
}

bool WorkerAlive(const Library& lib) {
    // A thread handle is signalled once its thread has ended, so a timeout of the zero wait means
    // it still runs.
    return lib.worker && WaitForSingleObject(lib.worker, 0) == WAIT_TIMEOUT;
}

// DestroyWindow calls the window procedure before it returns, so the lock is let go first.
void DestroyWindowOutside(Guard& guard, HWND hwnd) {
    if (!hwnd) return;
    guard.Unlock();
    // Windows can only be destroyed by their own thread; others get a close request.
    if (IsWindow(hwnd)) {
        if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) DestroyWindow(hwnd);
        else PostMessageA(hwnd, WM_CLOSE, 0, 0);
    }
    guard.Relock();
}

}  // namespace

HMODULE Module() { return g_module; }
void SetModule(HMODULE module) { g_module = module; }

void EnsureLoaded() { Lib(); }

Library& Lib() {
    InitOnceExecuteOnce(&g_once, InitLibrary, nullptr, nullptr);
    return *g_lib;
}

bool OnWorker(const Library& lib) { return lib.worker && GetCurrentThreadId() == lib.workerId; }

Device* FindDevice(Library& lib, int handle) {
    auto it = lib.devices.find(handle);
    return it == lib.devices.end() ? nullptr : it->second.get();
}

int AttachedCount(const Library& lib) {
    int n = 0;
    for (const Slot& s : lib.slots) n += s.attached ? 1 : 0;
    return n;
}

// Vendor indexes skip detached slots: with slots attached, detached, attached, index 1 is slot 2,
// and IndexOfSlot turns slot 2 back into 1.
int SlotOfIndex(const Library& lib, int index) {
    if (index < 0) return -1;
    int n = 0;
    for (size_t i = 0; i < lib.slots.size(); ++i) {
        if (!lib.slots[i].attached) continue;
        if (n++ == index) return static_cast<int>(i);
    }
    return -1;
}

int IndexOfSlot(const Library& lib, int slot) {
    if (slot < 0 || slot >= static_cast<int>(lib.slots.size()) || !lib.slots[slot].attached) return -1;
    int n = 0;
    for (int i = 0; i < slot; ++i) n += lib.slots[i].attached ? 1 : 0;
    return n;
}

int CheckHandle(Library& lib, int handle, Device** dev) {
    Device* d = FindDevice(lib, handle);
    if (!d) return IBSIM_ERR_INVALID_HANDLE;
    if (d->gone) return IBSIM_ERR_DEVICE_GONE;
    *dev = d;
    return IBSIM_STATUS_OK;
}

uint64_t Enqueue(Library& lib, EventItem item, DWORD delayMs) {
    EnsureWorker(lib);
    item.seq = lib.nextSeq++;
    item.due = GetTickCount() + delayMs;
    lib.pending.insert(item.seq);
    const uint64_t seq = item.seq;
    lib.queue.emplace(item.due, std::move(item));
    lib.changed.NotifyAll();
    return seq;
}

void WaitForCallbacks(Library& lib, Guard& guard, int handle, int event) {
    if (OnWorker(lib)) return;  // the running callback is the caller itself
    while (lib.delivering && lib.deliveringHandle == handle && (event < 0 || lib.deliveringEvent == event)) {
        if (!WorkerAlive(lib) || ShutdownInProgress()) return;
        // The wait is cut into 50 ms pieces because a dead worker or an exiting process sends no
        // notification.
        lib.changed.Wait(guard, 50);
    }
}

void StopCapture(Library& lib, Device& dev) {
    const bool wasActive = dev.cap.active;
    // Carried over into the fresh Capture and raised even when nothing was active, so a queued
    // result of the earlier capture no longer matches.
    const uint32_t generation = dev.cap.generation + 1;
    dev.cap = Capture();
    dev.cap.generation = generation;
    dev.roll = 0;
    dev.rollOther = 0;
    dev.win.rollX = -1;
    if (wasActive && !dev.win.keepLast) dev.win.image = nullptr;
    PostWindowUpdate(dev);
    lib.changed.NotifyAll();
}

void CloseHandleLocked(Library& lib, Guard& guard, int handle) {
    Device* dev = FindDevice(lib, handle);
    if (!dev) return;
    StopCapture(lib, *dev);
    for (auto it = lib.callbacks.begin(); it != lib.callbacks.end();)
        it = it->first.first == handle ? lib.callbacks.erase(it) : std::next(it);
    if (dev->slot >= 0 && dev->slot < static_cast<int>(lib.slots.size()) && lib.slots[dev->slot].handle == handle)
        lib.slots[dev->slot].handle = -1;
    // Copied now because erasing the device frees dev. Callbacks and device go before the wait,
    // which releases the lock: other threads must not find the handle by then.
    const HWND hwnd = dev->win.hwnd;
    lib.devices.erase(handle);
    WaitForCallbacks(lib, guard, handle, -1);
    DestroyWindowOutside(guard, hwnd);
}

void PlugSlotLocked(Library& lib, int slot, bool attached) {
    Slot& s = lib.slots[slot];
    if (s.attached == attached) return;
    s.attached = attached;
    if (!attached) {
        if (Device* dev = FindDevice(lib, s.handle)) {
            StopCapture(lib, *dev);
            dev->gone = true;
            s.handle = -1;
            EventItem gone;
            gone.handle = dev->handle;
            gone.event = IBSU_EVENT_COMMUNICATION_BREAK;
            Enqueue(lib, gone);
        }
        s.opening = false;
    }
    EventItem e;
    e.event = IBSU_EVENT_DEVICE_COUNT;
    e.words[0] = AttachedCount(lib);
    Enqueue(lib, e);
}

int WaitDeliveredLocked(Library& lib, Guard& guard, uint64_t upTo, int timeoutMs) {
    const DWORD start = GetTickCount();
    auto busy = [&] { return !lib.pending.empty() && *lib.pending.begin() <= upTo; };
    while (busy()) {
        const DWORD spent = GetTickCount() - start;
        if (OnWorker(lib) || lib.holdEvents || timeoutMs < 0 || spent >= static_cast<DWORD>(timeoutMs)) return -1;
        lib.changed.Wait(guard, std::min<DWORD>(50, static_cast<DWORD>(timeoutMs) - spent));
    }
    return IBSIM_STATUS_OK;
}

void ResetLocked(Library& lib, Guard& guard, bool rereadSettings) {
    std::vector<int> handles;
    for (auto& d : lib.devices) handles.push_back(d.first);
    for (int h : handles) CloseHandleLocked(lib, guard, h);
    // Queued per-device events die with their handles; library-wide ones go too.
    for (auto& q : lib.queue) lib.pending.erase(q.second.seq);
    lib.queue.clear();
    lib.holdEvents = false;
    if (rereadSettings) lib.settings = LoadSettings(lib.folder);
    ApplySettings(lib);
    faults::Clear();
    garbage::Clear();
    journal::Clear();
    lib.changed.NotifyAll();
}

void AddSlot(Library& lib, const DeviceConfig& cfg) {
    Slot s;
    s.cfg = cfg;
    s.result.delivery = lib.settings.resultDelivery;
    s.result.delayMs = lib.settings.resultDelayMs;
    s.result.negativePitch = lib.settings.negativePitch;
    s.result.flatContent = lib.settings.flatContent;
    // Gives each slot its own seed: from a base of 1 they are 1, 7920, 15839. The count has to be
    // taken before push_back, which may also move the slots and leave references to them dangling.
    s.result.seed = lib.settings.seed + static_cast<uint32_t>(lib.slots.size()) * 7919u;
    lib.slots.push_back(s);
}

// The slot index must be valid. ResetLocked does not put nextHandle back, so a handle from before
// a reset does not match a later device.
int NewDevice(Library& lib, int slot) {
    auto dev = std::make_unique<Device>();
    dev->handle = lib.nextHandle++;
    dev->slot = slot;
    dev->model = &ModelOf(lib.slots[slot].cfg.product.c_str());
    InitProperties(*dev, lib.slots[slot]);
    dev->result = lib.slots[slot].result;
    const int handle = dev->handle;
    lib.slots[slot].handle = handle;
    lib.devices[handle] = std::move(dev);
    return handle;
}

// The slot must be an element of lib.slots, as its index is worked out from its address. With a
// delay of 2000 ms and 1100 ms gone, progress is 55 and the step 50; a step during which nobody
// called is not reported.
int OpenProgress(Library& lib, Slot& slot, DWORD now) {
    if (!slot.opening) return slot.handle == -1 ? 0 : 100;
    const DWORD total = static_cast<DWORD>(std::max(1, lib.settings.openDelayMs));
    // Unsigned subtraction stays right when the tick count wraps to 0.
    const DWORD elapsed = now - slot.openStart;
    const int progress = elapsed >= total ? 100 : static_cast<int>(elapsed * 100 / total);
    // Automatic mode reports steps of 25 through event 8, whoever notices them.
    const int step = progress / 25 * 25;
    if (step != slot.openProgress) {
        slot.openProgress = step;
        if (lib.mode == IBSIM_MODE_AUTOMATIC) {
            EventItem e;
            e.event = IBSU_EVENT_INIT_PROGRESS;
            e.slot = IndexOfSlot(lib, static_cast<int>(&slot - lib.slots.data()));
            e.words[0] = step;
            Enqueue(lib, e);
        }
    }
    // Later calls answer from slot.handle, so without a handle this 100 is seen just once.
    if (progress >= 100) slot.opening = false;
    return progress;
}

}  // namespace sim
