// KLIXu's module lifecycle: attach (Init), detach (Shutdown), and the
// exported pair LoadLibraryModule / UnloadLibraryModule that create and
// destroy the device registry.
#include "uKLIX_API.h"
#include "KLIX_API.h"
#include "TIBScanDeviceInfo.h"
#include "debug_log.h"
#include "detach_wait.h"
#include "error_line.h"
#include "device_close.h"
#include "library_events.h"
#include "sent_message_wait.h"
#include "thread_frames.h"
#include "klix_guard.h"
#include "klix_settings.h"
#include "mem_mgr.h"
#include "module_path.h"
#include "module_version.h"
#include "recorder.h"
#include "settings.h"
#include <cstring>

char g_szModuleFileName[1024] = {};
TIBScanDeviceInfo* g_IBScanDeviceInfo = nullptr;
bool g_bDryMode = false;
bool g_bOpenEx = false;

namespace {
const wchar_t kVendorFileName[] = L"IBScanUltimate.dll";

// File name part of g_szModuleFileName.
const char* ModuleBaseName() {
    const char* slash = std::strrchr(g_szModuleFileName, '\\');
    const char* other = std::strrchr(g_szModuleFileName, '/');
    if (other > slash) slash = other;
    return slash ? slash + 1 : g_szModuleFileName;
}

TRepeatGate g_LoadGate;

// Which scanner library a session ran with, from its own version resource
// (nothing is called in it).
void TraceLibraryVersion(HMODULE library) {
    if (!library || !DebugLineWritten(kDebugTrace)) return;
    char version[64];
    ModuleVersionText(library, version, sizeof version);
    DebugPrint(1, "[KLIX] LoadLibraryModule() : IBScanUltimate.dll version %s\n", version);
}

// LoadLibraryModule with the reason of a failure (see EnsureLibraryLoaded).
int LoadLibraryModuleStatus() {
    const std::wstring path = ModuleFolderW() + kVendorFileName;
    DebugPrint(1, "[KLIX] LoadLibraryModule() ----<< %s\n", LogText(path).c_str());
    int status = KLIX_ERR_LIBRARY_NOT_AVAILABLE;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DebugPrint(1, "[KLIX] LoadLibraryModule() : DLL file not found !!!\n");
        ErrorPrint(&g_LoadGate, status, "[KLIX] LoadLibraryModule() : no %s -> no scanner library (%d)\n",
                   LogText(path).c_str(), status);
    } else if (g_IBScanDeviceInfo) {
        DebugPrint(1, "[KLIX] LoadLibraryModule() : g_IBScanDeviceInfo is not NULL\n");
        status = 0;
    } else {
        TIBScanDeviceInfo* registry = nullptr;
        // The tracked allocation yields null without memory; the constructor's
        // own containers throw then.
        try {
            registry = new ("uKLIX_API", 67) TIBScanDeviceInfo(path.c_str());
        } catch (const std::bad_alloc&) {
            registry = nullptr;
        }
        if (registry && registry->GetLoadStatus() != 0) {
            // A library that cannot be used is not kept: the next call tries
            // again (the file may be replaced meanwhile) and says why.
            status = registry->GetLoadStatus();
            delete registry;
            DebugPrint(1, "[KLIX] LoadLibraryModule() : the scanner library cannot be used (%d)\n", status);
        } else if (registry) {
            g_LoadGate.Tell(0);
            g_IBScanDeviceInfo = registry;
            libraryevents::Open(registry);
            DebugPrint(1, "[KLIX] LoadLibraryModule() : new TIBScanDeviceInfo()\n");
            TraceLibraryVersion(registry->GetModule());
            status = 0;
        } else {
            ErrorPrint(&g_LoadGate, KLIX_ERR_NO_MEMORY,
                       "[KLIX] LoadLibraryModule() : new TIBScanDeviceInfo() failed, no memory\n");
            status = KLIX_ERR_NO_MEMORY;
        }
    }
    DebugPrint(1, "[KLIX] LoadLibraryModule() ---->> : %d\n", status == 0 ? 1 : 0);
    return status;
}

}  // namespace

TRepeatGate& LibraryLoadGate() { return g_LoadGate; }

int EnsureLibraryLoaded() { return g_IBScanDeviceInfo ? 0 : LoadLibraryModuleStatus(); }

void StopLibraryEvents() {
    libraryevents::BeginUnload();
    WaitDispatchingSentMessages([] { return !libraryevents::OthersRunning(-1); });
}

void UnloadRegistry() {
    DebugPrint(1, "[KLIX] UnloadLibraryModule() ----<<\n");
    if (g_IBScanDeviceInfo) {
        StopLibraryEvents();
        // Their handles end with the library: the scanners are closed too,
        // so that the next load can open them again.
        g_IBScanDeviceInfo->DestroyRemainingDevices();
        delete g_IBScanDeviceInfo;
        DebugPrint(1, "[KLIX] UnloadLibraryModule() : delete g_IBScanDeviceInfo\n");
        g_IBScanDeviceInfo = nullptr;
        libraryevents::Close();
    }
    DebugPrint(1, "[KLIX] UnloadLibraryModule() ---->>\n");
}

void Init(HINSTANCE instance) {
    InitThreadFrames();
    ResetDebugLog();
    NoteModulePath(instance);
    ReadSettings();
    DebugPrint(1, "[KLIX] Init() ----<< Module name = %s\n", g_szModuleFileName);
    char version[64];
    ModuleVersionText(instance, version, sizeof version);
    DebugPrint(1, "[KLIX] Init() : KLIXu.dll version %s\n", version);
    DebugPrint(1, "[KLIX] Init() ---->>\n");
}

// Only the log and the tracker's report, whose locks are waited for a
// bounded time within a detach: at process exit a thread that the system
// ended inside a KLIX_ call may have held either.
void Shutdown(bool processEnding) {
    DebugPrint(1, "[KLIX] Shutdown() ----<<\n");
    recorder::Finish(processEnding ? "exit" : "unload");
    DynMemPrint(ModuleBaseName());
    DebugPrint(1, "[KLIX] Shutdown() ---->>\n");
    FreeThreadFrames();
}

extern "C" BOOL __cdecl LoadLibraryModule(void) {
    return KlixGuard("LoadLibraryModule", [] { return LoadLibraryModuleStatus(); }) == 0;
}

extern "C" void __cdecl UnloadLibraryModule(void) {
    KlixGuard("UnloadLibraryModule", [] {
        if (RefusedInsideCallbacks("UnloadLibraryModule")) return 0;
        TFrameScope frame(FrameKind::LibraryWork, nullptr);
        UnloadRegistry();
        return 0;
    });
}

// `reserved` is not null on the detach of an ending process.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        KlixGuard("Init", [instance] {
            Init(instance);
            return 0;
        });
    } else if (reason == DLL_PROCESS_DETACH) {
        BeginDetach(reserved != nullptr);
        KlixGuard("Shutdown", [reserved] {
            Shutdown(reserved != nullptr);
            return 0;
        });
    }
    return TRUE;
}
