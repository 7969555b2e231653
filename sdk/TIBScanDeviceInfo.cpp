// The device registry. Its lock guards the list, the detached objects and
// the client callbacks; it is never held while the scanner library or a
// client runs. The library may hold a lock of its own while it reports
// event 0 (whose handling takes this lock), so asking it with this lock held
// could deadlock: the list is read first, with the lock free, and then
// merged under the lock. The order of the library calls and of the log
// lines is the same as if it were all one locked stretch.
#include "TIBScanDeviceInfo.h"
#include "KLIX_API.h"
#include "TIBScanIF.h"
#include "debug_log.h"
#include "device_record.h"
#include "klix_guard.h"
#include "klix_settings.h"
#include "module_path.h"
#include "window_lock.h"
#include <algorithm>
#include <cstring>

namespace {

bool Contains(const std::vector<TIBScanIF*>& list, TIBScanIF* device) {
    return std::find(list.begin(), list.end(), device) != list.end();
}

void Erase(std::vector<TIBScanIF*>& list, TIBScanIF* device) {
    list.erase(std::remove(list.begin(), list.end(), device), list.end());
}

}  // namespace

TIBScanDeviceInfo::TIBScanDeviceInfo(const wchar_t* path)
    : FModule(nullptr), FValid(false), FLock(NewWindowLock()), FCount(0), FReadTicket(0), FMergedTicket(0) {
    try {
        load(path);
    } catch (...) {
        delete FLock;
        throw;
    }
}

TIBScanDeviceInfo::~TIBScanDeviceInfo() {
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::~TIBScanDeviceInfo() ----<<\n");
    ReleaseCallbacks(ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT);
    ReleaseCallbacks(ENUM_KLIX_ESSENTIAL_EVENT_INIT_PROGRESS);
    delete FLock;
    FLock = nullptr;
    unload();
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::~TIBScanDeviceInfo() ---->>\n");
}

// The scanner library's own companion DLLs come from its folder: with the
// LOAD_LIBRARY_SEARCH_ flags (wherever the system has them, which
// AddDllDirectory tells) the library's folder first, then the host's
// program folder and the system folder, never the current directory or
// PATH. A system without them gets the altered search order, which also
// starts in the library's folder.
namespace {

bool SearchFlagsAvailable() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel && GetProcAddress(kernel, "AddDllDirectory") != nullptr;
}

