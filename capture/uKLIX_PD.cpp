// KLIX_PD: the NTGTEN capture interface on KLIXu. This unit holds the capture
// state, the DLL entry point with the attach and detach work, and the MAIN
// family.
//
// Loader lock. The attach work (settings, LoadLibraryModule, which maps the
// scanner library with LoadLibraryA) and the detach work run inside DllMain,
// under the loader lock: the loader lock is re-entrant on the loading
// thread, and nothing here waits for another thread to take it.
//
// Detach by FreeLibrary (the process goes on): the full Shutdown, with
// NTGTEN_MAIN_Exit when a device is still open. It cannot deadlock with the
// scanner library's event thread: KLIX_PD's event handlers never take the
// loader lock or any lock that the detaching thread holds while it calls into
// KLIXu (only the log's, the tracker's and the held image's, each for a
// moment), so a handler that KLIX_ReleaseCallbacks / KLIX_CloseDevice wait
// for always finishes. While the detach runs, waits only sleep: the thread's
// window messages are not dispatched, so no client code runs under the lock.
//
// Detach at process exit: every other thread has already been ended by the
// system, and the scanner library, which was loaded while this DLL attached,
// has already been detached before it (the system detaches in the reverse
// order of attaching): calling into it now would run on destroyed state. The
// detach then only releases what KLIX_PD itself holds and leaves the scanner
// to the system, which closes it with the process.
#include <windows.h>

#include <cstring>

#include "NTGTEN_API.h"
#include "beeps.h"
#include "capture_state.h"
#include "debug_log.h"
#include "device_kind.h"
#include "events.h"
#include "error_line.h"
#include "export_guard.h"
#include "library_causes.h"
#include "picture_slot.h"
#include "platen.h"
#include "mem_mgr.h"
#include "module_version.h"
#include "overlays.h"
#include "waits.h"

HINSTANCE g_hModule = nullptr;
char g_szModuleFileName[1024] = {};

TShared<KLIX_HANDLE> g_hDevice{nullptr};
TShared<int> g_nDeviceType{-1};
int g_nDeviceCount = 0;
bool g_bSkipDevCnt = false;
unsigned char g_nContrast = 2;
HWND g_hParentWnd = nullptr;
bool g_bFingerInit = false;
bool g_bPalmInit = false;
TShared<int> g_nImageType{0};
TShared<int> g_nFingerPosition{0};
TShared<uint32_t> g_nLedMask{0};
TShared<bool> g_bCaptureStarted{false};
TShared<int> g_nFingerCountState{kFingerCountNonFinger};
TShared<bool> g_bTakePictureActive{false};
TShared<bool> g_bRequestCancel{false};

int g_nOverlayCrossH = -1;
int g_nOverlayCrossV = -1;
int g_nOverlayQuadrangle = -1;
int g_nOverlayText = -1;
int g_nOverlayLine = -1;
unsigned char g_nActiveKey = 0;

TShared<bool> g_bDetaching{false};

namespace {

constexpr int kProductNameProperty = 0;
constexpr int kProductNameBytes = 256;

const char* FileNameOf(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

}  // namespace

void Init(HINSTANCE module) {
    g_hModule = module;
    std::memset(g_szModuleFileName, 0, sizeof g_szModuleFileName);
    GetModuleFileNameA(module, g_szModuleFileName, sizeof g_szModuleFileName - 1);
    ResetDebugLog();
    InitPictureSlot();
    InitWaits();
    ReadSettings();
    DebugPrint(1, "[KLIX_PD] Init() : Module name = %s\n", g_szModuleFileName);
    char version[64];
    ModuleVersionText(module, version, sizeof version);
    DebugPrint(1, "[KLIX_PD] Init() : KLIX_PD.dll version %s\n", version);
    DebugPrint(1, "[KLIX_PD] Init() : call LoadLibraryModule()\n");
    LoadLibraryModule();
}

void Shutdown(bool processEnding) {
    g_bDetaching.Set(true);
    DebugPrint(1, "[KLIX_PD] Shutdown() ----<<\n");
    if (processEnding) {
        DebugPrint(1, "[KLIX_PD] Shutdown() : process ending -> scanner library already detached, not called\n");
        g_hDevice.Set(nullptr);
        ShutdownPictureSlot(true);
    } else {
        if (g_hDevice.Get()) {
            DebugPrint(1, "[KLIX_PD] Shutdown() : call NTGTEN_MAIN_Exit()\n");
            NTGTEN_MAIN_Exit();
        }
        DebugPrint(1, "[KLIX_PD] Shutdown() : call UnloadLibraryModule()\n");
        UnloadLibraryModule();
        ShutdownPictureSlot(false);
        ShutdownWaits();
    }
    DynMemPrint(FileNameOf(g_szModuleFileName));
    DebugPrint(1, "[KLIX_PD] Shutdown() ---->>\n");
}

// `reserved` is non-null on the detach of an ending process.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) Init(instance);
    else if (reason == DLL_PROCESS_DETACH) Shutdown(reserved != nullptr);
    return TRUE;
}

bool IsCaptureRunning() { return AskCaptureActivity() == CaptureActivity::Running; }

CaptureActivity AskCaptureActivity() {
    KLIX_HANDLE device = g_hDevice.Get();
    if (!device) return CaptureActivity::Stopped;
    BOOL active = 0;
    const int status = KLIX_IsCaptureActive(device, &active);
    if (status != 0) return CaptureActivity::Unknown;
    return active == 1 ? CaptureActivity::Running : CaptureActivity::Stopped;
}

