// Loads a private copy of the simulated scanner library (its own folder, its
// own IBScanUltimate.ini) and binds every entry point and test control by
// name, as a client of the library would.
#pragma once
#include <windows.h>

#include <string>

#include "ibsim_control.h"
#include "ibsu_vendor.h"
#include "message_pump.h"
#include "scenario.h"

// The three entry points the capture layer never calls (simulator/ibsu_extra.h).
typedef int(WINAPI* PFN_IBSU_EnableTraceLog)(BOOL on);
typedef int(WINAPI* PFN_IBSU_AsyncOpenDevice)(int index);
typedef int(WINAPI* PFN_IBSU_GetIBSM_ResultImageInfo)(int handle, int* image_type, int* finger_count);
typedef PFN_IBSU_HandleOnly PFN_IBSU_CloseDevice;
typedef PFN_IBSU_HandleOnly PFN_IBSU_IsDeviceOpened;
typedef PFN_IBSU_HandleOnly PFN_IBSU_CancelCaptureImage;
typedef PFN_IBSU_HandleOnly PFN_IBSU_TakeResultImageManually;
typedef PFN_IBSU_HandleOnly PFN_IBSU_RemoveAllOverlayObject;
typedef PFN_IBSU_HandleOnly PFN_IBSU_RedrawClientWindow;

#define SIM_IBSU_NAMES(X)                                                                                      \
    X(IBSU_GetDeviceCount) X(IBSU_CloseAllDevice) X(RESERVED_GetDeviceInfo) X(IBSU_GenerateZoomOutImage)        \
    X(IBSU_GenerateZoomOutImageEx) X(IBSU_SaveBitmapImage) X(IBSU_SaveBitmapMem) X(IBSU_WSQEncodeMem)           \
    X(IBSU_WSQEncodeToFile) X(IBSU_WSQDecodeMem) X(IBSU_WSQDecodeFromFile) X(IBSU_FreeMemory)                   \
    X(IBSU_SavePngImage) X(IBSU_SaveJP2Image) X(IBSU_UnloadLibrary) X(IBSU_CombineImage)                        \
    X(IBSU_RegisterCallbacks) X(IBSU_BGetInitProgress) X(IBSU_ReleaseCallbacks) X(IBSU_GetSDKVersion)          \
    X(RESERVED_SetProperty) X(IBSU_GetDeviceDescription) X(IBSU_EnableTraceLog) X(IBSU_OpenDevice)              \
    X(IBSU_AsyncOpenDevice) X(IBSU_OpenDeviceEx) X(IBSU_CloseDevice) X(IBSU_IsDeviceOpened)                     \
    X(IBSU_GetProperty) X(IBSU_SetProperty) X(IBSU_IsCaptureAvailable) X(IBSU_BeginCaptureImage)               \
    X(IBSU_CancelCaptureImage) X(IBSU_IsCaptureActive) X(IBSU_TakeResultImageManually) X(IBSU_GetContrast)      \
    X(IBSU_SetContrast) X(IBSU_SetLEOperationMode) X(IBSU_GetLEOperationMode) X(IBSU_IsTouchedFinger)          \
    X(IBSU_GetOperableLEDs) X(IBSU_GetLEDs) X(IBSU_SetLEDs) X(IBSU_BGetImage) X(IBSU_BGetImageEx)              \
    X(IBSU_BGetClearPlatenAtCapture) X(IBSU_BGetRollingInfo) X(IBSU_GetIBSM_ResultImageInfo)                   \
    X(IBSU_CreateClientWindow) X(IBSU_DestroyClientWindow) X(IBSU_GetClientWindowProperty)                     \
    X(IBSU_SetClientDisplayProperty) X(IBSU_SetClientWindowOverlayText) X(IBSU_GetNFIQScore)                   \
    X(IBSU_ShowOverlayObject) X(IBSU_ShowAllOverlayObject) X(IBSU_RemoveOverlayObject)                         \
    X(IBSU_RemoveAllOverlayObject) X(IBSU_AddOverlayText) X(IBSU_ModifyOverlayText) X(IBSU_AddOverlayLine)     \
    X(IBSU_ModifyOverlayLine) X(IBSU_AddOverlayQuadrangle) X(IBSU_ModifyOverlayQuadrangle)                     \
    X(IBSU_AddOverlayShape) X(IBSU_ModifyOverlayShape) X(IBSU_RedrawClientWindow) X(IBSU_GetOperableBeeper)    \
    X(IBSU_SetBeeper)

#define SIM_IBSIM_NAMES(X)                                                                                     \
    X(Reset) X(SetMode) X(SetDeviceCount) X(SetDevice) X(Plug) X(FireFingerCount) X(FireFingerQuality)         \
    X(FirePreview) X(FireInitProgress) X(FireEvent) X(SetRoll) X(SetResultShape) X(SetResultDelivery)          \
    X(DeliverResult) X(SetFault) X(ClearFaults) X(WaitIdle) X(GetJournal) X(ClearJournal) X(GetLEDs)           \
    X(GetCallbackCount) X(IsCaptureRunning) X(GetClientWindow) X(SetFlatContent) X(SetSeed) X(GetOverlayCount) \
    X(AtNextCall) X(WaitHeldCall) X(ReleaseHeldCall) X(HoldEvents) X(GetFingerPhase)

// Owns the folder and the loaded module for its whole life. The function pointers lead into that
// module, so neither they nor a copy of them may be used after the object is gone. Callbacks and
// their contexts registered through it belong to the test, not to this class.
class SimLib {
public:
    // `ini`: lines of section [Simulator] (the harness adds Mode=scripted and
    // JournalFile=journal.txt unless they are given).
    explicit SimLib(const std::string& ini = "");
    ~SimLib();  // IBSU_UnloadLibrary, then FreeLibrary
    // A copy would hold the same module handle and free it a second time.
    SimLib(const SimLib&) = delete;
    SimLib& operator=(const SimLib&) = delete;

    // False when the DLL did not load and also when it loaded but an export was missing; in the
    // second case some pointers are still null.
    bool Loaded() const { return module_ != nullptr && bound_; }
    std::string Journal() const;        // IBSIM_GetJournal
    // Read through the folder and not through the DLL, so a test can compare it with the text held
    // in memory.
    std::string JournalFile() const;    // the file beside the DLL
    // Tests also use this folder for the files they write.
    const klixtest::ScenarioDir& Dir() const { return dir_; }
    // Opens device `index`; the handle, or -1 with a test failure.
    int Open(int index = 0);

// Members carry the names of the exports, so a test's call reads as a client's would. They stay
// null until the constructor binds them.
#define SIM_MEMBER_IBSU(name) PFN_##name name = nullptr;
    SIM_IBSU_NAMES(SIM_MEMBER_IBSU)
#undef SIM_MEMBER_IBSU
#define SIM_MEMBER_IBSIM(name) decltype(&::IBSIM_##name) name = nullptr;
    SIM_IBSIM_NAMES(SIM_MEMBER_IBSIM)
#undef SIM_MEMBER_IBSIM

private:
    // Declared before the module, so the folder exists when the DLL is loaded from it. It is
    // destroyed after the destructor's body has freed the DLL.
    klixtest::ScenarioDir dir_;
    // Null means that nothing was loaded, and the destructor then has nothing to undo.
    HMODULE module_ = nullptr;
    bool bound_ = false;
};

