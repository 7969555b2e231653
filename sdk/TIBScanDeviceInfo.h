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
#include "recorded_call.h"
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
    std::string szProduct;    // the product name, for the log
};

// The scanner a client named (by its index or its serial text): what it is,
// and where the library listed it when last asked.
struct TScannerName {
    std::string szSerial;
    std::string szModelCode;
    int nRealIndex = -1;
    std::string szProduct;  // for the log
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
    // Why the library cannot be used (0: it can): KLIX_ERR_LIBRARY_WRONG_WIDTH,
    // KLIX_ERR_LIBRARY_NOT_LOADABLE or KLIX_ERR_LIBRARY_INCOMPLETE, told by load().
    int GetLoadStatus() const { return FLoadStatus; }
    // The last rebuild found scanners attached whose information the
    // library refused, every one of them (none listed).
    bool InfoRefused() const;

    // Rebuilds the list from the library: 0, or the library's status when
    // its list could not be read (the list then stays as it was). Takes the
    // lock itself, and only around the merge: the library is asked with the
    // lock free (it may hold a lock of its own while it reports event 0,
    // whose handling takes this one).
    int UpdateDeviceList();
    int GetDeviceCount(int* count);
    // The real index of entry `index` (-1 when not listed) and, when `name`
    // is given, which scanner that is.
    int GetDeviceRealIndex(int index, TScannerName* name = nullptr);
    int GetDeviceSerial(int index, char* text);
    int GetDeviceIndexBySerial(const char* text, TScannerName* name = nullptr);
    int GetDeviceDescription(int index, void* record);
    // Which scanner the library lists at `realIndex` now: 0, or the status
    // of its record read.
    int ReadScannerAt(int realIndex, TScannerName* name) const;
    // Rebuilds the list and finds the named scanner in it again (its real
    // index may have changed); false when it is no longer listed.
    bool LookUpAgain(TScannerName* name);
    // Records a device object being opened on the entry of the named scanner
    // (any free entry with its serial text; the one at its real index first).
    // With no name, or when that scanner is listed no longer, the object is
    // kept aside so that CloseAllDevice still destroys it.
    void SetDeviceHandle(const TScannerName* name, TIBScanIF* device);
    // The open is over: the object's handle works from now on. False when
    // its scanner left the list during the open: the object is forgotten
    // again, for the caller to destroy.
    bool FinishOpen(TIBScanIF* device);
    void RemoveDeviceHandle(TIBScanIF* device);
    int CloseAllDevice();
    // Destroys the device objects the client has not closed (the library is
    // being unloaded: their handles end with it); the library is not asked.
    void DestroyRemainingDevices();
    // The open device object that holds this library handle, listed or
    // detached; null when there is none.
    TIBScanIF* FindDeviceByHandle(int devHandle);
    int RegisterCallbacks(int event, void* function, void* context);
    int ReleaseCallbacks(int event);

    // Forwarders of the library list: the caller's words unchanged; -3 when
    // the slot is empty.
    template <typename Fn, typename... Words>
    int Call(VendorEntry<Fn> entry, Words... words) const {
        Fn fn = EntryIn(FProcs, entry);
        return fn ? VendorInvoke(entry, fn, words...) : -3;
    }
    int IBSU_UnloadLibrary();  // clears valid first
    int RESERVED_SetProperty(int devHandle, int property, const char* value);  // inserts the access text

    static void IBSU_CALL OnDeviceCount(int deviceCount, void* context);
    static void IBSU_CALL OnInitProgress(int deviceIndex, void* context, int progress);

private:
    // The library's list as read (with the lock free).
    struct VendorList {
        int status = 0;                     // IBSU_GetDeviceCount's, or that of an open scanner's record
        int reported = 0;                   // scanners the library counted
        std::vector<DEVICE_LIST> entries;   // readable scanners, no device objects yet
        std::vector<int> unreadable;        // library indices whose record could not be read
        std::vector<int> unreadableStatus;  // their statuses
    };
    VendorList ReadVendorList() const;
    VendorList ReadVendorListOnce() const;
    // Caller holds the lock. Installs `read` unless a later read was merged
    // already; objects move with their serial; `vanished` receives the
    // objects of scanners that left, which stay detached (a notice is due
    // for each while an event-0 client is registered). 0 or the status of a
    // failed read (the list is then kept).
    int MergeLocked(const VendorList& read, unsigned ticket, std::vector<TIBScanIF*>* vanished);
    bool FindClient(int event, CALLBACK_INFO* out) const;  // caller holds the lock
    bool NoticeDueLocked(TIBScanIF* device) const;
    // The objects event 0 hands to its client now, one notice per client
    // call (null: no object); each object with a notice due gets one. The
    // hand-overs begin here (with `hasClient`).
    void CollectNoticesLocked(const std::vector<DEVICE_LIST>& previous, bool listedBefore, bool hasClient,
                              std::vector<TIBScanIF*>* notices);
    // Takes the next device object to close out of the list (claimed for
    // this thread); null when none is left to take now. `waiting`: one is
    // being opened, or handed to the event-0 client, on another thread.
    TIBScanIF* TakeNextToClose(int* index, bool* waiting);
    void CloseEveryDevice();
    void DeviceCountChanged(int deviceCount);
    void InitProgress(int realIndex, int progress);

    HMODULE FModule;
    bool FValid;
    int FLoadStatus;
    bool FInfoRefused;
    ILock* FLock;
    std::vector<FARPROC> FProcs;
    std::vector<DEVICE_LIST> FDevices;
    int FCount;
    std::vector<CALLBACK_INFO> FCallbacks;
    // Device objects of scanners that left the list while a client may still
    // hold their handle: destroyed by KLIX_CloseDevice of that handle, or by
    // CloseAllDevice, exactly once.
    std::vector<TIBScanIF*> FDetached;
    // Reads of the library's list are numbered; an older read is never
    // merged over a newer one.
    unsigned FReadTicket;
    unsigned FMergedTicket;
};