HMODULE LoadScannerLibrary(const wchar_t* path) {
    if (SearchFlagsAvailable())
        return LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

void TIBScanDeviceInfo::load(const wchar_t* path) {
    const std::string pathText = LogText(path);
    if (FModule) {
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::load() : Already loaded %s\n", pathText.c_str());
        return;
    }
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::load() ----<<\n");
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::load() : Module name = %s\n", pathText.c_str());
    // Never freed: device objects keep entry points of it after unload().
    HMODULE module = LoadScannerLibrary(path);
    if (module) {
        FModule = module;
        FValid = BindEntryPoints(FModule, kLibraryEntryNames, sizeof kLibraryEntryNames / sizeof kLibraryEntryNames[0],
                                 &FProcs);
        if (!FValid) unload();
    } else {
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::load() : LoadLibraryExW failed, error %lu\n", GetLastError());
    }
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::load() ---->>\n");
}

void TIBScanDeviceInfo::unload() {
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::unload() ----\n");
    FModule = nullptr;
    FProcs.clear();
    FValid = false;
}

TIBScanDeviceInfo::VendorList TIBScanDeviceInfo::ReadVendorList() const {
    VendorList read;
    // A library that is not loaded (or lacks the name) lists nothing; that is
    // no failure of the library.
    if (!EntryIn(FProcs, LibraryEntry::IBSU_GetDeviceCount)) return read;
    int reported = 0;
    read.status = Call(LibraryEntry::IBSU_GetDeviceCount, &reported);
    if (read.status != 0) {
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : IBSU_GetDeviceCount failed (%d)\n", read.status);
        return read;
    }
    // A count no PC can have would walk the library through billions of
    // records: it is taken for the library's fault, like a failed call.
    if (reported < 0 || reported > KLIX_MAX_SCANNERS) {
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : IBSU_GetDeviceCount reported %d scanners -> not believed\n",
                   reported);
        read.status = KLIX_ERR_LIBRARY_OUTPUT;
        return read;
    }
    for (int i = 0; i < reported; ++i) {
        unsigned char info[IBSU_DEVICE_INFO_SIZE] = {};
        const int status =
            Call(LibraryEntry::RESERVED_GetDeviceInfo, i, DeviceInfoAccessText(), static_cast<void*>(info));
        if (status != 0) {
            DebugPrint(1, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : device %d not readable (%d)\n", i, status);
            read.unreadable.push_back(i);
            read.unreadableStatus.push_back(status);
            continue;
        }
        read.entries.push_back(DEVICE_LIST{i, ModelCodeOf(ProductOfRecord(info)), SerialOfRecord(info), nullptr});
    }
    return read;
}

int TIBScanDeviceInfo::MergeLocked(const VendorList& read, unsigned ticket, std::vector<TIBScanIF*>* vanished) {
    // A later read is in place already: this one has nothing newer to say.
    if (ticket <= FMergedTicket) return 0;
    // A one-off failure of the library must not empty the list: its
    // scanners and their device objects stay as they were.
    if (read.status != 0) {
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : list kept (%d)\n", read.status);
        return read.status;
    }
    // The record of a scanner KLIXu holds open could not be read: rather than
    // losing its device object, the read counts as failed. A scanner never
    // read before (or one that is not open) is just left out.
    for (std::size_t k = 0; k < read.unreadable.size(); ++k) {
        for (int i = 0; i < FCount; ++i) {
            if (FDevices[i].nRealIndex == read.unreadable[k] && FDevices[i].pDevice) {
                DebugPrint(1, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : open device %d not readable, list kept\n",
                           i);
                return read.unreadableStatus[k];
            }
        }
    }
    std::vector<DEVICE_LIST> next = read.entries;
    // Each previous entry hands its device object on at most once, so two
    // scanners with the same serial keep one object each.
    std::vector<bool> carried(FDevices.size(), false);
    for (DEVICE_LIST& entry : next) {
        for (std::size_t j = 0; j < FDevices.size(); ++j) {
            if (!carried[j] && FDevices[j].szSerial == entry.szSerial) {
                entry.pDevice = FDevices[j].pDevice;
                carried[j] = true;
                break;
            }
        }
    }
    vanished->clear();
    for (std::size_t j = 0; j < FDevices.size(); ++j)
        if (!carried[j] && FDevices[j].pDevice) vanished->push_back(FDevices[j].pDevice);
    // Everything that can fail is done: from here nothing allocates.
    FDetached.reserve(FDetached.size() + vanished->size());
    FDevices.swap(next);
    FCount = static_cast<int>(FDevices.size());
    FMergedTicket = ticket;
    // Device objects of scanners that vanished stay alive for the client
    // that may hold their handle.
    for (TIBScanIF* device : *vanished) {
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::DetachDevice() : device %p left the list\n", static_cast<void*>(device));
        FDetached.push_back(device);
    }
    return 0;
}

int TIBScanDeviceInfo::UpdateDeviceList() {
    unsigned ticket = 0;
    {
        TLockGuard hold(FLock);
        ticket = ++FReadTicket;
    }
    const VendorList read = ReadVendorList();
    std::vector<TIBScanIF*> vanished;
    TLockGuard hold(FLock);
    return MergeLocked(read, ticket, &vanished);
}

int TIBScanDeviceInfo::GetDeviceCount(int* count) {
    const int status = UpdateDeviceList();
    TLockGuard hold(FLock);
    *count = FCount;
    return status;
}

int TIBScanDeviceInfo::GetDeviceRealIndex(int index) {
    bool empty = false;
    {
        TLockGuard hold(FLock);
        empty = FDevices.empty();
    }
    if (empty) UpdateDeviceList();
    TLockGuard hold(FLock);
    if (index < 0 || index >= static_cast<int>(FDevices.size())) return -1;
    return FDevices[index].nRealIndex;
}

int TIBScanDeviceInfo::GetDeviceSerial(int index, char* text) {
    TLockGuard hold(FLock);
    if (index < 0 || index >= FCount) return -1;
    const std::string serialText = SerialTextOf(FDevices[index].szModelCode, FDevices[index].szSerial);
    std::memcpy(text, serialText.c_str(), serialText.size() + 1);
    return 0;
}

int TIBScanDeviceInfo::GetDeviceIndexBySerial(const char* text) {
    bool empty = false;
    {
        TLockGuard hold(FLock);
        empty = FDevices.empty();
    }
    if (empty) UpdateDeviceList();
    TLockGuard hold(FLock);
    // The client's text is read no further than the listed text it is
    // compared with (and its terminator): a text without terminator ends in
    // "not listed", not in a read past its end.
    for (int i = 0; i < static_cast<int>(FDevices.size()); ++i) {
        const std::string listed = SerialTextOf(FDevices[i].szModelCode, FDevices[i].szSerial);
        if (std::strncmp(listed.c_str(), text, listed.size() + 1) == 0) return i;
    }
    return -1;
}

int TIBScanDeviceInfo::GetDeviceDescription(int index, void* record) {
    PFN_IBSU_GetDeviceDescription describe = nullptr;
    int realIndex = -1;
    {
        TLockGuard hold(FLock);
        if (index < 0 || index >= FCount || !FDevices[index].pDevice || ClosingLocked(FDevices[index].pDevice))
            return -201;
        // The entry point belongs to the scanner library, which stays mapped:
        // it is called after the lock is released.
        describe = FDevices[index].pDevice->DescriptionEntry();
        realIndex = FDevices[index].nRealIndex;
    }
    unsigned char description[IBSU_DEVICE_DESC_SIZE] = {};
    const int status = describe ? describe(realIndex, description) : -3;
    std::memcpy(record, description, IBSU_DEVICE_DESC_COPY);
    return status;
}

void TIBScanDeviceInfo::SetDeviceHandle(int index, TIBScanIF* device) {
    TLockGuard hold(FLock);
    // Room first, so that the object is accounted for in any case.
    FDetached.reserve(FDetached.size() + 1);
    if (index < 0 || index >= FCount) {
        // The list changed since the index was mapped: the object is still
        // accounted for, so that CloseAllDevice destroys it.
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::DetachDevice() : device %p left the list\n", static_cast<void*>(device));
        FDetached.push_back(device);
        return;
    }
    TIBScanIF* previous = FDevices[index].pDevice;
    if (previous && previous != device) {
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::DetachDevice() : device %p left the list\n",
                   static_cast<void*>(previous));
        FDetached.push_back(previous);
    }
    FDevices[index].pDevice = device;
}

