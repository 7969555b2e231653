// TIBScanIF: one opened scanner, the device object. Its token in the handle
// table (device_handles.h) is the device handle of the KLIX_ interface. It
// binds its own table of the
// scanner library's per-device entry points, holds the library's handle of
// the scanner (FDevHandle) and keeps the client's callbacks of the
// per-device events.
#pragma once
#include <windows.h>
#include <vector>
#include "device_handles.h"
#include "ibsu_vendor.h"
#include "recorded_call.h"
#include "vendor_binding.h"

// Declared only, because the class keeps no more than a pointer to it.
class ILock;

// The per-device entry points, by slot.
inline constexpr const char* kDeviceEntryNames[] = {
    "IBSU_GetDeviceDescription", "IBSU_EnableTraceLog", "IBSU_RegisterCallbacks",
    "IBSU_OpenDevice", "IBSU_AsyncOpenDevice", "IBSU_OpenDeviceEx",
    "IBSU_BGetInitProgress", "IBSU_CloseDevice", "IBSU_IsDeviceOpened",
    "IBSU_GetProperty", "IBSU_SetProperty", "IBSU_IsCaptureAvailable",
    "IBSU_BeginCaptureImage", "IBSU_CancelCaptureImage", "IBSU_IsCaptureActive",
    "IBSU_TakeResultImageManually", "IBSU_GetContrast", "IBSU_SetContrast",
    "IBSU_SetLEOperationMode", "IBSU_GetLEOperationMode", "IBSU_IsTouchedFinger",
    "IBSU_GetOperableLEDs", "IBSU_GetLEDs", "IBSU_SetLEDs",
    "IBSU_BGetImage", "IBSU_BGetImageEx", "IBSU_BGetClearPlatenAtCapture",
    "IBSU_BGetRollingInfo", "IBSU_GetIBSM_ResultImageInfo", "IBSU_CreateClientWindow",
    "IBSU_DestroyClientWindow", "IBSU_GetClientWindowProperty", "IBSU_SetClientDisplayProperty",
    "IBSU_SetClientWindowOverlayText", "IBSU_GetNFIQScore", "IBSU_ReleaseCallbacks",
    "IBSU_ShowOverlayObject", "IBSU_ShowAllOverlayObject", "IBSU_RemoveOverlayObject",
    "IBSU_RemoveAllOverlayObject", "IBSU_AddOverlayText", "IBSU_ModifyOverlayText",
    "IBSU_AddOverlayLine", "IBSU_ModifyOverlayLine", "IBSU_AddOverlayQuadrangle",
    "IBSU_ModifyOverlayQuadrangle", "IBSU_AddOverlayShape", "IBSU_ModifyOverlayShape",
    "IBSU_RedrawClientWindow", "IBSU_GetOperableBeeper", "IBSU_SetBeeper",
};
// A name's position in the table is its slot, and FProcs is read by the same slots. The check also
// catches a lost comma, which would join two neighbouring names into one literal and give 50. It
// does not notice a changed order or a misspelt name.
static_assert(sizeof kDeviceEntryNames / sizeof kDeviceEntryNames[0] == 51, "51 per-device entry points");

// Typed slots of the entry points KLIXu calls (the other four are bound only).
namespace DeviceEntry {
// Each line ties a name of the table to its function type, so Call and DescriptionEntry work with
// typed pointers and callers need no cast. IBSU_EnableTraceLog, IBSU_AsyncOpenDevice,
// IBSU_BGetInitProgress and IBSU_GetIBSM_ResultImageInfo have no typed slot. The type must match
// the library's declaration, since the compiler cannot compare it with the bound function.
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_GetDeviceDescription, PFN_IBSU_GetDeviceDescription);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_RegisterCallbacks, PFN_IBSU_RegisterCallbacks);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_OpenDevice, PFN_IBSU_OpenDevice);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_OpenDeviceEx, PFN_IBSU_OpenDeviceEx);
// PFN_IBSU_HandleOnly is shared by the entry points that take nothing but the library's handle;
// Call then gets an empty word list.
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_CloseDevice, PFN_IBSU_HandleOnly);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_IsDeviceOpened, PFN_IBSU_HandleOnly);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_GetProperty, PFN_IBSU_GetProperty);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_SetProperty, PFN_IBSU_SetProperty);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_IsCaptureAvailable, PFN_IBSU_IsCaptureAvailable);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_BeginCaptureImage, PFN_IBSU_BeginCaptureImage);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_CancelCaptureImage, PFN_IBSU_HandleOnly);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_IsCaptureActive, PFN_IBSU_IsCaptureActive);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_TakeResultImageManually, PFN_IBSU_HandleOnly);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_GetContrast, PFN_IBSU_GetContrast);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_SetContrast, PFN_IBSU_SetContrast);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_SetLEOperationMode, PFN_IBSU_SetLEOperationMode);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_GetLEOperationMode, PFN_IBSU_GetLEOperationMode);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_IsTouchedFinger, PFN_IBSU_IsTouchedFinger);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_GetOperableLEDs, PFN_IBSU_GetOperableLEDs);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_GetLEDs, PFN_IBSU_GetLEDs);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_SetLEDs, PFN_IBSU_SetLEDs);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_BGetImage, PFN_IBSU_BGetImage);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_BGetImageEx, PFN_IBSU_BGetImageEx);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_BGetClearPlatenAtCapture, PFN_IBSU_BGetClearPlatenAtCapture);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_BGetRollingInfo, PFN_IBSU_BGetRollingInfo);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_CreateClientWindow, PFN_IBSU_CreateClientWindow);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_DestroyClientWindow, PFN_IBSU_DestroyClientWindow);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_GetClientWindowProperty, PFN_IBSU_GetClientWindowProperty);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_SetClientDisplayProperty, PFN_IBSU_SetClientDisplayProperty);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_SetClientWindowOverlayText, PFN_IBSU_SetClientWindowOverlayText);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_GetNFIQScore, PFN_IBSU_GetNFIQScore);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_ReleaseCallbacks, PFN_IBSU_ReleaseCallbacks);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_ShowOverlayObject, PFN_IBSU_ShowOverlayObject);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_ShowAllOverlayObject, PFN_IBSU_ShowAllOverlayObject);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_RemoveOverlayObject, PFN_IBSU_RemoveOverlayObject);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_RemoveAllOverlayObject, PFN_IBSU_HandleOnly);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_AddOverlayText, PFN_IBSU_AddOverlayText);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_ModifyOverlayText, PFN_IBSU_ModifyOverlayText);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_AddOverlayLine, PFN_IBSU_AddOverlayLine);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_ModifyOverlayLine, PFN_IBSU_ModifyOverlayLine);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_AddOverlayQuadrangle, PFN_IBSU_AddOverlayQuadrangle);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_ModifyOverlayQuadrangle, PFN_IBSU_ModifyOverlayQuadrangle);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_AddOverlayShape, PFN_IBSU_AddOverlayShape);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_ModifyOverlayShape, PFN_IBSU_ModifyOverlayShape);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_RedrawClientWindow, PFN_IBSU_HandleOnly);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_GetOperableBeeper, PFN_IBSU_GetOperableBeeper);
KLIX_VENDOR_ENTRY(kDeviceEntryNames, IBSU_SetBeeper, PFN_IBSU_SetBeeper);
}  // namespace DeviceEntry

