// Library-wide entry points: listing, records, open and close, callbacks.
#include <cstring>

#include "api_common.h"
#include "sim_events.h"
#include "sim_once_faults.h"
#include "ibsu_extra.h"

using namespace sim;

namespace sim {

// Clears the whole field, then copies as much text as fits. By default one byte is kept for the
// terminating zero; with `fills` the text may take the entire field and then has no terminator. A
// 200-character text in a 128-byte field keeps 127 characters, or 128 with `fills`. The size must
// be at least 1, since size - 1 would wrap at 0.
void CopyField(char* field, size_t size, const std::string& text, bool fills) {
    std::memset(field, 0, size);
    const size_t n = std::min(text.size(), fills ? size : size - 1);
    std::memcpy(field, text.data(), n);
}

}  // namespace sim

namespace {

// Device information record (1288 bytes): 128-byte texts.
enum { kInfoSerial = 0, kInfoProduct = 128, kInfoFirmware = 256, kInfoInterface = 384, kInfoRevision = 512 };
// Device description record (780 bytes): the same texts, then the open handle
// (int, -1 none) at 640 and the opened flag (BOOL) at 644.
enum { kDescHandle = 640, kDescOpened = 644 };

// With no text configured every caller passes; otherwise the texts must be equal, upper and lower
// case included. RESERVED_GetDeviceInfo checks the length of the given text before it gets here.
bool AccessAllowed(const std::string& configured, const char* given) {
    return configured.empty() || configured == given;
}

// Both records share these five offsets, which cover bytes 0 to 639; the handle in the description
// record follows directly at 640. The caller clears the record and holds the lock. Serial and
// product may fill all 128 bytes, so readers must stop at the field's end and not rely on a
// terminator.
void FillDeviceTexts(char* rec, const Slot& slot) {
    const Model& m = ModelOf(slot.cfg.product.c_str());
    CopyField(rec + kInfoSerial, 128, slot.cfg.serial, true);
    CopyField(rec + kInfoProduct, 128, slot.cfg.product, true);
    CopyField(rec + kInfoFirmware, 128, m.firmware);
    CopyField(rec + kInfoInterface, 128, "USB");
    CopyField(rec + kInfoRevision, 128, "1.0");
}

// The slot of scanner `index` when it can be opened now (status otherwise);
// the caller holds the lock.
int FreeSlot(Library& lib, int index, int* slot) {
    *slot = SlotOfIndex(lib, index);
    // `*slot` has already been overwritten at this point, so callers may use it only when the
    // status is OK.
    if (*slot < 0) return IBSIM_ERR_DEVICE_NOT_FOUND;
    const Slot& s = lib.slots[*slot];
    // A slot whose asynchronous open is still running counts as taken, just like an open one, so a
    // second open cannot claim it.
    if (s.handle != -1 || s.opening) return IBSIM_ERR_DEVICE_BUSY;
    return IBSIM_STATUS_OK;
}

// Does the work for both IBSU_OpenDevice and IBSU_OpenDeviceEx. The search for a free slot and
// NewDevice happen under one hold of the lock; if it were released in between, two threads could
// open the same scanner.
int OpenSlot(int index, int* handle) {
    if (!handle) return IBSIM_ERR_INVALID_PARAM;
    int failStatus = 0, written = -1;
    // A prepared failure is taken before the lock and before the index is looked at, so it also
    // answers a call with a wrong index. No device is created in that case, whatever value ends up
    // in `*handle`.
    if (oncefaults::TakeOpen(&failStatus, &written)) {
        *handle = written;  // a failing library that leaves a value behind
        return failStatus;
    }
    Library& lib = Lib();
    Guard guard(lib.lock);
    int slot = -1;
    // Works because IBSIM_STATUS_OK is 0: any other status leaves at once, with the caller's
    // handle untouched.
    if (const int status = FreeSlot(lib, index, &slot)) return status;
    *handle = NewDevice(lib, slot);
    // This open is complete when it returns, so automatic mode reports a single step of 100. The
    // gradual progress belongs to IBSU_AsyncOpenDevice.
    if (lib.mode == IBSIM_MODE_AUTOMATIC) {
        EventItem e;
        e.event = IBSU_EVENT_INIT_PROGRESS;
        e.slot = index;
        e.words[0] = 100;
        Enqueue(lib, e);
    }
    return IBSIM_STATUS_OK;
}

}  // namespace

