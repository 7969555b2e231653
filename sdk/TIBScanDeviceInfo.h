// TIBScanDeviceInfo: the one device registry of KLIXu. It owns the loaded
// scanner library with its library-wide binding table, lists the attached
// scanners, maps the dense device indices of the KLIX_ interface to the
// library's own indices, remembers which device object belongs to which
// scanner and receives the library-wide events 0 and 8 for the client.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "ibsu_vendor.h"
#include "vendor_binding.h"

class ILock;
class TIBScanIF;

// The library-wide entry points, by slot.
inline constexpr const char* kLibraryEntryNames[] = {
    "IBSU_GetDeviceCount", "IBSU_CloseAllDevice", "RESERVED_GetDeviceInfo",
    "IBSU_GenerateZoomOutImage", "IBSU_GenerateZoomOutImageEx", "IBSU_SaveBitmapImage",
    "IBSU_SaveBitmapMem", "IBSU_WSQEncodeMem", "IBSU_WSQEncodeToFile",
    "IBSU_WSQDecodeMem", "IBSU_WSQDecodeFromFile", "IBSU_FreeMemory",
    "IBSU_SavePngImage", "IBSU_SaveJP2Image", "IBSU_UnloadLibrary",
    "IBSU_CombineImage", "IBSU_RegisterCallbacks", "IBSU_BGetInitProgress",
    "IBSU_ReleaseCallbacks", "IBSU_GetSDKVersion", "RESERVED_SetProperty",
};
static_assert(sizeof kLibraryEntryNames / sizeof kLibraryEntryNames[0] == 21, "21 library-wide entry points");

namespace LibraryEntry {
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_GetDeviceCount, PFN_IBSU_GetDeviceCount);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_CloseAllDevice, PFN_IBSU_CloseAllDevice);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, RESERVED_GetDeviceInfo, PFN_RESERVED_GetDeviceInfo);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_GenerateZoomOutImage, PFN_IBSU_GenerateZoomOutImage);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_GenerateZoomOutImageEx, PFN_IBSU_GenerateZoomOutImageEx);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_SaveBitmapImage, PFN_IBSU_SaveBitmapImage);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_SaveBitmapMem, PFN_IBSU_SaveBitmapMem);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_WSQEncodeMem, PFN_IBSU_WSQEncodeMem);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_WSQEncodeToFile, PFN_IBSU_WSQEncodeToFile);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_WSQDecodeMem, PFN_IBSU_WSQDecodeMem);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_WSQDecodeFromFile, PFN_IBSU_WSQDecodeFromFile);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_FreeMemory, PFN_IBSU_FreeMemory);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_SavePngImage, PFN_IBSU_SavePngImage);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_SaveJP2Image, PFN_IBSU_SaveJP2Image);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_UnloadLibrary, PFN_IBSU_UnloadLibrary);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_CombineImage, PFN_IBSU_CombineImage);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_RegisterCallbacks, PFN_IBSU_RegisterCallbacks);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_BGetInitProgress, PFN_IBSU_BGetInitProgress);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_ReleaseCallbacks, PFN_IBSU_ReleaseCallbacks);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, IBSU_GetSDKVersion, PFN_IBSU_GetSDKVersion);
KLIX_VENDOR_ENTRY(kLibraryEntryNames, RESERVED_SetProperty, PFN_RESERVED_SetProperty);
}  // namespace LibraryEntry

// One attached scanner.
struct DEVICE_LIST {
    int nRealIndex;         // the library's device index
    std::string szModelCode;  // two letters from the product name
    std::string szSerial;     // as the library reports it, at most 127 characters
    TIBScanIF* pDevice;     // its opened device object, or null
};

class TIBScanDeviceInfo {
public:
    struct CALLBACK_INFO {
        int nEvent;
        void* pFunction;
        void* pContext;
    };

    explicit TIBScanDeviceInfo(const wchar_t* path);
    virtual ~TIBScanDeviceInfo();
    TIBScanDeviceInfo(const TIBScanDeviceInfo&) = delete;
    TIBScanDeviceInfo& operator=(const TIBScanDeviceInfo&) = delete;