bool CaptureMayBeRunning(const char* routine) {
    const CaptureActivity activity = AskCaptureActivity();
    if (activity == CaptureActivity::Unknown)
        DebugPrint(1, "[KLIX_PD] %s : KLIX_IsCaptureActive() fail -> the capture is cancelled all the same\n", routine);
    return activity != CaptureActivity::Stopped;
}

NTGTEN_RESULT WINAPI NTGTEN_MAIN_Init(const char* configFile, unsigned char mode) {
  return GuardedExport("NTGTEN_MAIN_Init()", [&]() -> NTGTEN_RESULT {
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Init() ----<<\n");
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Init() : configFile = %s \n", configFile ? configFile : "(null)");
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Init() : mode = %d \n", mode);
    if (g_hDevice.Get()) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Init : Opened\n");
        DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Init() ---->>\n");
        return kResultOk;
    }
    // A new session reports its platen afresh.
    ForgetPlatenReports();
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Init : call KLIX_CloseAllDevice()\n");
    KLIX_CloseAllDevice();
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Init : call KLIX_RegisterCallbacks(ENUM_KLIX_ESSENTIAL_EVENT_INIT_PROGRESS)\n");
    KLIX_RegisterCallbacks(nullptr, ENUM_KLIX_ESSENTIAL_EVENT_INIT_PROGRESS,
                           reinterpret_cast<void*>(&onEvent_InitProgress), nullptr);
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Init : call KLIX_OpenDevice(0)\n");
    // KLIX_OpenDevice writes the handle only on success; the slot is null here.
    KLIX_HANDLE device = nullptr;
    const NTGTEN_RESULT r = static_cast<NTGTEN_RESULT>(KLIX_OpenDevice(0, &device));
    if (r < 0) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Init : Device Open fail\n");
        const char* cause = LibraryCauseText(r);
        ErrorPrint(nullptr, 0, "[KLIX_PD] NTGTEN_MAIN_Init : no scanner opened (%d): %s\n", r,
                   cause ? cause : "no scanner attached, or its open failed");
    } else {
        g_hDevice.Set(device);
        DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Init : Device Open success\n");
        char product[kProductNameBytes] = {};
        if (KLIX_GetProperty(device, kProductNameProperty, product) == 0) {
            product[kProductNameBytes - 1] = '\0';
            g_nDeviceType.Set(DeviceTypeFromProductName(product));
        }
        DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Init - Check Device Type : %d\n", g_nDeviceType.Get());
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Init() ---->>\n");
    return r;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_MAIN_Exit(void) {
  return GuardedExport("NTGTEN_MAIN_Exit()", [&]() -> NTGTEN_RESULT {
    // A quit posted during the wait goes back to the client when the call returns.
    TQuitKeeper quitKeeper;
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Exit() ----<<\n");
    if (PictureOpen()) {
        // Called from a message handler while a picture waits: that wait
        // ends whether or not a capture still runs (after an unplug none
        // does), before the device it uses is closed.
        DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Exit : picture under way -> abandoned\n");
        g_bRequestCancel.Set(true);
        g_bTakePictureActive.Set(false);
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Exit : call KLIX_ReleaseCallbacks(ENUM_KLIX_ESSENTIAL_EVENT_INIT_PROGRESS)\n");
    KLIX_ReleaseCallbacks(nullptr, ENUM_KLIX_ESSENTIAL_EVENT_INIT_PROGRESS);
    if (IsCaptureRunning()) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Exit : Capture still activated. -> Call NTGTEN_GRABBER_freeze()\n");
        g_bRequestCancel.Set(true);
        SleepThenProcessMessages(1);
        SleepThenProcessMessages(100);
        NTGTEN_GRABBER_freeze();
        SleepThenProcessMessages(1);
    }
    NTGTEN_RESULT result = kResultOk;
    KLIX_HANDLE device = g_hDevice.Get();
    if (device) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Exit : KLIX_RemoveAllOverlayObject()\n");
        RemoveAllOverlays(device);
        DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Exit : KLIX_CloseDevice()\n");
        result = static_cast<NTGTEN_RESULT>(KLIX_CloseDevice(device));
        if (result == 0) {
            g_hDevice.Set(nullptr);
            DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Exit : Device close success\n");
        } else {
            DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Exit : Device close fail\n");
        }
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Exit : Clean allocated memory\n");
    ReleaseCanvas();
    ForgetPlatenReports();
    g_nDeviceCount = 0;
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Exit : KLIX_UnloadLibrary()\n");
    KLIX_UnloadLibrary();
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_Exit() ---->>\n");
    return result;
  });
}

NTGTEN_RESULT WINAPI NTGTEN_MAIN_CheckDevice(BOOL /*flag*/) {
  return GuardedExport("NTGTEN_MAIN_CheckDevice()", [&]() -> NTGTEN_RESULT {
    if (g_nDeviceCount > 0 && g_bSkipDevCnt) {
        DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_CheckDevice() : Skip internal check : %d\n", g_nDeviceCount);
        return kResultOk;
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_CheckDevice() ----<<\n");
    int count = 0;
    const int status = KLIX_GetDeviceCount(&count);
    g_nDeviceCount = count;
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_CheckDevice : Device count : %d\n", count);
    NTGTEN_RESULT result = count > 0 ? kResultOk : kResultNoDevice;
    // No scanner can be used at all: the client is told why, not "none attached".
    const char* cause = count > 0 ? nullptr : LibraryCauseText(status);
    static TRepeatGate told;
    if (!cause) {
        told.Tell(0);
    } else {
        result = static_cast<NTGTEN_RESULT>(status);
        ErrorPrint(&told, status, "[KLIX_PD] NTGTEN_MAIN_CheckDevice : %s (%d)\n", cause, status);
    }
    DebugPrint(1, "[KLIX_PD] NTGTEN_MAIN_CheckDevice() ---->>\n");
    return result;
  });
}