// The count is taken under the lock but can be out of date as soon as it is returned, so a later
// call may still find no device at an index below it.
IBSU_EXPORT IBSU_GetDeviceCount(int* count) {
    return GateOut("IBSU_GetDeviceCount", Args().Ptr(count), Outs().Int(count), BODY {
        if (!count) return IBSIM_ERR_INVALID_PARAM;
        Library& lib = Lib();
        Guard guard(lib.lock);
        *count = AttachedCount(lib);
        return IBSIM_STATUS_OK;
    });
}

// The access text is checked before the index is looked up, so a caller with the wrong text gets
// the same answer for existing and missing scanners. The caller's buffer must have
// IBSU_DEVICE_INFO_SIZE bytes. All of it is cleared first, so the part behind the five texts reads
// as zero.
IBSU_EXPORT RESERVED_GetDeviceInfo(int index, const char* access_text, void* info_1288) {
    return GateOut("RESERVED_GetDeviceInfo", Args().Int(index).Text(access_text).Ptr(info_1288),
                   Outs().Record(info_1288, IBSU_DEVICE_INFO_SIZE, {kInfoSerial, kInfoProduct}, 128), BODY {
        if (!info_1288 || BoundedLength(access_text, 128) < 0) return IBSIM_ERR_INVALID_PARAM;
        Library& lib = Lib();
        Guard guard(lib.lock);
        if (!AccessAllowed(lib.settings.deviceInfoAccessText, access_text)) return IBSIM_ERR_ACCESS_DENIED;
        const int slot = SlotOfIndex(lib, index);
        if (slot < 0) return IBSIM_ERR_DEVICE_NOT_FOUND;
        // A scanner held by another program cannot be read.
        if (!lib.slots[slot].cfg.readable) return IBSIM_ERR_DEVICE_BUSY;
        char* rec = static_cast<char*>(info_1288);
        std::memset(rec, 0, IBSU_DEVICE_INFO_SIZE);
        FillDeviceTexts(rec, lib.slots[slot]);
        return IBSIM_STATUS_OK;
    });
}

// Unlike RESERVED_GetDeviceInfo this asks for no access text and does not look at cfg.readable, so
// a scanner held by another program can still be listed. The handle and the flag are copied with
// memcpy because the caller's buffer is plain bytes with no promised alignment.
IBSU_EXPORT IBSU_GetDeviceDescription(int index, void* description_780) {
    return GateOut("IBSU_GetDeviceDescription", Args().Int(index).Ptr(description_780),
                   Outs().Record(description_780, IBSU_DEVICE_DESC_SIZE, {kInfoSerial, kInfoProduct}, 128), BODY {
        if (!description_780) return IBSIM_ERR_INVALID_PARAM;
        Library& lib = Lib();
        Guard guard(lib.lock);
        const int slot = SlotOfIndex(lib, index);
        if (slot < 0) return IBSIM_ERR_DEVICE_NOT_FOUND;
        char* rec = static_cast<char*>(description_780);
        std::memset(rec, 0, IBSU_DEVICE_DESC_SIZE);
        FillDeviceTexts(rec, lib.slots[slot]);
        const int handle = lib.slots[slot].handle;
        const BOOL opened = handle != -1;
        std::memcpy(rec + kDescHandle, &handle, sizeof handle);
        std::memcpy(rec + kDescOpened, &opened, sizeof opened);
        return IBSIM_STATUS_OK;
    });
}

