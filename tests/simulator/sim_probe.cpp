// A stand-in for a capture DLL: it opens the scanner through the simulated
// library, keeps a slow preview callback running, and closes the scanner
// from its own DLL detach (under the loader lock), as KLIX_PD does.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "ibsim_control.h"
#include "ibsu_vendor.h"

namespace {

std::atomic<int> g_calls{0};
int g_handle = -1;
PFN_IBSU_ReleaseCallbacks g_release = nullptr;
PFN_IBSU_HandleOnly g_close = nullptr;

void WINAPI OnPreview(int, void*, IBSU_ScanImage) {
    ++g_calls;
    Sleep(25);  // long enough that a detach often lands inside it
}

void WINAPI OnQuality(int, void*, const int*, int) { ++g_calls; }

template <class T>
T Bind(HMODULE m, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

}  // namespace

extern "C" __declspec(dllexport) int ProbeStart(int imageType) {
    char path[MAX_PATH] = {};
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ProbeStart), &self);
    GetModuleFileNameA(self, path, MAX_PATH);
    std::string folder = path;
    folder = folder.substr(0, folder.find_last_of('\\') + 1);
    // Like KLIXu: loaded from the own folder and never unloaded.
    HMODULE vendor = LoadLibraryA((folder + "IBScanUltimate.dll").c_str());
    if (!vendor) return -100;
    auto setMode = Bind<decltype(&IBSIM_SetMode)>(vendor, "IBSIM_SetMode");
    auto open = Bind<PFN_IBSU_OpenDevice>(vendor, "IBSU_OpenDevice");
    auto reg = Bind<PFN_IBSU_RegisterCallbacks>(vendor, "IBSU_RegisterCallbacks");
    auto begin = Bind<PFN_IBSU_BeginCaptureImage>(vendor, "IBSU_BeginCaptureImage");
    g_release = Bind<PFN_IBSU_ReleaseCallbacks>(vendor, "IBSU_ReleaseCallbacks");
    g_close = Bind<PFN_IBSU_HandleOnly>(vendor, "IBSU_CloseDevice");
    if (!setMode || !open || !reg || !begin || !g_release || !g_close) return -101;
    setMode(IBSIM_MODE_AUTOMATIC);
    int status = open(0, &g_handle);
    if (status == 0) status = reg(g_handle, 2, reinterpret_cast<void*>(&OnPreview), nullptr);
    if (status == 0) status = reg(g_handle, 6, reinterpret_cast<void*>(&OnQuality), nullptr);
    if (status == 0) status = begin(g_handle, imageType, 500, 4);
    return status;
}

extern "C" __declspec(dllexport) int ProbeCalls() { return g_calls; }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && g_handle != -1 && g_close) {
        const int r1 = g_release(g_handle, 2);
        const int r2 = g_release(g_handle, 6);
        const int closed = g_close(g_handle);
        std::printf("probe detach (%s): release %d %d, close %d, calls %d\n", reserved ? "exit" : "free", r1, r2,
                    closed, g_calls.load());
        std::fflush(stdout);
    }
    return TRUE;
}
