// KLIXu's module lifecycle: attach (Init), detach (Shutdown), and the
// exported pair LoadLibraryModule / UnloadLibraryModule that create and
// destroy the device registry.
#include "uKLIX_API.h"
#include "KLIX_API.h"
#include "TIBScanDeviceInfo.h"
#include "debug_log.h"
#include "klix_settings.h"
#include "mem_mgr.h"
#include "settings.h"
#include <cstdio>
#include <cstring>

char g_szModuleFileName[1024] = {};
TIBScanDeviceInfo* g_IBScanDeviceInfo = nullptr;
bool g_bDryMode = false;
bool g_bOpenEx = false;

namespace {
const char kVendorFileName[] = "IBScanUltimate.dll";

// File name part of g_szModuleFileName.
const char* ModuleBaseName() {
    const char* slash = std::strrchr(g_szModuleFileName, '\\');
    const char* other = std::strrchr(g_szModuleFileName, '/');
    if (other > slash) slash = other;
    return slash ? slash + 1 : g_szModuleFileName;
}
}  // namespace

std::string ModuleFolder() {
    const char* name = ModuleBaseName();
    return std::string(g_szModuleFileName, static_cast<std::size_t>(name - g_szModuleFileName));
}

bool EnsureLibraryLoaded() { return g_IBScanDeviceInfo != nullptr || LoadLibraryModule(); }

void Init(HINSTANCE instance) {
    ResetDebugLog();
    std::memset(g_szModuleFileName, 0, sizeof g_szModuleFileName);
    // At most 1023 characters, so the path keeps its terminating zero.
    GetModuleFileNameA(instance, g_szModuleFileName, sizeof g_szModuleFileName - 1);
    ReadSettings();
    DebugPrint(1, "[KLIX] Init() ----<< Module name = %s\n", g_szModuleFileName);
    DebugPrint(1, "[KLIX] Init() ---->>\n");
}

void Shutdown() {
    DebugPrint(1, "[KLIX] Shutdown() ----<<\n");
    DynMemPrint(ModuleBaseName());
    DebugPrint(1, "[KLIX] Shutdown() ---->>\n");
}

extern "C" BOOL __cdecl LoadLibraryModule(void) {
    char path[2048] = {};
    std::snprintf(path, sizeof path, "%s%s", ModuleFolder().c_str(), kVendorFileName);
    DebugPrint(1, "[KLIX] LoadLibraryModule() ----<< %s\n", path);
    BOOL result = FALSE;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DebugPrint(1, "[KLIX] LoadLibraryModule() : DLL file not found !!!\n");
    } else if (g_IBScanDeviceInfo) {
        DebugPrint(1, "[KLIX] LoadLibraryModule() : g_IBScanDeviceInfo is not NULL\n");
        result = TRUE;
    } else {
        g_IBScanDeviceInfo = new ("uKLIX_API", 67) TIBScanDeviceInfo(path);
        DebugPrint(1, "[KLIX] LoadLibraryModule() : new TIBScanDeviceInfo()\n");
        result = TRUE;
    }
    DebugPrint(1, "[KLIX] LoadLibraryModule() ---->> : %d\n", result ? 1 : 0);
    return result;
}

extern "C" void __cdecl UnloadLibraryModule(void) {
    DebugPrint(1, "[KLIX] UnloadLibraryModule() ----<<\n");
    if (g_IBScanDeviceInfo) {
        delete g_IBScanDeviceInfo;
        DebugPrint(1, "[KLIX] UnloadLibraryModule() : delete g_IBScanDeviceInfo\n");
        g_IBScanDeviceInfo = nullptr;
    }
    DebugPrint(1, "[KLIX] UnloadLibraryModule() ---->>\n");
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH)
        Init(instance);
    else if (reason == DLL_PROCESS_DETACH)
        Shutdown();
    return TRUE;
}
