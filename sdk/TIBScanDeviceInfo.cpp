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
#include "device_close.h"
#include "device_handles.h"
#include "device_record.h"
#include "klix_guard.h"
#include "error_line.h"
#include "klix_settings.h"
#include "library_events.h"
#include "library_file.h"
#include "scanner_identity.h"
#include "uKLIX_API.h"
#include "module_path.h"
#include "recorded_event.h"
#include "sent_message_wait.h"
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

bool SameScanner(const DEVICE_LIST& entry, const TScannerName& name) {
    return entry.szSerial == name.szSerial && entry.szModelCode == name.szModelCode;
}

bool SameScanner(const TScannerName& a, const TScannerName& b) {
    return a.szSerial == b.szSerial && a.szModelCode == b.szModelCode;
}

TScannerName NameOf(const DEVICE_LIST& entry) {
    TScannerName name;
    name.szSerial = entry.szSerial;
    name.szModelCode = entry.szModelCode;
    name.nRealIndex = entry.nRealIndex;
    name.szProduct = entry.szProduct;
    return name;
}

// One plain line for each scanner that left the list or came into it (the
// first listing names every scanner attached), by its serial text: support
// reads when a cable was pulled and plugged in again. Each entry of one list
// matches at most one of the other, so two scanners with one serial count twice.
void TraceArrivalsAndDepartures(const std::vector<DEVICE_LIST>& before, const std::vector<DEVICE_LIST>& after) {
    if (!DebugLineWritten(kDebugTrace)) return;
    std::vector<bool> stayed(before.size(), false);
    for (const DEVICE_LIST& entry : after) {
        bool known = false;
        for (std::size_t j = 0; j < before.size() && !known; ++j) {
            if (!stayed[j] && before[j].szSerial == entry.szSerial && before[j].szModelCode == entry.szModelCode)
                stayed[j] = known = true;
        }
        if (!known)
            DebugPrint(1, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : scanner %s attached (model \"%s\")\n",
                       LogSafeText(SerialTextOf(entry.szModelCode, entry.szSerial)).c_str(),
                       LogSafeText(entry.szProduct).c_str());
    }
    for (std::size_t j = 0; j < before.size(); ++j) {
        if (stayed[j]) continue;
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : scanner %s left (model \"%s\"%s)\n",
                   LogSafeText(SerialTextOf(before[j].szModelCode, before[j].szSerial)).c_str(),
                   LogSafeText(before[j].szProduct).c_str(),
                   before[j].pDevice ? ", open" : "");
    }
}

// How often the handling of event 0 reads the library's list when a read
// fails: one failed read during an unplug must not hide the scanner that left.
const int kEventReads = 3;

}  // namespace