class TIBScanIF {
public:
    // One client registration, keyed by event number. FindCallback hands it out by value, so the
    // client can be called after the lock is released.
    struct CALLBACK_INFO {
        int nEvent;
        // Untyped here; the event function casts it back to the signature of nEvent, so the number
        // and the function must belong together.
        void* pFunction;
        // Returned to the client as its second argument. It is not the context the library gets,
        // which is the device object itself.
        void* pContext;
    };

    explicit TIBScanIF(HMODULE module);
    TIBScanIF(HMODULE module, int devHandle);
    virtual ~TIBScanIF();
    // A copy would have a different address, and so be a second device handle, while sharing the
    // same FDevHandle and lock pointer.
    TIBScanIF(const TIBScanIF&) = delete;
    TIBScanIF& operator=(const TIBScanIF&) = delete;

    bool GetValid() const { return FValid; }
    // For calls that go through the library-wide registry instead of this object's table, as
    // KLIX_SetProperty does for reserved properties.
    int GetDevHandle() const { return FDevHandle; }
    void load();
    void unload();

    int IBSU_OpenDevice(int realIndex);
    int IBSU_OpenDeviceEx(int realIndex, const char* path);
    int IBSU_CloseDevice();
    // The compiler cannot check the function against the event: event 3 passes one int after
    // handle and context, while event 2 passes a whole IBSU_ScanImage.
    int IBSU_RegisterCallbacks(int event, void* function, void* context);
    int IBSU_ReleaseCallbacks(int event);
    int IBSU_GetDeviceDescription(int realIndex, void* record);
    // The library's description entry point (it takes the real index, not
    // the handle), for a caller that must not hold its lock during the call.
    PFN_IBSU_GetDeviceDescription DescriptionEntry() const {
        // Unlike Call, this makes no test for an empty slot, so the caller must check the pointer
        // before using it.
        return EntryIn(FProcs, DeviceEntry::IBSU_GetDeviceDescription);
    }

    // Every other entry point: FDevHandle first, then the caller's words
    // unchanged; -3 when the slot is empty.
    template <typename Fn, typename... Words>
    int Call(VendorEntry<Fn> entry, Words... words) const {
        Fn fn = EntryIn(FProcs, entry);
        return fn ? VendorInvoke(entry, fn, FDevHandle, words...) : -3;
    }

    // Event functions: the client's entry of `event`, copied under the lock.
    bool FindCallback(int event, CALLBACK_INFO* out) const;

    // The handle table's part of the object (guarded by the table's lock).
    THandleEntry& HandleEntry() { return FHandleEntry; }
    const THandleEntry& HandleEntry() const { return FHandleEntry; }

    // Guarded by the registry's lock: the scanner left the list while the
    // client still holds the handle and the event-0 client has not been
    // told; the scanner left while it was being opened.
    bool FNoticeDue = false;
    bool FLeftWhileOpening = false;

private:
    HMODULE FModule;
    bool FValid;
    std::vector<FARPROC> FProcs;
    int FDevHandle;
    std::vector<CALLBACK_INFO> FCallbacks;
    PFN_IBSU_HandleOnly FIBSU_CloseDevice;
    ILock* FLock;  // guards FCallbacks; never held while the client or the library runs
    THandleEntry FHandleEntry;
};
