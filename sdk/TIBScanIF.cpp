#include "TIBScanIF.h"
#include "debug_log.h"
#include "event_functions.h"
#include "sent_message_wait.h"
#include "window_lock.h"

namespace {
// Marks an object without an open scanner; any other value, 0 included, counts as a held handle.
const int kNoHandle = -1;
}

TIBScanIF::TIBScanIF(HMODULE module) : TIBScanIF(module, kNoHandle) {}

// Adopts devHandle if it is not -1: the destructor will close it.
TIBScanIF::TIBScanIF(HMODULE module, int devHandle)
    : FModule(module), FValid(false), FDevHandle(devHandle), FIBSU_CloseDevice(nullptr), FLock(NewWindowLock()) {
    try {
        load();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the lock must be freed here.
        delete FLock;
        throw;
    }
}

TIBScanIF::~TIBScanIF() {
    DebugPrint(1, "[KLIX] TIBScanIF::~TIBScanIF() ----<<\n");
    std::size_t remaining = 0;
    {
        TLockGuard hold(FLock);
        remaining = FCallbacks.size();
    }
    // Each release removes one entry; the bound guards against a list that
    // does not shrink.
    for (std::size_t i = 0, limit = 2 * remaining + 1; i < limit; ++i) {
        int event = 0;
        {
            TLockGuard hold(FLock);
            if (FCallbacks.empty()) break;
            event = FCallbacks.front().nEvent;
        }
        IBSU_ReleaseCallbacks(event);
    }
    {
        TLockGuard hold(FLock);
        FCallbacks.clear();
    }
    if (FDevHandle != kNoHandle) {
        DebugPrint(1, "[KLIX] TIBScanIF::~TIBScanIF : IBSU_CloseDevice()\n");
        IBSU_CloseDevice();
    }
    unload();
    DebugPrint(1, "[KLIX] TIBScanIF::~TIBScanIF() ---->>\n");
    delete FLock;
    handles::Leave(this);
}

void TIBScanIF::load() {
    DebugPrint(1, "[KLIX] TIBScanIF::load() ----<<\n");
    FValid = BindEntryPoints(FModule, kDeviceEntryNames, sizeof kDeviceEntryNames / sizeof kDeviceEntryNames[0],
                             &FProcs);
    FIBSU_CloseDevice = EntryIn(FProcs, DeviceEntry::IBSU_CloseDevice);
    // A failed binding drops the whole table, so no partly bound set stays in use.
    if (!FValid) unload();
    DebugPrint(1, "[KLIX] TIBScanIF::load() ---->>\n");
}

// Forgets the entry points only; the module stays loaded and FDevHandle is untouched.
void TIBScanIF::unload() {
    DebugPrint(1, "[KLIX] TIBScanIF::unload() ----<<\n");
    FProcs.clear();
    FIBSU_CloseDevice = nullptr;
    FValid = false;
    DebugPrint(1, "[KLIX] TIBScanIF::unload() ---->>\n");
}

int TIBScanIF::IBSU_OpenDevice(int realIndex) {
    PFN_IBSU_OpenDevice open = EntryIn(FProcs, DeviceEntry::IBSU_OpenDevice);
    if (!open) return -3;
    if (FDevHandle != kNoHandle) return -206;
    // The handle is taken only on success: a failing library may leave any
    // value in the slot (even another open scanner's handle), which this
    // object's destruction would then close.
    int handle = kNoHandle;
    const int status = VendorInvoke(DeviceEntry::IBSU_OpenDevice, open, realIndex, &handle);
    if (status == 0) FDevHandle = handle;
    DebugPrint(1, "[KLIX] TIBScanIF::IBSU_OpenDevice() : deviceIndex=%d, FDevHandle=%d \n", realIndex, FDevHandle);
    return status;
}

int TIBScanIF::IBSU_OpenDeviceEx(int realIndex, const char* path) {
    PFN_IBSU_OpenDeviceEx open = EntryIn(FProcs, DeviceEntry::IBSU_OpenDeviceEx);
    if (!open) return -3;
    if (FDevHandle != kNoHandle) return -206;
    int handle = kNoHandle;  // taken only on success, as above
    const int status = VendorInvoke(DeviceEntry::IBSU_OpenDeviceEx, open, realIndex, path, 0, &handle);
    if (status == 0) FDevHandle = handle;
    DebugPrint(1, "[KLIX] TIBScanIF::IBSU_OpenDeviceEx() : deviceIndex=%d, FDevHandle=%d \n", realIndex, FDevHandle);
    return status;
}