TIBScanDeviceInfo::TIBScanDeviceInfo(const wchar_t* path)
    : FModule(nullptr), FValid(false), FLoadStatus(0), FInfoRefused(false), FLock(NewWindowLock()), FCount(0), FReadTicket(0), FMergedTicket(0) {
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

// Why the system refused the library: a DLL of the other width is told
// apart from any other refusal (no DLL, a DLL it imports missing).
int RefusalStatus(const wchar_t* path, DWORD error, const std::string& pathText) {
    const LibraryFileKind kind = ReadLibraryFileKind(path);
    if (kind == LibraryFileKind::OtherWidth) {
        ErrorPrint(&LibraryLoadGate(), KLIX_ERR_LIBRARY_WRONG_WIDTH, "[KLIX] TIBScanDeviceInfo::load() : %s is a %s DLL, KLIXu.dll a %s one -> not loaded (%d)\n",
                   pathText.c_str(), LibraryFileKindText(kind), LibraryFileKindText(LibraryFileKind::ThisWidth),
                   static_cast<int>(KLIX_ERR_LIBRARY_WRONG_WIDTH));
        return KLIX_ERR_LIBRARY_WRONG_WIDTH;
    }
    ErrorPrint(&LibraryLoadGate(), KLIX_ERR_LIBRARY_NOT_LOADABLE, "[KLIX] TIBScanDeviceInfo::load() : %s cannot be loaded (%s, system error %lu) -> not loaded (%d)\n",
               pathText.c_str(), kind == LibraryFileKind::NoDll ? "no DLL of either width" : "a DLL of this width",
               error, static_cast<int>(KLIX_ERR_LIBRARY_NOT_LOADABLE));
    return KLIX_ERR_LIBRARY_NOT_LOADABLE;
}

// The entry points without which no scanner can be listed, opened and
// closed; the rest are bound when there, and a call through a missing one
// gives -3.
int MissingEntryPoints(HMODULE module, const std::string& pathText) {
    const char* const needed[] = {"IBSU_GetDeviceCount", "RESERVED_GetDeviceInfo",
                                  g_bOpenEx ? "IBSU_OpenDeviceEx" : "IBSU_OpenDevice", "IBSU_CloseDevice"};
    std::string missing;
    for (const char* name : needed) {
        if (GetProcAddress(module, name)) continue;
        if (!missing.empty()) missing += ", ";
        missing += name;
    }
    if (missing.empty()) return 0;
    ErrorPrint(&LibraryLoadGate(), KLIX_ERR_LIBRARY_INCOMPLETE, "[KLIX] TIBScanDeviceInfo::load() : %s lacks %s -> not used (%d)\n", pathText.c_str(), missing.c_str(),
               static_cast<int>(KLIX_ERR_LIBRARY_INCOMPLETE));
    return KLIX_ERR_LIBRARY_INCOMPLETE;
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
        FLoadStatus = MissingEntryPoints(FModule, pathText);
        if (!FValid) unload();
    } else {
        const DWORD error = GetLastError();
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::load() : LoadLibraryExW failed, error %lu\n", error);
        FLoadStatus = RefusalStatus(path, error, pathText);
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
    // A scanner plugged in or pulled while the records are read renumbers
    // them under the walk: one scanner read twice, or one missed, would make
    // an open scanner seem to leave. The count is asked again after the
    // records; a list whose count changed meanwhile is read again.
    VendorList read;
    for (int attempt = 0; attempt < kEventReads; ++attempt) {
        read = ReadVendorListOnce();
        if (read.status != 0 || !EntryIn(FProcs, LibraryEntry::IBSU_GetDeviceCount)) return read;
        int after = -1;
        if (Call(LibraryEntry::IBSU_GetDeviceCount, &after) == 0 &&
            after == read.reported)
            return read;
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : the list changed while it was read -> read again\n");
    }
    return read;
}

TIBScanDeviceInfo::VendorList TIBScanDeviceInfo::ReadVendorListOnce() const {
    VendorList read;
    // A library that is not loaded (or lacks the name) lists nothing; that is
    // no failure of the library.
    if (!EntryIn(FProcs, LibraryEntry::IBSU_GetDeviceCount)) return read;
    int reported = 0;
    read.status = Call(LibraryEntry::IBSU_GetDeviceCount, &reported);
    read.reported = reported;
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
        const std::string product = ProductOfRecord(info);
        read.entries.push_back(DEVICE_LIST{i, ModelCodeOf(product), SerialOfRecord(info), nullptr, product});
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
    // A scanner KLIXu holds open that is missing from the records read may be
    // one whose record could not be read, not one that left: the records are
    // matched by serial (a plug-in or pull renumbers the library's indices).
    // Rather than losing its device object, the read counts as failed and
    // the list is kept. A scanner that is not open is just left out.
    for (int i = 0; !read.unreadable.empty() && i < FCount; ++i) {
        if (!FDevices[i].pDevice) continue;
        const std::string& serial = FDevices[i].szSerial;
        if (std::any_of(read.entries.begin(), read.entries.end(),
                        [&](const DEVICE_LIST& e) { return e.szSerial == serial; }))
            continue;
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : open device %d not readable, list kept\n", i);
        return read.unreadableStatus.front();
    }
    std::vector<DEVICE_LIST> next = read.entries;
    // Each device object moves to the first new entry with its serial that
    // has none yet, so two scanners with the same serial keep one object
    // each (and an entry without object never takes the place of one with).
    std::vector<bool> carried(FDevices.size(), false);
    for (std::size_t j = 0; j < FDevices.size(); ++j) {
        if (!FDevices[j].pDevice) continue;
        for (DEVICE_LIST& entry : next) {
            if (!entry.pDevice && entry.szSerial == FDevices[j].szSerial) {
                entry.pDevice = FDevices[j].pDevice;
                carried[j] = true;
                break;
            }
        }
    }
    // A line that cannot be formatted (no memory) is not worth the list.
    try {
        TraceArrivalsAndDepartures(FDevices, next);
    } catch (...) {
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
    // that may hold their handle. Whichever thread's rebuild saw the scanner
    // leave, and whether or not an event-0 client was registered then, the
    // event-0 client is owed one notice of it (the next handling of event 0
    // with a client gives it); a scanner that left while it was being opened
    // fails that open instead, so that no event names its handle first.
    for (TIBScanIF* device : *vanished) {
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::DetachDevice() : device %p left the list\n", static_cast<void*>(device));
        FDetached.push_back(device);
        const DeviceState state = handles::StateOf(device);
        if (state == DeviceState::Opening) device->FLeftWhileOpening = true;
        else if (state == DeviceState::Live) device->FNoticeDue = true;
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
    // Only the newest read says whether the library refuses the information.
    const bool newest = ticket > FMergedTicket;
    const int status = MergeLocked(read, ticket, &vanished);
    if (status == 0 && newest) {
        FInfoRefused = read.reported > 0 && read.entries.empty();
        // Told once while it lasts: clients ask for the count often.
        static TRepeatGate told;
        if (!FInfoRefused) told.Tell(0);
        else
            ErrorPrint(&told, read.unreadableStatus.back(), "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : the library refused the information of every "
                       "scanner attached (%d, status %d): is DEVICEINFOACCESS the access text issued for it? -> none "
                       "listed (%d)\n",
                       read.reported, read.unreadableStatus.back(), static_cast<int>(KLIX_ERR_DEVICE_INFO_REFUSED));
    }
    return status;
}

bool TIBScanDeviceInfo::InfoRefused() const {
    TLockGuard hold(FLock);
    return FInfoRefused;
}

int TIBScanDeviceInfo::GetDeviceCount(int* count) {
    int status = UpdateDeviceList();
    TLockGuard hold(FLock);
    *count = FCount;
    // Scanners that are there but cannot be used are no empty list.
    if (status == 0 && FInfoRefused) status = KLIX_ERR_DEVICE_INFO_REFUSED;
    return status;
}

int TIBScanDeviceInfo::GetDeviceRealIndex(int index, TScannerName* name) {
    bool empty = false;
    {
        TLockGuard hold(FLock);
        empty = FDevices.empty();
    }
    if (empty) UpdateDeviceList();
    TLockGuard hold(FLock);
    if (index < 0 || index >= static_cast<int>(FDevices.size())) return -1;
    if (name) *name = NameOf(FDevices[index]);
    return FDevices[index].nRealIndex;
}

int TIBScanDeviceInfo::GetDeviceSerial(int index, char* text) {
    TLockGuard hold(FLock);
    if (index < 0 || index >= FCount) return -1;
    const std::string serialText = SerialTextOf(FDevices[index].szModelCode, FDevices[index].szSerial);
    std::memcpy(text, serialText.c_str(), serialText.size() + 1);
    return 0;
}

int TIBScanDeviceInfo::GetDeviceIndexBySerial(const char* text, TScannerName* name) {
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
        if (std::strncmp(listed.c_str(), text, listed.size() + 1) == 0) {
            if (name) *name = NameOf(FDevices[i]);
            return i;
        }
    }
    return -1;
}

int TIBScanDeviceInfo::GetDeviceDescription(int index, void* record) {
    PFN_IBSU_GetDeviceDescription describe = nullptr;
    TIBScanIF* device = nullptr;
    TScannerName name;
    {
        TLockGuard hold(FLock);
        if (index < 0 || index >= FCount || !FDevices[index].pDevice ||
            handles::StateOf(FDevices[index].pDevice) != DeviceState::Live)
            return -201;
        // The entry point belongs to the scanner library, which stays mapped:
        // it is called after the lock is released.
        device = FDevices[index].pDevice;
        describe = device->DescriptionEntry();
        name = NameOf(FDevices[index]);
    }
    if (!describe) return -3;
    // The library describes by index, and a plug-in or pull since the list
    // was read renumbers: the entry's scanner must be at the index before and
    // after the description, else its index is looked up again (the entry
    // keeps its place in the list, with the library index refreshed).
    int status = -201;
    for (int attempt = 0; attempt < kEventReads; ++attempt) {
        TScannerName there;
        status = ReadScannerAt(name.nRealIndex, &there);
        if (status == 0 && SameScanner(there, name)) {
            unsigned char description[IBSU_DEVICE_DESC_SIZE] = {};
            const int described =
                VendorInvoke(DeviceEntry::IBSU_GetDeviceDescription, describe, name.nRealIndex, description);
            status = ReadScannerAt(name.nRealIndex, &there);
            if (status == 0 && SameScanner(there, name)) {
                std::memcpy(record, description, IBSU_DEVICE_DESC_COPY);
                return described;
            }
        }
        const VendorList read = ReadVendorList();
        const auto found = std::find_if(read.entries.begin(), read.entries.end(),
                                        [&](const DEVICE_LIST& e) { return SameScanner(e, name); });
        if (read.status != 0) {
            status = read.status;
            continue;
        }
        if (found == read.entries.end()) {
            status = -201;  // it left the library's list
            break;
        }
        name.nRealIndex = found->nRealIndex;
        TLockGuard hold(FLock);
        for (DEVICE_LIST& entry : FDevices)
            if (entry.pDevice == device) entry.nRealIndex = name.nRealIndex;
    }
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::GetDeviceDescription() : the scanner of entry %d is not found (%d)\n",
               index, status);
    return status == 0 ? -201 : status;
}

int TIBScanDeviceInfo::ReadScannerAt(int realIndex, TScannerName* name) const {
    unsigned char info[IBSU_DEVICE_INFO_SIZE] = {};
    const int status = Call(LibraryEntry::RESERVED_GetDeviceInfo, realIndex, DeviceInfoAccessText(),
                            static_cast<void*>(info));
    if (status != 0) return status;
    name->szSerial = SerialOfRecord(info);
    name->szProduct = ProductOfRecord(info);
    name->szModelCode = ModelCodeOf(name->szProduct);
    name->nRealIndex = realIndex;
    return 0;
}

bool TIBScanDeviceInfo::LookUpAgain(TScannerName* name) {
    UpdateDeviceList();
    TLockGuard hold(FLock);
    for (const DEVICE_LIST& entry : FDevices) {
        if (SameScanner(entry, *name)) {
            name->nRealIndex = entry.nRealIndex;
            return true;
        }
    }
    return false;
}

void TIBScanDeviceInfo::SetDeviceHandle(const TScannerName* name, TIBScanIF* device) {
    TLockGuard hold(FLock);
    // Room first, so that the object is accounted for in any case.
    FDetached.reserve(FDetached.size() + 2);
    int empty = -1, taken = -1;
    for (int i = 0; name && i < FCount; ++i) {
        if (!SameScanner(FDevices[i], *name)) continue;
        const bool atIndex = FDevices[i].nRealIndex == name->nRealIndex;
        if (!FDevices[i].pDevice) {
            if (empty < 0 || atIndex) empty = i;
        } else if (taken < 0) {
            taken = i;
        }
    }
    if (empty < 0 && taken >= 0) {
        // Its entry holds another object already (a library that opened one
        // scanner twice): that one stays accounted for aside.
        TIBScanIF* previous = FDevices[taken].pDevice;
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::DetachDevice() : device %p left the list\n",
                   static_cast<void*>(previous));
        FDetached.push_back(previous);
        empty = taken;
    }
    if (empty >= 0) {
        FDevices[empty].pDevice = device;
        return;
    }
    // Not listed (any more): the object is still accounted for, so that
    // CloseAllDevice destroys it; had its scanner been named, it left.
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::DetachDevice() : device %p left the list\n", static_cast<void*>(device));
    FDetached.push_back(device);
    if (name) device->FLeftWhileOpening = true;
}