void TIBScanDeviceInfo::RemoveDeviceHandle(TIBScanIF* device) {
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::RemoveDeviceHandle() ---<<\n");
    {
        TLockGuard hold(FLock);
        for (int i = 0; i < static_cast<int>(FDevices.size()); ++i) {
            if (FDevices[i].pDevice == device) {
                DebugPrint(1, "[KLIX] TIBScanDeviceInfo::RemoveDeviceHandle() : DEV_INST index = %d<<\n", i);
                FDevices[i].pDevice = nullptr;
            }
        }
        Erase(FDetached, device);
        Erase(FClosing, device);
    }
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::RemoveDeviceHandle() ---<<\n");
}

bool TIBScanDeviceInfo::KnowsLocked(TIBScanIF* device) const {
    for (const DEVICE_LIST& entry : FDevices)
        if (entry.pDevice == device) return true;
    return Contains(FDetached, device);
}

bool TIBScanDeviceInfo::ClosingLocked(TIBScanIF* device) const { return Contains(FClosing, device); }

bool TIBScanDeviceInfo::HandedByOtherThreadLocked(TIBScanIF* device) const {
    const DWORD self = GetCurrentThreadId();
    for (const HAND_OVER& h : FHandOvers)
        if (h.pDevice == device && h.nThread != self) return true;
    return false;
}

// The event-0 client destroys the object it is being handed: the hand-over
// ends here, so that nothing refers to the address afterwards.
void TIBScanDeviceInfo::DropOwnHandOverLocked(TIBScanIF* device) {
    const DWORD self = GetCurrentThreadId();
    FHandOvers.erase(std::remove_if(FHandOvers.begin(), FHandOvers.end(),
                                    [&](const HAND_OVER& h) { return h.pDevice == device && h.nThread == self; }),
                     FHandOvers.end());
}

TIBScanIF* TIBScanDeviceInfo::FindDeviceByHandle(int devHandle) {
    TLockGuard hold(FLock);
    if (devHandle == -1) return nullptr;
    for (const DEVICE_LIST& entry : FDevices)
        if (entry.pDevice && entry.pDevice->GetDevHandle() == devHandle && !ClosingLocked(entry.pDevice))
            return entry.pDevice;
    for (TIBScanIF* device : FDetached)
        if (device->GetDevHandle() == devHandle && !ClosingLocked(device)) return device;
    return nullptr;
}