int TIBScanIF::IBSU_CloseDevice() {
    if (FDevHandle == kNoHandle) {
        DebugPrint(1, "[KLIX] TIBScanIF::IBSU_CloseDevice() : FDevHandle==-1 \n");
        return 0;
    }
    if (!FIBSU_CloseDevice) {
        DebugPrint(1, "[KLIX] TIBScanIF::IBSU_CloseDevice() : FIBSU_CloseDevice is NULL \n");
        return -3;
    }
    DebugPrint(1, "[KLIX] TIBScanIF::IBSU_CloseDevice ----<< \n");
    DebugPrint(1, "[KLIX] TIBScanIF::IBSU_CloseDevice - IBSU_CloseDevice(%d)\n", FDevHandle);
    const int status = VendorInvoke(DeviceEntry::IBSU_CloseDevice, FIBSU_CloseDevice, FDevHandle);
    DebugPrint(1, "[KLIX] TIBScanIF::IBSU_CloseDevice - IBSU_CloseDevice( ) = %d\n", status);
    if (status == 0) FDevHandle = kNoHandle;
    DebugPrint(1, "[KLIX] TIBScanIF::IBSU_CloseDevice ---->> \n");
    return status;
}

int TIBScanIF::IBSU_RegisterCallbacks(int event, void* function, void* context) {
    DebugPrint(1, "[KLIX] TIBScanIF::IBSU_RegisterCallbacks() : event=%d \n", event);
    {
        TLockGuard hold(FLock);
        bool found = false;
        for (CALLBACK_INFO& entry : FCallbacks) {
            if (entry.nEvent == event) {
                entry.pFunction = function;
                entry.pContext = context;
                found = true;
                break;
            }
        }
        if (!found) FCallbacks.push_back(CALLBACK_INFO{event, function, context});
    }
    PFN_IBSU_RegisterCallbacks registerFn = EntryIn(FProcs, DeviceEntry::IBSU_RegisterCallbacks);
    if (!registerFn) return -3;
    const EVENT_FUNCTION* eventFunction = FindEventFunction(event);
    if (!eventFunction) return 0;  // stored only: the library has no such per-device event
    // The context is the device handle: an event the library delivers late
    // (after the close) names a handle that is no longer open, never an
    // address that another object may have taken.
    return VendorInvoke(DeviceEntry::IBSU_RegisterCallbacks, registerFn, FDevHandle, event, eventFunction->pFunction,
                        static_cast<void*>(handles::TokenOf(this)));
}

int TIBScanIF::IBSU_ReleaseCallbacks(int event) {
    DebugPrint(1, "[KLIX] TIBScanIF::IBSU_ReleaseCallbacks() ----<< event=%d\n", event);
    bool erased = false;
    {
        TLockGuard hold(FLock);
        for (auto it = FCallbacks.begin(); it != FCallbacks.end(); ++it) {
            if (it->nEvent == event) {
                FCallbacks.erase(it);
                erased = true;
                break;
            }
        }
    }
    if (erased) DebugPrint(1, "[KLIX] TIBScanIF::IBSU_ReleaseCallbacks -- found callback, Erase \n");
    // The library's release waits for the event's callbacks that run now. A
    // client callback may wait for this thread (SendMessage to its window):
    // its sent messages are dispatched while KLIXu waits for it to return,
    // and only then is the library asked. Handling a message such a callback
    // sent, this thread cannot wait for it at all: the event no longer
    // reaches the client, and the library's own release is left to the close.
    if (handles::OthersInCallbacks(this, event)) {
        if (ReplyingToSentMessage()) {
            DebugPrint(1, "[KLIX] TIBScanIF::IBSU_ReleaseCallbacks -- a running callback may wait for this thread "
                          "-> released here only\n");
            DebugPrint(1, "[KLIX] TIBScanIF::IBSU_ReleaseCallbacks() ---->>\n");
            return 0;
        }
        WaitDispatchingSentMessages([&] { return !handles::OthersInCallbacks(this, event); });
    }
    int status = 0;
    PFN_IBSU_ReleaseCallbacks releaseFn = EntryIn(FProcs, DeviceEntry::IBSU_ReleaseCallbacks);
    if (releaseFn) {
        status = VendorInvoke(DeviceEntry::IBSU_ReleaseCallbacks, releaseFn, FDevHandle, event);
        DebugPrint(1, "[KLIX] TIBScanIF::IBSU_ReleaseCallbacks -- pIBSU_ReleaseCallbacks() =%d \n", status);
    } else {
        DebugPrint(1, "[KLIX] TIBScanIF::IBSU_ReleaseCallbacks -- pIBSU_ReleaseCallbacks is NULL \n");
    }
    DebugPrint(1, "[KLIX] TIBScanIF::IBSU_ReleaseCallbacks() ---->>\n");
    return status;
}

int TIBScanIF::IBSU_GetDeviceDescription(int realIndex, void* record) {
    PFN_IBSU_GetDeviceDescription describe = EntryIn(FProcs, DeviceEntry::IBSU_GetDeviceDescription);
    return describe ? VendorInvoke(DeviceEntry::IBSU_GetDeviceDescription, describe, realIndex, record) : -3;
}

// Copies the entry out under the lock, since a pointer into the vector could dangle after another
// thread registers or releases. When false is returned, out is left unchanged.
bool TIBScanIF::FindCallback(int event, CALLBACK_INFO* out) const {
    TLockGuard hold(FLock);
    for (const CALLBACK_INFO& entry : FCallbacks) {
        if (entry.nEvent == event) {
            *out = entry;
            return true;
        }
    }
    return false;
}