bool TIBScanDeviceInfo::FinishOpen(TIBScanIF* device) {
    TLockGuard hold(FLock);
    if (device->FLeftWhileOpening) {
        for (DEVICE_LIST& entry : FDevices)
            if (entry.pDevice == device) entry.pDevice = nullptr;
        Erase(FDetached, device);
        return false;
    }
    handles::Publish(device);
    return true;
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
    }
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::RemoveDeviceHandle() ---<<\n");
}

TIBScanIF* TIBScanDeviceInfo::FindDeviceByHandle(int devHandle) {
    TLockGuard hold(FLock);
    if (devHandle == -1) return nullptr;
    auto open = [&](TIBScanIF* device) {
        return device && device->GetDevHandle() == devHandle && handles::StateOf(device) == DeviceState::Live;
    };
    for (const DEVICE_LIST& entry : FDevices)
        if (open(entry.pDevice)) return entry.pDevice;
    for (TIBScanIF* device : FDetached)
        if (open(device)) return device;
    return nullptr;
}

TIBScanIF* TIBScanDeviceInfo::TakeNextToClose(int* index, bool* waiting) {
    TLockGuard hold(FLock);
    *index = -1;
    // An object being opened is waited for (then closed); one a close on
    // another thread has taken is left to it; one being handed to the
    // event-0 client on another thread is waited for.
    auto take = [&](TIBScanIF* candidate) {
        if (!candidate) return false;
        const DeviceState state = handles::StateOf(candidate);
        if (state == DeviceState::Opening) *waiting = true;
        if (state != DeviceState::Live) return false;
        const handles::Claim claim = handles::ClaimKnown(candidate);
        if (claim == handles::Claim::HandedElsewhere) *waiting = true;
        return claim == handles::Claim::Claimed;
    };
    for (int i = 0; i < FCount; ++i) {
        if (take(FDevices[i].pDevice)) {
            TIBScanIF* device = FDevices[i].pDevice;
            FDevices[i].pDevice = nullptr;
            *index = i;
            return device;
        }
    }
    for (std::size_t k = 0; k < FDetached.size(); ++k) {
        if (take(FDetached[k])) {
            TIBScanIF* device = FDetached[k];
            FDetached.erase(FDetached.begin() + static_cast<std::ptrdiff_t>(k));
            return device;
        }
    }
    return nullptr;
}

