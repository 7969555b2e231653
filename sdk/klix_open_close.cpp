// Opening and closing devices, and unloading the scanner library: the
// KLIX_ exports that create and destroy device objects.
#include "KLIX_API.h"
#include "dry_mode.h"
#include "klix_forward.h"
#include "klix_guard.h"
#include "mem_mgr.h"
#include "module_path.h"

namespace {

// The folder handed to IBSU_OpenDeviceEx, which takes an 8-bit text: KLIXu's
// folder in the system's code page, or its short form when a character has
// no counterpart there; false when neither names the folder exactly.
bool OpenExFolder(std::string* folder) {
    if (FolderAs8Bit(ModuleFolderW(), folder)) return true;
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() : the folder has no 8-bit name for IBSU_OpenDeviceEx()\n");
    return false;
}

// Opens the scanner of `index` with a new device object; the object is
// destroyed again on every failure, so that none survives a failed open.
int OpenNewDevice(int index, KLIX_HANDLE* device) {
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() : new TIBScanIF\n");
    TIBScanIF* object = new ("uKLIX_API", 482) TIBScanIF(g_IBScanDeviceInfo->GetModule());
    if (!object) {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : new TIBScanIF failed, no memory\n");
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : device->GetValid() is false -> delete device\n");
        return KLIX_ERR_NO_MEMORY;
    }
    if (!object->GetValid()) {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : device->GetValid() is false -> delete device\n");
        delete object;
        return KLIX_ERR_NOT_VALID;
    }
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() : call g_IBScanDeviceInfo->GetDeviceRealIndex(%d)\n", index);
    const int realIndex = g_IBScanDeviceInfo->GetDeviceRealIndex(index);
    if (realIndex < 0) {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : realDeviceIndex is -1 -> delete device\n");
        delete object;
        return KLIX_ERR_DEVICE_OPEN_FAILED;
    }
    int status;
    if (g_bOpenEx) {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : call IBSU_OpenDeviceEx()\n");
        std::string folder;
        status = OpenExFolder(&folder) ? object->IBSU_OpenDeviceEx(realIndex, folder.c_str())
                                       : KLIX_ERR_DEVICE_OPEN_FAILED;
    } else {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : call IBSU_OpenDevice()\n");
        status = object->IBSU_OpenDevice(realIndex);
    }
    if (status != 0) {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : device open fail -> delete device\n");
        delete object;
        return KLIX_ERR_DEVICE_OPEN_FAILED;
    }
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() : call g_IBScanDeviceInfo->SetDeviceHandle()\n");
    try {
        g_IBScanDeviceInfo->SetDeviceHandle(index, object);
    } catch (...) {
        delete object;  // not recorded anywhere: closed and gone again
        throw;
    }
    *device = object;
    ApplyDryMode(object);
    return 0;
}

int LoadFailure(const char* function, int status) {
    DebugPrint(1, "[KLIX] %s() : Library module loading failed !!! \n", function);
    return status;
}

}  // namespace

extern "C" {

int WINAPI KLIX_OpenDevice(int index, KLIX_HANDLE* device) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        if (!device || *device) {
            DebugPrint(1, "[KLIX] KLIX_OpenDevice() : IBSU_ERR_INVALID_ACCESS_POINTER \n");
            return static_cast<int>(KLIX_ERR_INVALID_ACCESS_POINTER);
        }
        if (int status = EnsureLibraryLoaded()) return LoadFailure(name, status);
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() ----<<\n");
        KLIX_HANDLE opened = nullptr;
        const int status = OpenNewDevice(index, &opened);
        // Written last, so that nothing thrown after it leaves a handle behind.
        if (status == 0) *device = opened;
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() ---->>\n");
        return status;
    });
}

int WINAPI KLIX_OpenDeviceSerial(const char* serial, KLIX_HANDLE* device) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        if (!device || *device) {
            DebugPrint(1, "[KLIX] KLIX_OpenDeviceSerial() : IBSU_ERR_INVALID_ACCESS_POINTER \n");
            return static_cast<int>(KLIX_ERR_INVALID_ACCESS_POINTER);
        }
        if (int status = EnsureLibraryLoaded()) return LoadFailure(name, status);
        const int index = serial ? g_IBScanDeviceInfo->GetDeviceIndexBySerial(serial) : -1;
        if (index < 0) {
            DebugPrint(1, "[KLIX] KLIX_OpenDeviceSerial() : serial not listed\n");
            return static_cast<int>(KLIX_ERR_DEVICE_NOT_FOUND);
        }
        return KLIX_OpenDevice(index, device);
    });
}

