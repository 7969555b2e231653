#include "TIBScanDeviceInfo.h"
#include "KLIX_API.h"
#include "TIBScanIF.h"
#include "debug_log.h"
#include "device_record.h"
#include "klix_settings.h"
#include "window_lock.h"
#include <algorithm>
#include <cstring>

TIBScanDeviceInfo::TIBScanDeviceInfo(const char* path)
    : FModule(nullptr), FValid(false), FLock(NewWindowLock()), FCount(0) {
    load(path);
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

void TIBScanDeviceInfo::load(const char* path) {
    if (FModule) {
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::load() : Already loaded %s\n", path);
        return;
    }
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::load() ----<<\n");
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::load() : Module name = %s\n", path);
    // Never freed: device objects keep entry points of it after unload().
    HMODULE module = LoadLibraryA(path);
    if (module) {
        FModule = module;
        FValid = BindEntryPoints(FModule, kLibraryEntryNames, sizeof kLibraryEntryNames / sizeof kLibraryEntryNames[0],
                                 &FProcs);
        if (!FValid) unload();
    } else {
        DebugPrint(1, "[KLIX] TIBScanDeviceInfo::load() : LoadLibraryA failed, error %lu\n", GetLastError());
    }
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::load() ---->>\n");
}

void TIBScanDeviceInfo::unload() {
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::unload() ----\n");
    FModule = nullptr;
    FProcs.clear();
    FValid = false;
}

bool TIBScanDeviceInfo::UpdateDeviceList() {
    std::vector<DEVICE_LIST> previous;
    if (FCount >= 1) previous = FDevices;
    // Each previous entry hands its device object on at most once, so two
    // scanners with the same serial keep one object each.
    std::vector<bool> carried(previous.size(), false);
    FDevices.clear();
    FCount = 0;

    int reported = 0;
    if (Call(LibraryEntry::IBSU_GetDeviceCount, &reported) == 0 && reported >= 1) {
        for (int i = 0; i < reported; ++i) {
            unsigned char info[IBSU_DEVICE_INFO_SIZE] = {};
            const int status = Call(LibraryEntry::RESERVED_GetDeviceInfo, i, DeviceInfoAccessText(),
                                    static_cast<void*>(info));
            if (status != 0) {
                DebugPrint(1, "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : device %d not readable (%d)\n", i,
                           status);
                continue;
            }
            DEVICE_LIST entry{i, ModelCodeOf(ProductOfRecord(info)), SerialOfRecord(info), nullptr};
            for (std::size_t j = 0; j < previous.size(); ++j) {
                if (!carried[j] && previous[j].szSerial == entry.szSerial) {
                    entry.pDevice = previous[j].pDevice;
                    previous[j].pDevice = nullptr;
                    carried[j] = true;
                    break;
                }
            }
            FDevices.push_back(entry);
            ++FCount;
        }
    }
    // Device objects of scanners that vanished stay alive for the client
    // that may hold their handle.
    for (const DEVICE_LIST& gone : previous)
        if (gone.pDevice) DetachDevice(gone.pDevice);
    return FCount >= 1;
}

void TIBScanDeviceInfo::DetachDevice(TIBScanIF* device) {
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::DetachDevice() : device %p left the list\n", static_cast<void*>(device));
    FDetached.push_back(device);
}

int TIBScanDeviceInfo::GetDeviceCount(int* count) {
    TLockGuard hold(FLock);
    UpdateDeviceList();
    *count = FCount;
    return 0;
}

int TIBScanDeviceInfo::GetDeviceRealIndex(int index) {
    TLockGuard hold(FLock);
    if (FDevices.empty()) UpdateDeviceList();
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
    TLockGuard hold(FLock);
    if (FDevices.empty()) UpdateDeviceList();
    for (int i = 0; i < static_cast<int>(FDevices.size()); ++i)
        if (SerialTextOf(FDevices[i].szModelCode, FDevices[i].szSerial) == text) return i;
    return -1;
}

int TIBScanDeviceInfo::GetDeviceDescription(int index, void* record) {
    TLockGuard hold(FLock);
    if (index < 0 || index >= FCount || !FDevices[index].pDevice) return -201;
    unsigned char description[IBSU_DEVICE_DESC_SIZE] = {};
    const int status = FDevices[index].pDevice->IBSU_GetDeviceDescription(FDevices[index].nRealIndex, description);
    std::memcpy(record, description, IBSU_DEVICE_DESC_COPY);
    return status;
}

void TIBScanDeviceInfo::SetDeviceHandle(int index, TIBScanIF* device) {
    TLockGuard hold(FLock);
    if (index < 0 || index >= FCount) {
        // The list changed since the index was mapped: the object is still
        // accounted for, so that CloseAllDevice destroys it.
        DetachDevice(device);
        return;
    }
    TIBScanIF* previous = FDevices[index].pDevice;
    if (previous && previous != device) DetachDevice(previous);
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
        FDetached.erase(std::remove(FDetached.begin(), FDetached.end(), device), FDetached.end());
    }
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::RemoveDeviceHandle() ---<<\n");
}