// One object at a time is taken out under the lock and destroyed after it is
// released: its destructor waits in the library for callbacks that may
// themselves call into the registry. The library's own IBSU_CloseAllDevice
// comes only after every close under way on other threads has ended, so that
// it never closes a handle under one of them.
void TIBScanDeviceInfo::CloseEveryDevice() {
    for (;;) {
        int index = -1;
        bool waiting = false;
        TIBScanIF* device = TakeNextToClose(&index, &waiting);
        if (!device) {
            if (!waiting && !handles::AnyClosing()) break;
            if (ProcessEnding()) break;
            WaitStepDispatchingSentMessages();
            continue;
        }
        if (index >= 0)
            DebugPrint(1, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() : delete device index = %d\n", index);
        else
            DebugPrint(1, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() : delete detached device\n");
        CloseClaimed(device, CloseOrder::Destroy, false);
    }
}

int TIBScanDeviceInfo::CloseAllDevice() {
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() ---<<\n");
    CloseEveryDevice();
    const int status = Call(LibraryEntry::IBSU_CloseAllDevice);
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() : IBSU_CloseAllDevice() = %d\n", status);
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() ---<<\n");
    return 0;
}

void TIBScanDeviceInfo::DestroyRemainingDevices() { CloseEveryDevice(); }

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
    // The context names this registry by a token that no later registry
    // gets: an event that comes after the unload finds no registry.
    if (event == ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT) {
        IBSU_CB_DeviceCount handler = &TIBScanDeviceInfo::OnDeviceCount;
        return VendorInvoke(LibraryEntry::IBSU_RegisterCallbacks, registerFn, 0, event, reinterpret_cast<void*>(handler),
                            libraryevents::Context());
    }
    if (event == ENUM_KLIX_ESSENTIAL_EVENT_INIT_PROGRESS) {
        IBSU_CB_InitProgress handler = &TIBScanDeviceInfo::OnInitProgress;
        return VendorInvoke(LibraryEntry::IBSU_RegisterCallbacks, registerFn, 0, event, reinterpret_cast<void*>(handler),
                            libraryevents::Context());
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
    // As for a device's events: the client's callbacks that run now are
    // waited for with sent messages dispatched, then the library is asked;
    // handling a message such a callback sent, the library is not asked.
    if (libraryevents::OthersRunning(event)) {
        if (ReplyingToSentMessage()) {
            DebugPrint(1, "[KLIX] TIBScanDeviceInfo::ReleaseCallbacks() : a running callback may wait for this "
                          "thread -> released here only\n");
            return 0;
        }
        TFrameScope frame(FrameKind::LibraryWork, this);
        WaitDispatchingSentMessages([&] { return !libraryevents::OthersRunning(event); });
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

// The two functions the scanner library calls: an event that does not name
// the current registry, or comes while it is being unloaded, is dropped;
// nothing thrown leaves them.
void IBSU_CALL TIBScanDeviceInfo::OnDeviceCount(int deviceCount, void* context) {
    recorder::TRecordedEvent recorded(ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT, deviceCount, context);
    TLibraryEventUse use(context, ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT);
    if (!use) return;
    KlixGuard("TIBScanDeviceInfo::OnDeviceCount", [&] {
        use.Registry()->DeviceCountChanged(deviceCount);
        return 0;
    });
}

void IBSU_CALL TIBScanDeviceInfo::OnInitProgress(int deviceIndex, void* context, int progress) {
    recorder::TRecordedEvent recorded(ENUM_KLIX_ESSENTIAL_EVENT_INIT_PROGRESS, deviceIndex, context, progress);
    TLibraryEventUse use(context, ENUM_KLIX_ESSENTIAL_EVENT_INIT_PROGRESS);
    if (!use) return;
    KlixGuard("TIBScanDeviceInfo::OnInitProgress", [&] {
        use.Registry()->InitProgress(deviceIndex, progress);
        return 0;
    });
}

bool TIBScanDeviceInfo::NoticeDueLocked(TIBScanIF* device) const {
    // Only a detached object is looked at (it is alive while detached).
    return device && Contains(FDetached, device) && device->FNoticeDue &&
           handles::StateOf(device) == DeviceState::Live;
}

void TIBScanDeviceInfo::CollectNoticesLocked(const std::vector<DEVICE_LIST>& previous, bool listedBefore,
                                             bool hasClient, std::vector<TIBScanIF*>* notices) {
    auto due = [&](TIBScanIF* device) { return NoticeDueLocked(device) ? device : nullptr; };
    if (!listedBefore) {
        notices->push_back(nullptr);
    } else if (previous.size() == 1 && FCount == 0) {
        notices->push_back(due(previous[0].pDevice));
    } else if (FCount < static_cast<int>(previous.size())) {
        for (const DEVICE_LIST& entry : previous) notices->push_back(due(entry.pDevice));
    } else {
        notices->push_back(nullptr);
    }
    // Scanners that left in another thread's rebuild (or in an earlier one
    // whose notice could not be given) are told now, in the place of a
    // notice without object when there is one.
    for (TIBScanIF* device : FDetached) {
        if (!NoticeDueLocked(device) || std::find(notices->begin(), notices->end(), device) != notices->end())
            continue;
        auto empty = std::find(notices->begin(), notices->end(), nullptr);
        if (empty != notices->end()) *empty = device;
        else notices->push_back(device);
    }
    // Nothing allocates from here. While the client holds an object, no
    // other thread destroys it (a close waits for the call to return).
    // Without a client, the notices stay owed.
    if (!hasClient) {
        notices->assign(notices->size(), nullptr);
        return;
    }
    for (TIBScanIF* device : FDetached) device->FNoticeDue = false;
    for (TIBScanIF*& device : *notices)
        if (device && !(hasClient && handles::BeginHandOver(device))) device = nullptr;
}

void TIBScanDeviceInfo::DeviceCountChanged(int deviceCount) {
    bool listedBefore = false;
    {
        TLockGuard hold(FLock);
        listedBefore = FCount >= 1;
    }
    CALLBACK_INFO client{};
    bool hasClient = false;
    std::vector<TIBScanIF*> notices;  // first argument of each client call
    bool collected = false;
    // Nothing listed before: no rebuild. Otherwise a failed read (the count,
    // or the record of an open scanner) is read again.
    for (int attempt = 0; listedBefore && !collected && attempt < kEventReads; ++attempt) {
        unsigned ticket = 0;
        {
            TLockGuard hold(FLock);
            ticket = ++FReadTicket;
        }
        const VendorList read = ReadVendorList();
        TLockGuard hold(FLock);
        const std::vector<DEVICE_LIST> previous = FDevices;
        std::vector<TIBScanIF*> vanished;
        if (MergeLocked(read, ticket, &vanished) == 0) {
            hasClient = FindClient(ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT, &client);
            CollectNoticesLocked(previous, true, hasClient, &notices);
            collected = true;
        } else if (attempt + 1 < kEventReads) {
            DebugPrint(1, "[KLIX] TIBScanDeviceInfo::OnDeviceCount() : the list could not be read -> read again\n");
        }
    }
    if (!collected) {
        TLockGuard hold(FLock);
        hasClient = FindClient(ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT, &client);
        CollectNoticesLocked(FDevices, listedBefore, hasClient, &notices);
    }
    // A vanished scanner's object is handed to the client but not destroyed:
    // it stays detached until the client closes it (or CloseAllDevice).
    if (!hasClient) return;
    KLIX_CB_DeviceCount clientFn = reinterpret_cast<KLIX_CB_DeviceCount>(client.pFunction);
    for (TIBScanIF* device : notices) {
        const KLIX_HANDLE handle = device ? handles::TokenOf(device) : nullptr;
        CallClient("TIBScanDeviceInfo::OnDeviceCount", [&] { clientFn(handle, deviceCount, client.pContext); });
        if (device) handles::EndHandOver(device);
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