bool TIBScanDeviceInfo::ClaimForClose(TIBScanIF* device) {
    for (;;) {
        {
            TLockGuard hold(FLock);
            if (!KnowsLocked(device) || ClosingLocked(device)) return false;
            if (!HandedByOtherThreadLocked(device)) {
                FClosing.reserve(FClosing.size() + 1);
                DropOwnHandOverLocked(device);
                FClosing.push_back(device);
                return true;
            }
        }
        // The event-0 client is being handed this object on another thread:
        // it is destroyed only after that call returned.
        Sleep(1);
    }
}

int TIBScanDeviceInfo::CloseAllDevice() {
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() ---<<\n");
    // One object at a time is taken out under the lock and destroyed after it
    // is released: its destructor waits in the library for callbacks that
    // may themselves call into the registry. An object a KLIX_CloseDevice on
    // another thread has taken is left to it, and one being handed to the
    // event-0 client on another thread is waited for; the library's own
    // IBSU_CloseAllDevice comes only after both, so that it never closes a
    // handle under a close still going on.
    for (;;) {
        TIBScanIF* device = nullptr;
        int index = -1;
        bool waiting = false;
        {
            TLockGuard hold(FLock);
            auto eligible = [&](TIBScanIF* candidate) {
                if (!candidate || ClosingLocked(candidate)) return false;
                if (HandedByOtherThreadLocked(candidate)) {
                    waiting = true;
                    return false;
                }
                return true;
            };
            for (int i = 0; i < FCount && !device; ++i) {
                if (eligible(FDevices[i].pDevice)) {
                    device = FDevices[i].pDevice;
                    FDevices[i].pDevice = nullptr;
                    index = i;
                }
            }
            for (std::size_t k = 0; k < FDetached.size() && !device; ++k) {
                if (eligible(FDetached[k])) {
                    device = FDetached[k];
                    FDetached.erase(FDetached.begin() + static_cast<std::ptrdiff_t>(k));
                }
            }
            if (device) DropOwnHandOverLocked(device);
            if (!device && !FClosing.empty()) waiting = true;
        }
        if (!device) {
            if (!waiting) break;
            Sleep(1);
            continue;
        }
        if (index >= 0)
            DebugPrint(1, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() : delete device index = %d\n", index);
        else
            DebugPrint(1, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() : delete detached device\n");
        delete device;
    }
    const int status = Call(LibraryEntry::IBSU_CloseAllDevice);
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() : IBSU_CloseAllDevice() = %d\n", status);
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() ---<<\n");
    return 0;
}

bool TIBScanDeviceInfo::FindClient(int event, CALLBACK_INFO* out) const {
    for (const CALLBACK_INFO& entry : FCallbacks) {
        if (entry.nEvent == event) {
            *out = entry;
            return entry.pFunction != nullptr;
        }
    }
    return false;
}

int TIBScanDeviceInfo::RegisterCallbacks(int event, void* function, void* context) {
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::RegisterCallbacks() : event=%d \n", event);
    {
        TLockGuard hold(FLock);
        auto it = std::find_if(FCallbacks.begin(), FCallbacks.end(),
                               [event](const CALLBACK_INFO& entry) { return entry.nEvent == event; });
        if (it != FCallbacks.end()) {
            it->pFunction = function;
            it->pContext = context;
        } else {
            FCallbacks.push_back(CALLBACK_INFO{event, function, context});
        }
    }
    PFN_IBSU_RegisterCallbacks registerFn = EntryIn(FProcs, LibraryEntry::IBSU_RegisterCallbacks);
    if (!registerFn) return -3;
    if (event == ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT) {
        IBSU_CB_DeviceCount handler = &TIBScanDeviceInfo::OnDeviceCount;
        return registerFn(0, event, reinterpret_cast<void*>(handler), this);
    }
    if (event == ENUM_KLIX_ESSENTIAL_EVENT_INIT_PROGRESS) {
        IBSU_CB_InitProgress handler = &TIBScanDeviceInfo::OnInitProgress;
        return registerFn(0, event, reinterpret_cast<void*>(handler), this);
    }
    return 0;
}

int TIBScanDeviceInfo::ReleaseCallbacks(int event) {
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::ReleaseCallbacks() : event=%d \n", event);
    {
        TLockGuard hold(FLock);
        auto it = std::find_if(FCallbacks.begin(), FCallbacks.end(),
                               [event](const CALLBACK_INFO& entry) { return entry.nEvent == event; });
        if (it == FCallbacks.end()) return 0;
        FCallbacks.erase(it);
    }
    return Call(LibraryEntry::IBSU_ReleaseCallbacks, 0, event);
}

int TIBScanDeviceInfo::IBSU_UnloadLibrary() {
    FValid = false;
    return Call(LibraryEntry::IBSU_UnloadLibrary);
}

int TIBScanDeviceInfo::RESERVED_SetProperty(int devHandle, int property, const char* value) {
    return Call(LibraryEntry::RESERVED_SetProperty, devHandle, PropertyAccessText(), property, value);
}

// The two functions the scanner library calls: nothing thrown leaves them.
void IBSU_CALL TIBScanDeviceInfo::OnDeviceCount(int deviceCount, void* context) {
    KlixGuard("TIBScanDeviceInfo::OnDeviceCount", [&] {
        static_cast<TIBScanDeviceInfo*>(context)->DeviceCountChanged(deviceCount);
        return 0;
    });
}

void IBSU_CALL TIBScanDeviceInfo::OnInitProgress(int deviceIndex, void* context, int progress) {
    KlixGuard("TIBScanDeviceInfo::OnInitProgress", [&] {
        static_cast<TIBScanDeviceInfo*>(context)->InitProgress(deviceIndex, progress);
        return 0;
    });
}

void TIBScanDeviceInfo::DeviceCountChanged(int deviceCount) {
    bool listedBefore = false;
    unsigned ticket = 0;
    {
        TLockGuard hold(FLock);
        listedBefore = FCount >= 1;
        ticket = ++FReadTicket;
    }
    // Nothing listed before: no rebuild.
    const VendorList read = listedBefore ? ReadVendorList() : VendorList();
    CALLBACK_INFO client{};
    bool hasClient = false;
    std::vector<TIBScanIF*> notices;  // first argument of each client call
    {
        TLockGuard hold(FLock);
        hasClient = FindClient(ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT, &client);
        if (!listedBefore) {
            notices.push_back(nullptr);
        } else {
            const std::vector<DEVICE_LIST> previous = FDevices;
            const int previousCount = FCount;
            std::vector<TIBScanIF*> vanished;
            MergeLocked(read, ticket, &vanished);
            // Only an object that left the list in this rebuild, and that no
            // KLIX_CloseDevice has taken, is handed over.
            auto handed = [&](TIBScanIF* device) -> TIBScanIF* {
                return device && Contains(vanished, device) && !ClosingLocked(device) ? device : nullptr;
            };
            if (previousCount == 1 && FCount == 0) {
                notices.push_back(handed(previous[0].pDevice));
            } else if (FCount < static_cast<int>(previous.size())) {
                for (const DEVICE_LIST& entry : previous) notices.push_back(handed(entry.pDevice));
            } else {
                notices.push_back(nullptr);
            }
        }
        // While the client holds an object, no other thread destroys it
        // (KLIX_CloseDevice and CloseAllDevice wait for the call to return).
        if (hasClient) {
            FHandOvers.reserve(FHandOvers.size() + notices.size());
            for (TIBScanIF* device : notices)
                if (device) FHandOvers.push_back(HAND_OVER{device, GetCurrentThreadId()});
        }
    }
    // A vanished scanner's object is handed to the client but not destroyed:
    // it stays detached until the client closes it (or CloseAllDevice).
    if (!hasClient) return;
    KLIX_CB_DeviceCount clientFn = reinterpret_cast<KLIX_CB_DeviceCount>(client.pFunction);
    for (TIBScanIF* device : notices) {
        CallClient("TIBScanDeviceInfo::OnDeviceCount", [&] { clientFn(device, deviceCount, client.pContext); });
        if (device) {
            TLockGuard hold(FLock);
            DropOwnHandOverLocked(device);
        }
    }
}

void TIBScanDeviceInfo::InitProgress(int realIndex, int progress) {
    CALLBACK_INFO client{};
    int index = -1;
    {
        TLockGuard hold(FLock);
        if (!FindClient(ENUM_KLIX_ESSENTIAL_EVENT_INIT_PROGRESS, &client)) return;
        for (int i = 0; i < FCount && index < 0; ++i)
            if (FDevices[i].nRealIndex == realIndex) index = i;
    }
    if (index < 0) return;
    CallClient("TIBScanDeviceInfo::OnInitProgress",
               [&] { reinterpret_cast<KLIX_CB_InitProgress>(client.pFunction)(index, client.pContext, progress); });
}