    void load(const wchar_t* path);
    void unload();
    HMODULE GetModule() const { return FModule; }
    bool GetValid() const { return FValid; }

    // Rebuilds the list from the library: 0, or the library's status when
    // its list could not be read (the list then stays as it was). Takes the
    // lock itself, and only around the merge: the library is asked with the
    // lock free (it may hold a lock of its own while it reports event 0,
    // whose handling takes this one).
    int UpdateDeviceList();
    int GetDeviceCount(int* count);
    int GetDeviceRealIndex(int index);
    int GetDeviceSerial(int index, char* text);
    int GetDeviceIndexBySerial(const char* text);
    int GetDeviceDescription(int index, void* record);
    void SetDeviceHandle(int index, TIBScanIF* device);
    void RemoveDeviceHandle(TIBScanIF* device);
    int CloseAllDevice();
    // The device object that holds this library handle, listed or detached,
    // and not being closed; null when there is none.
    TIBScanIF* FindDeviceByHandle(int devHandle);
    // KLIX_CloseDevice takes the object for itself: waits while another
    // thread hands it to the event-0 client; false when the registry does
    // not know it (already closed) or another close has taken it.
    // RemoveDeviceHandle ends the claim.
    bool ClaimForClose(TIBScanIF* device);
    int RegisterCallbacks(int event, void* function, void* context);
    int ReleaseCallbacks(int event);

    // Forwarders of the library list: the caller's words unchanged; -3 when
    // the slot is empty.
    template <typename Fn, typename... Words>
    int Call(VendorEntry<Fn> entry, Words... words) const {
        Fn fn = EntryIn(FProcs, entry);
        return fn ? fn(words...) : -3;
    }
    int IBSU_UnloadLibrary();  // clears valid first
    int RESERVED_SetProperty(int devHandle, int property, const char* value);  // inserts the access text

    static void IBSU_CALL OnDeviceCount(int deviceCount, void* context);
    static void IBSU_CALL OnInitProgress(int deviceIndex, void* context, int progress);

private:
    // The library's list as read (with the lock free).
    struct VendorList {
        int status = 0;                     // IBSU_GetDeviceCount's, or that of an open scanner's record
        std::vector<DEVICE_LIST> entries;   // readable scanners, no device objects yet
        std::vector<int> unreadable;        // library indices whose record could not be read
        std::vector<int> unreadableStatus;  // their statuses
    };
    VendorList ReadVendorList() const;
    // Caller holds the lock. Installs `read` unless a later read was merged
    // already; objects move with their serial; `vanished` receives the
    // objects of scanners that left. 0 or the status of a failed read (the
    // list is then kept).
    int MergeLocked(const VendorList& read, unsigned ticket, std::vector<TIBScanIF*>* vanished);
    bool FindClient(int event, CALLBACK_INFO* out) const;  // caller holds the lock
    bool KnowsLocked(TIBScanIF* device) const;              // listed or detached
    bool ClosingLocked(TIBScanIF* device) const;
    bool HandedByOtherThreadLocked(TIBScanIF* device) const;
    void DropOwnHandOverLocked(TIBScanIF* device);
    void DeviceCountChanged(int deviceCount);
    void InitProgress(int realIndex, int progress);

    HMODULE FModule;
    bool FValid;
    ILock* FLock;
    std::vector<FARPROC> FProcs;
    std::vector<DEVICE_LIST> FDevices;
    int FCount;
    std::vector<CALLBACK_INFO> FCallbacks;
    // Device objects of scanners that left the list while a client may still
    // hold their handle: destroyed by KLIX_CloseDevice of that handle, or by
    // CloseAllDevice, exactly once.
    std::vector<TIBScanIF*> FDetached;
    // Objects a KLIX_CloseDevice has taken (closing, not yet forgotten).
    std::vector<TIBScanIF*> FClosing;
    // Objects being handed to the event-0 client, and the thread that does
    // it: no other thread destroys them until the client returned.
    struct HAND_OVER {
        TIBScanIF* pDevice;
        DWORD nThread;
    };
    std::vector<HAND_OVER> FHandOvers;
    // Reads of the library's list are numbered; an older read is never
    // merged over a newer one.
    unsigned FReadTicket;
    unsigned FMergedTicket;
};