int WINAPI KLIX_BGetInitProgress(int index, BOOL* complete, KLIX_HANDLE* device, int* progress) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        if (int status = EnsureLibraryLoaded()) return LoadFailure(name, status);
        DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() ----<<\n");
        const int realIndex = g_IBScanDeviceInfo->GetDeviceRealIndex(index);
        int libraryHandle = -1;
        int status = g_IBScanDeviceInfo->Call(LibraryEntry::IBSU_BGetInitProgress, realIndex, complete,
                                              &libraryHandle, progress);
        if (device) *device = nullptr;
        // A finished scanner gets a device object only when the caller can
        // receive its handle; otherwise nobody could ever close it. A scanner
        // that already has one (opened by KLIX_OpenDevice, or an earlier
        // call) keeps it: a second owner of one library handle would close
        // it under the first.
        if (status == 0 && complete && *complete == 1 && device) {
            if (TIBScanIF* existing = g_IBScanDeviceInfo->FindDeviceByHandle(libraryHandle)) {
                DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() : device object of handle %d exists\n", libraryHandle);
                *device = existing;
            } else if (TIBScanIF* object =
                           new ("uKLIX_API", 612) TIBScanIF(g_IBScanDeviceInfo->GetModule(), libraryHandle)) {
                g_IBScanDeviceInfo->SetDeviceHandle(index, object);
                *device = object;
            } else {
                // The scanner stays open in the library: a later call that
                // finds memory makes its object.
                DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() : new TIBScanIF failed, no memory\n");
                status = KLIX_ERR_NO_MEMORY;
            }
        }
        DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() ---->>\n");
        return status;
    });
}

int WINAPI KLIX_CloseDevice(KLIX_HANDLE device) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        if (!device) {
            DebugPrint(1, "[KLIX] KLIX_CloseDevice() : Invalid handle\n");
            return static_cast<int>(KLIX_ERR_INVALID_ACCESS_POINTER);
        }
        if (int status = EnsureLibraryLoaded()) {
            DebugPrint(1, "[KLIX] KLIX_CloseDevice() : DLL file loading fail\n");
            return status;
        }
        DebugPrint(1, "[KLIX] KLIX_CloseDevice() ---<<\n");
        TIBScanIF* object = static_cast<TIBScanIF*>(device);
        // Taken for this close alone: a handle closed already (by the event-0
        // client, CloseAllDevice or another close) is not touched again.
        if (!g_IBScanDeviceInfo->ClaimForClose(object)) {
            DebugPrint(1, "[KLIX] KLIX_CloseDevice() : handle not known (closed already)\n");
            DebugPrint(1, "[KLIX] KLIX_CloseDevice() --->>\n");
            return static_cast<int>(KLIX_ERR_INVALID_ACCESS_POINTER);
        }
        object->IBSU_CloseDevice();
        g_IBScanDeviceInfo->RemoveDeviceHandle(object);
        delete object;
        DebugPrint(1, "[KLIX] KLIX_CloseDevice() --->>\n");
        return 0;
    });
}

int WINAPI KLIX_CloseAllDevice(void) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        DebugPrint(1, "[KLIX] KLIX_CloseAllDevice() ---<<\n");
        if (int status = EnsureLibraryLoaded()) return LoadFailure(name, status);
        g_IBScanDeviceInfo->CloseAllDevice();
        DebugPrint(1, "[KLIX] KLIX_CloseAllDevice() ---->>\n");
        return 0;
    });
}

int WINAPI KLIX_UnloadLibrary(void) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        DebugPrint(1, "[KLIX] KLIX_UnloadLibrary() ----<<\n");
        if (g_IBScanDeviceInfo) {
            g_IBScanDeviceInfo->CloseAllDevice();
            DebugPrint(1, "[KLIX] KLIX_UnloadLibrary : CloseAllDevice()\n");
            g_IBScanDeviceInfo->IBSU_UnloadLibrary();
            DebugPrint(1, "[KLIX] KLIX_UnloadLibrary : IBSU_UnloadLibrary()\n");
        }
        UnloadLibraryModule();
        DebugPrint(1, "[KLIX] KLIX_UnloadLibrary() ---->>\n");
        return 0;
    });
}

}  // extern "C"