int TIBScanDeviceInfo::CloseAllDevice() {
    DebugPrint(1, "[KLIX] TIBScanDeviceInfo::CloseAllDevice() ---<<\n");
    // One object at a time is taken out under the lock and destroyed after it
    // is released: its destructor waits in the library for callbacks that
    // may themselves call into the registry.
    for (;;) {
        TIBScanIF* device = nullptr;
        int index = -1;
        {
            TLockGuard hold(FLock);
            for (int i = 0; i < FCount && !device; ++i) {
                if (FDevices[i].pDevice) {
                    device = FDevices[i].pDevice;
                    FDevices[i].pDevice = nullptr;
                    index = i;
                }
            }
            if (!device && !FDetached.empty()) {
                device = FDetached.front();
                FDetached.erase(FDetached.begin());
            }
        }
        if (!device) break;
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

void IBSU_CALL TIBScanDeviceInfo::OnDeviceCount(int deviceCount, void* context) {
    static_cast<TIBScanDeviceInfo*>(context)->DeviceCountChanged(deviceCount);
}

void IBSU_CALL TIBScanDeviceInfo::OnInitProgress(int deviceIndex, void* context, int progress) {
    static_cast<TIBScanDeviceInfo*>(context)->InitProgress(deviceIndex, progress);
}

void TIBScanDeviceInfo::DeviceCountChanged(int deviceCount) {
    CALLBACK_INFO client{};
    bool hasClient = false;
    std::vector<TIBScanIF*> notices;  // first argument of each client call
    {
        TLockGuard hold(FLock);
        hasClient = FindClient(ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT, &client);
        if (FCount < 1) {
            notices.push_back(nullptr);  // nothing listed before: no rebuild
        } else {
            const std::vector<DEVICE_LIST> previous = FDevices;
            const int previousCount = FCount;
            const std::size_t detachedBefore = FDetached.size();
            UpdateDeviceList();
            const std::vector<TIBScanIF*> vanished(FDetached.begin() + detachedBefore, FDetached.end());
            auto vanishedObject = [&vanished](TIBScanIF* device) -> TIBScanIF* {
                return device && std::find(vanished.begin(), vanished.end(), device) != vanished.end() ? device
                                                                                                       : nullptr;
            };
            if (previousCount == 1 && FCount == 0) {
                notices.push_back(vanishedObject(previous[0].pDevice));
            } else if (FCount < static_cast<int>(previous.size())) {
                for (const DEVICE_LIST& entry : previous) notices.push_back(vanishedObject(entry.pDevice));
            } else {
                notices.push_back(nullptr);
            }
        }
    }
    // A vanished scanner's object is handed to the client but not destroyed:
    // it stays detached until the client closes it (or CloseAllDevice).
    if (!hasClient) return;
    KLIX_CB_DeviceCount clientFn = reinterpret_cast<KLIX_CB_DeviceCount>(client.pFunction);
    for (TIBScanIF* device : notices) clientFn(device, deviceCount, client.pContext);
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
    reinterpret_cast<KLIX_CB_InitProgress>(client.pFunction)(index, client.pContext, progress);
}