// Two 128-byte texts fill the 256 bytes exactly. CopyField clears each field itself, so no
// separate clearing is needed.
IBSU_EXPORT IBSU_GetSDKVersion(void* version_256) {
    return GateOut("IBSU_GetSDKVersion", Args().Ptr(version_256), Outs().Record(version_256, 256, {0, 128}, 128),
                   BODY {
        if (!version_256) return IBSIM_ERR_INVALID_PARAM;
        char* rec = static_cast<char*>(version_256);
        CopyField(rec, 128, "1.0.0.0");
        CopyField(rec + 128, 128, "1.0.0.0");
        return IBSIM_STATUS_OK;
    });
}

// Accepts either value and keeps nothing: there is no switch behind it that another call could
// read.
IBSU_EXPORT IBSU_EnableTraceLog(BOOL on) {
    return Gate("IBSU_EnableTraceLog", Args().Int(on), BODY { return IBSIM_STATUS_OK; });
}

IBSU_EXPORT IBSU_OpenDevice(int index, int* handle) {
    return GateOut("IBSU_OpenDevice", Args().Int(index).Ptr(handle), Outs().Handle(handle),
                   BODY { return OpenSlot(index, handle); });
}

// The folder is checked for length and then not used; `reserved` is accepted with any value. The
// check comes before OpenSlot, so a refused folder does not reach the prepared failure in there.
IBSU_EXPORT IBSU_OpenDeviceEx(int index, const char* folder, int reserved, int* handle) {
    return GateOut("IBSU_OpenDeviceEx", Args().Int(index).Text(folder, MAX_PATH).Int(reserved).Ptr(handle),
                   Outs().Handle(handle), BODY {
        // The folder (where the maker's library would keep its files) may be null.
        if (folder && BoundedLength(folder, MAX_PATH) < 0) return IBSIM_ERR_INVALID_PARAM;
        return OpenSlot(index, handle);
    });
}

// Returns without the handle; the caller gets it from IBSU_BGetInitProgress once the open is
// complete. `opening` is set under the same hold of the lock as NewDevice, so no other thread can
// see the slot as fully open in between. The worker must exist before the notification, or nobody
// would be there to wake.
IBSU_EXPORT IBSU_AsyncOpenDevice(int index) {
    return Gate("IBSU_AsyncOpenDevice", Args().Int(index), BODY {
        Library& lib = Lib();
        Guard guard(lib.lock);
        int slot = -1;
        if (const int status = FreeSlot(lib, index, &slot)) return status;
        NewDevice(lib, slot);
        Slot& s = lib.slots[slot];
        s.opening = true;
        s.openStart = GetTickCount();
        s.openProgress = -1;  // so that 0 is reported too
        EnsureWorker(lib);
        lib.changed.NotifyAll();
        return IBSIM_STATUS_OK;
    });
}

// Three cases: a scanner not opened gives FALSE, -1 and 0; one still opening gives FALSE, -1 and
// its progress; an open one gives TRUE, its handle and its progress. The handle is held back until
// completion so that a polling caller does not use it early.
IBSU_EXPORT IBSU_BGetInitProgress(int index, BOOL* complete, int* handle, int* progress) {
    return GateOut("IBSU_BGetInitProgress", Args().Int(index).Ptr(complete).Ptr(handle).Ptr(progress),
                   Outs().Int(complete).Handle(handle).Int(progress), BODY {
        if (!complete || !handle || !progress) return IBSIM_ERR_INVALID_PARAM;
        Library& lib = Lib();
        Guard guard(lib.lock);
        const int slot = SlotOfIndex(lib, index);
        if (slot < 0) return IBSIM_ERR_DEVICE_NOT_FOUND;
        Slot& s = lib.slots[slot];
        const int p = OpenProgress(lib, s, GetTickCount());
        *complete = s.handle != -1 && !s.opening;
        *handle = *complete ? s.handle : -1;
        *progress = s.handle == -1 ? 0 : p;
        return IBSIM_STATUS_OK;
    });
}

