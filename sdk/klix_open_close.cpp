// Opening and closing devices, and unloading the scanner library: the
// KLIX_ exports that create and destroy device objects.
#include "KLIX_API.h"
#include "dry_mode.h"
#include "klix_forward.h"
#include "mem_mgr.h"

namespace {

// Opens the scanner of `index` with a new device object; the object is
// destroyed again on every failure, so that none survives a failed open.
int OpenNewDevice(int index, KLIX_HANDLE* device) {
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() : new TIBScanIF\n");
    TIBScanIF* object = new ("uKLIX_API", 482) TIBScanIF(g_IBScanDeviceInfo->GetModule());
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
        status = object->IBSU_OpenDeviceEx(realIndex, ModuleFolder().c_str());
    } else {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : call IBSU_OpenDevice()\n");
        status = object->IBSU_OpenDevice(realIndex);
    }
    if (status != 0) {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : device open fail -> delete device\n");
        delete object;
        return KLIX_ERR_DEVICE_OPEN_FAILED;
    }
    *device = object;
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() : call g_IBScanDeviceInfo->SetDeviceHandle()\n");
    g_IBScanDeviceInfo->SetDeviceHandle(index, object);
    ApplyDryMode(object);
    return 0;
}

}  // namespace

extern "C" {

int WINAPI KLIX_OpenDevice(int index, KLIX_HANDLE* device) {
    if (!device || *device) {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : IBSU_ERR_INVALID_ACCESS_POINTER \n");
        return KLIX_ERR_INVALID_ACCESS_POINTER;
    }
    if (!EnsureLibraryLoaded()) {
        DebugPrint(1, "[KLIX] KLIX_OpenDevice() : Library module loading failed !!! \n");
        return KLIX_ERR_LIBRARY_NOT_AVAILABLE;
    }
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() ----<<\n");
    const int status = OpenNewDevice(index, device);
    DebugPrint(1, "[KLIX] KLIX_OpenDevice() ---->>\n");
    return status;
}

int WINAPI KLIX_OpenDeviceSerial(const char* serial, KLIX_HANDLE* device) {
    if (!device || *device) {
        DebugPrint(1, "[KLIX] KLIX_OpenDeviceSerial() : IBSU_ERR_INVALID_ACCESS_POINTER \n");
        return KLIX_ERR_INVALID_ACCESS_POINTER;
    }
    if (!EnsureLibraryLoaded()) {
        DebugPrint(1, "[KLIX] KLIX_OpenDeviceSerial() : Library module loading failed !!! \n");
        return KLIX_ERR_LIBRARY_NOT_AVAILABLE;
    }
    const int index = serial ? g_IBScanDeviceInfo->GetDeviceIndexBySerial(serial) : -1;
    if (index < 0) {
        DebugPrint(1, "[KLIX] KLIX_OpenDeviceSerial() : serial not listed\n");
        return KLIX_ERR_DEVICE_NOT_FOUND;
    }
    return KLIX_OpenDevice(index, device);
}

int WINAPI KLIX_BGetInitProgress(int index, BOOL* complete, KLIX_HANDLE* device, int* progress) {
    if (!EnsureLibraryLoaded()) {
        DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() : Library module loading failed !!! \n");
        return KLIX_ERR_LIBRARY_NOT_AVAILABLE;
    }
    DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() ----<<\n");
    const int realIndex = g_IBScanDeviceInfo->GetDeviceRealIndex(index);
    int libraryHandle = -1;
    const int status =
        g_IBScanDeviceInfo->Call(LibraryEntry::IBSU_BGetInitProgress, realIndex, complete, &libraryHandle, progress);
    if (device) *device = nullptr;
    // A finished scanner gets a device object only when the caller can
    // receive its handle; otherwise nobody could ever close it.
    if (status == 0 && complete && *complete == 1 && device) {
        TIBScanIF* object = new ("uKLIX_API", 612) TIBScanIF(g_IBScanDeviceInfo->GetModule(), libraryHandle);
        *device = object;
        g_IBScanDeviceInfo->SetDeviceHandle(index, object);
    }
    DebugPrint(1, "[KLIX] KLIX_BGetInitProgress() ---->>\n");
    return status;
}

int WINAPI KLIX_CloseDevice(KLIX_HANDLE device) {
    if (!device) {
        DebugPrint(1, "[KLIX] KLIX_CloseDevice() : Invalid handle\n");
        return KLIX_ERR_INVALID_ACCESS_POINTER;
    }
    if (!EnsureLibraryLoaded()) {
        DebugPrint(1, "[KLIX] KLIX_CloseDevice() : DLL file loading fail\n");
        return KLIX_ERR_LIBRARY_NOT_AVAILABLE;
    }
    DebugPrint(1, "[KLIX] KLIX_CloseDevice() ---<<\n");
    TIBScanIF* object = static_cast<TIBScanIF*>(device);
    object->IBSU_CloseDevice();
    g_IBScanDeviceInfo->RemoveDeviceHandle(object);
    delete object;
    DebugPrint(1, "[KLIX] KLIX_CloseDevice() --->>\n");
    return 0;
}

int WINAPI KLIX_CloseAllDevice(void) {
    DebugPrint(1, "[KLIX] KLIX_CloseAllDevice() ---<<\n");
    if (!EnsureLibraryLoaded()) {
        DebugPrint(1, "[KLIX] KLIX_CloseAllDevice() : Library module loading failed !!! \n");
        return KLIX_ERR_LIBRARY_NOT_AVAILABLE;
    }
    g_IBScanDeviceInfo->CloseAllDevice();
    DebugPrint(1, "[KLIX] KLIX_CloseAllDevice() ---->>\n");
    return 0;
}

int WINAPI KLIX_UnloadLibrary(void) {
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
}

}  // extern "C"
