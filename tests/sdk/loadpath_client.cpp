// A client that lives in a folder of its own and runs with yet another
// current directory: it loads KLIXu.dll by its full path (argument 1, any
// characters), drives it a little and prints, as UTF-8, where the system
// found the scanner library and the companion DLL that library imports.
//
//   klixu_loadpath_client.exe <folder of KLIXu.dll with trailing separator>
#include <windows.h>
#include <shellapi.h>
#include <cstdio>
#include <string>

#include "utf8.h"
#include "KLIX_API.h"

namespace {

using klixtest::Utf8;

std::wstring ModulePath(const wchar_t* name) {
    HMODULE module = GetModuleHandleW(name);
    if (!module) return L"none";
    wchar_t path[4 * MAX_PATH] = {};
    GetModuleFileNameW(module, path, sizeof path / sizeof path[0]);
    return path;
}

template <class Fn>
Fn Bind(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) {
        std::printf("usage: klixu_loadpath_client <folder of KLIXu.dll>\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    HMODULE klixu = LoadLibraryW((folder + L"KLIXu.dll").c_str());
    std::printf("klixu=%s\n", klixu ? "loaded" : "missing");
    if (!klixu) return 1;

    auto loadModule = Bind<BOOL(__cdecl*)(void)>(klixu, "LoadLibraryModule");
    auto getCount = Bind<int(WINAPI*)(int*)>(klixu, "KLIX_GetDeviceCount");
    auto open = Bind<int(WINAPI*)(int, KLIX_HANDLE*)>(klixu, "KLIX_OpenDevice");
    auto close = Bind<int(WINAPI*)(KLIX_HANDLE)>(klixu, "KLIX_CloseDevice");
    auto version = Bind<int(WINAPI*)(void*)>(klixu, "KLIX_GetSDKVersion");
    auto unload = Bind<int(WINAPI*)(void)>(klixu, "KLIX_UnloadLibrary");
    if (!loadModule || !getCount || !open || !close || !version || !unload) return 1;

    std::printf("LoadLibraryModule=%d\n", loadModule() ? 1 : 0);
    std::printf("vendor=%s\n", Utf8(ModulePath(L"IBScanUltimate.dll")).c_str());
    std::printf("companion=%s\n", Utf8(ModulePath(L"klixu_companion.dll")).c_str());
    int count = -1;
    const int countStatus = getCount(&count);
    std::printf("KLIX_GetDeviceCount=%d count=%d\n", countStatus, count);
    KLIX_HANDLE device = nullptr;
    std::printf("KLIX_OpenDevice=%d\n", open(0, &device));
    if (device) std::printf("KLIX_CloseDevice=%d\n", close(device));
    char record[256] = {};
    std::printf("KLIX_GetSDKVersion=%d %s\n", version(record), record);
    std::printf("KLIX_UnloadLibrary=%d\n", unload());
    std::fflush(stdout);
    return 0;
}
