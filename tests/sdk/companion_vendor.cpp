// A stand-in scanner library that imports a companion DLL (which must come
// from the library's own folder) and checks the folder text it receives
// through IBSU_OpenDeviceEx: that 8-bit text must name the folder it lies
// in. One scanner; the plain IBSU_OpenDevice is refused, so an open that
// succeeds went through the extended one.
#include <windows.h>
#include <cstring>
#include <string>
#include "ibsu_vendor.h"

extern "C" __declspec(dllimport) int WINAPI COMPANION_Value(void);

namespace {

const int kHandle = 5;

bool SameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION ia = {}, ib = {};
    return GetFileInformationByHandle(a, &ia) && GetFileInformationByHandle(b, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

// True when `folder` (8-bit, system code page) + our file name is this file.
bool NamesThisLibrary(const char* folder) {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&NamesThisLibrary), &self);
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(self, path, sizeof path / sizeof path[0]);
    const wchar_t* name = wcsrchr(path, L'\\');
    char nameAnsi[MAX_PATH] = {};
    WideCharToMultiByte(CP_ACP, 0, name ? name + 1 : path, -1, nameAnsi, sizeof nameAnsi, nullptr, nullptr);
    const std::string given = std::string(folder) + nameAnsi;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE mine = CreateFileW(path, 0, share, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE theirs = CreateFileA(given.c_str(), 0, share, nullptr, OPEN_EXISTING, 0, nullptr);
    const bool same = mine != INVALID_HANDLE_VALUE && theirs != INVALID_HANDLE_VALUE && SameFile(mine, theirs);
    if (mine != INVALID_HANDLE_VALUE) CloseHandle(mine);
    if (theirs != INVALID_HANDLE_VALUE) CloseHandle(theirs);
    return same;
}

}  // namespace

extern "C" {

int IBSU_CALL IBSU_GetDeviceCount(int* count) {
    if (!count) return -1;
    *count = COMPANION_Value();
    return 0;
}

int IBSU_CALL RESERVED_GetDeviceInfo(int index, const char*, void* info_1288) {
    if (index != 0 || !info_1288) return -11;
    char* record = static_cast<char*>(info_1288);
    std::memset(record, 0, IBSU_DEVICE_INFO_SIZE);
    std::strcpy(record + IBSU_DEVICE_INFO_SERIAL_OFS, "COMPANION1");
    std::strcpy(record + IBSU_DEVICE_INFO_PRODUCT_OFS, "KOJAK COMPANION");
    return 0;
}

int IBSU_CALL IBSU_OpenDevice(int, int*) { return -2; }

// -11 when the folder text does not name this library's folder.
int IBSU_CALL IBSU_OpenDeviceEx(int index, const char* folder, int, int* handle) {
    if (index != 0 || !folder || !handle) return -1;
    if (!NamesThisLibrary(folder)) return -11;
    *handle = kHandle;
    return 0;
}

int IBSU_CALL IBSU_CloseDevice(int handle) { return handle == kHandle ? 0 : -5; }

int IBSU_CALL IBSU_SetProperty(int handle, int, const char*) { return handle == kHandle ? 0 : -5; }

}  // extern "C"