// Looks the device up with FindDevice instead of CheckHandle, which is what lets an unplugged one
// through.
IBSU_EXPORT IBSU_CloseDevice(int handle) {
    return Gate("IBSU_CloseDevice", Args().Int(handle), BODY {
        Library& lib = Lib();
        Guard guard(lib.lock);
        // An unplugged scanner can still be closed: that frees its handle.
        if (!FindDevice(lib, handle)) return IBSIM_ERR_INVALID_HANDLE;
        CloseHandleLocked(lib, guard, handle);
        return IBSIM_STATUS_OK;
    });
}

// Closing changes the map, so each round takes the first entry afresh instead of keeping an
// iterator. With nothing open the loop does not run and the call still succeeds.
IBSU_EXPORT IBSU_CloseAllDevice(void) {
    return Gate("IBSU_CloseAllDevice", Args(), BODY {
        Library& lib = Lib();
        Guard guard(lib.lock);
        while (!lib.devices.empty()) CloseHandleLocked(lib, guard, lib.devices.begin()->first);
        return IBSIM_STATUS_OK;
    });
}

// The lambda has nothing to do: the answer is whatever WithDevice finds out about the handle.
IBSU_EXPORT IBSU_IsDeviceOpened(int handle) {
    return Gate("IBSU_IsDeviceOpened", Args().Int(handle),
                BODY { return WithDevice(handle, [](Library&, Device&, Guard&) { return 0; }); });
}

// The order matters: devices are closed first, then the registrations go, then running callbacks
// are waited for, and the worker is stopped last. The lock's guard is handed to each step that may
// have to wait.
IBSU_EXPORT IBSU_UnloadLibrary(void) {
    return Gate("IBSU_UnloadLibrary", Args(), BODY {
        Library& lib = Lib();
        Guard guard(lib.lock);
        while (!lib.devices.empty()) CloseHandleLocked(lib, guard, lib.devices.begin()->first);
        lib.callbacks.clear();
        WaitForCallbacks(lib, guard, 0, -1);
        StopWorker(lib, guard);
        return IBSIM_STATUS_OK;
    });
}

// One callback is kept per pair of handle and event, so registering the same pair again replaces
// both function and context. A null function is refused; removal goes through
// IBSU_ReleaseCallbacks.
IBSU_EXPORT IBSU_RegisterCallbacks(int handle, int event, void* fn, void* context) {
    return Gate("IBSU_RegisterCallbacks", Args().Int(handle).Int(event).Ptr(fn, "fn").Ptr(context, "ctx"), BODY {
        if (!EventRowOf(event) || !fn) return IBSIM_ERR_INVALID_PARAM;
        Library& lib = Lib();
        Guard guard(lib.lock);
        if (IsLibraryWide(event)) {
            // Library-wide events are stored under handle 0, so any other handle would make an
            // entry that IBSU_ReleaseCallbacks refuses to remove.
            if (handle != 0) return IBSIM_ERR_INVALID_HANDLE;
        } else {
            Device* dev = nullptr;
            const int status = CheckHandle(lib, handle, &dev);
            if (status != IBSIM_STATUS_OK) return status;
        }
        lib.callbacks[{handle, event}] = Callback{fn, context};
        EnsureWorker(lib);
        return IBSIM_STATUS_OK;
    });
}

// The entry is erased before the wait, so the pair is already gone from the table when calls in
// progress are waited for. Releasing a pair that was not registered is no error: the erase finds
// nothing and the call succeeds.
IBSU_EXPORT IBSU_ReleaseCallbacks(int handle, int event) {
    return Gate("IBSU_ReleaseCallbacks", Args().Int(handle).Int(event), BODY {
        if (!EventRowOf(event)) return IBSIM_ERR_INVALID_PARAM;
        Library& lib = Lib();
        Guard guard(lib.lock);
        if (IsLibraryWide(event) ? handle != 0 : !FindDevice(lib, handle)) return IBSIM_ERR_INVALID_HANDLE;
        // Releasing works on an unplugged scanner too, so that it can be cleaned up.
        lib.callbacks.erase({handle, event});
        WaitForCallbacks(lib, guard, handle, event);
        return IBSIM_STATUS_OK;
    });
}
