// Declarations of the exported entry points, made from the pointer types the
// capture layer binds them with (include/ibsu_vendor.h, ibsu_extra.h). Every
// api_*.cpp sees them, so a definition with other parameters fails to compile
// on both widths.
#pragma once
#include "ibsu_extra.h"
#include "ibsu_vendor.h"

#include <type_traits>

namespace {

// Function types of the pointer typedefs.
template <class P> using Fn = std::remove_pointer_t<P>;

}  // namespace

extern "C" {
// The alias gives a function type, so each line here declares a function whose parameters live
// only in the pointer typedef. C++ does not allow a definition through such an alias, so each
// definition must spell out its parameters. With C linkage a name cannot be overloaded: a
// differing list conflicts with this declaration instead of quietly becoming a second function.
Fn<PFN_IBSU_GetDeviceCount> IBSU_GetDeviceCount;
Fn<PFN_IBSU_CloseAllDevice> IBSU_CloseAllDevice;
Fn<PFN_RESERVED_GetDeviceInfo> RESERVED_GetDeviceInfo;
Fn<PFN_IBSU_GenerateZoomOutImage> IBSU_GenerateZoomOutImage;
Fn<PFN_IBSU_GenerateZoomOutImageEx> IBSU_GenerateZoomOutImageEx;
Fn<PFN_IBSU_SaveBitmapImage> IBSU_SaveBitmapImage;
Fn<PFN_IBSU_SaveBitmapMem> IBSU_SaveBitmapMem;
Fn<PFN_IBSU_WSQEncodeMem> IBSU_WSQEncodeMem;
Fn<PFN_IBSU_WSQEncodeToFile> IBSU_WSQEncodeToFile;
Fn<PFN_IBSU_WSQDecodeMem> IBSU_WSQDecodeMem;
Fn<PFN_IBSU_WSQDecodeFromFile> IBSU_WSQDecodeFromFile;
Fn<PFN_IBSU_FreeMemory> IBSU_FreeMemory;
Fn<PFN_IBSU_SavePngImage> IBSU_SavePngImage;
Fn<PFN_IBSU_SaveJP2Image> IBSU_SaveJP2Image;
Fn<PFN_IBSU_UnloadLibrary> IBSU_UnloadLibrary;
Fn<PFN_IBSU_CombineImage> IBSU_CombineImage;
Fn<PFN_IBSU_RegisterCallbacks> IBSU_RegisterCallbacks;
// Counterpart of IBSU_AsyncOpenDevice, whose own type has no place for a handle; the caller learns
// the handle here once the open has finished.
Fn<PFN_IBSU_BGetInitProgress> IBSU_BGetInitProgress;
Fn<PFN_IBSU_ReleaseCallbacks> IBSU_ReleaseCallbacks;
Fn<PFN_IBSU_GetSDKVersion> IBSU_GetSDKVersion;
Fn<PFN_RESERVED_SetProperty> RESERVED_SetProperty;
Fn<PFN_IBSU_GetDeviceDescription> IBSU_GetDeviceDescription;
// This type comes from ibsu_extra.h, where the library picks the argument list itself. An edit
// there changes this declaration and whatever else uses the typedef together, so the definition
// must follow in the same change.
Fn<PFN_IBSU_EnableTraceLog> IBSU_EnableTraceLog;
Fn<PFN_IBSU_OpenDevice> IBSU_OpenDevice;
Fn<PFN_IBSU_AsyncOpenDevice> IBSU_AsyncOpenDevice;
Fn<PFN_IBSU_OpenDeviceEx> IBSU_OpenDeviceEx;
// PFN_IBSU_HandleOnly is shared by six entry points: close, is-opened, cancel capture, manual
// result, remove all overlays and redraw. Giving one of them another parameter means giving it a
// typedef of its own, or the other five change with it.
Fn<PFN_IBSU_HandleOnly> IBSU_CloseDevice;
Fn<PFN_IBSU_HandleOnly> IBSU_IsDeviceOpened;
Fn<PFN_IBSU_GetProperty> IBSU_GetProperty;
Fn<PFN_IBSU_SetProperty> IBSU_SetProperty;
Fn<PFN_IBSU_IsCaptureAvailable> IBSU_IsCaptureAvailable;
Fn<PFN_IBSU_BeginCaptureImage> IBSU_BeginCaptureImage;
Fn<PFN_IBSU_HandleOnly> IBSU_CancelCaptureImage;
Fn<PFN_IBSU_IsCaptureActive> IBSU_IsCaptureActive;
Fn<PFN_IBSU_HandleOnly> IBSU_TakeResultImageManually;
Fn<PFN_IBSU_GetContrast> IBSU_GetContrast;
Fn<PFN_IBSU_SetContrast> IBSU_SetContrast;
Fn<PFN_IBSU_SetLEOperationMode> IBSU_SetLEOperationMode;
Fn<PFN_IBSU_GetLEOperationMode> IBSU_GetLEOperationMode;
Fn<PFN_IBSU_IsTouchedFinger> IBSU_IsTouchedFinger;
Fn<PFN_IBSU_GetOperableLEDs> IBSU_GetOperableLEDs;
Fn<PFN_IBSU_GetLEDs> IBSU_GetLEDs;
Fn<PFN_IBSU_SetLEDs> IBSU_SetLEDs;
Fn<PFN_IBSU_BGetImage> IBSU_BGetImage;
Fn<PFN_IBSU_BGetImageEx> IBSU_BGetImageEx;
Fn<PFN_IBSU_BGetClearPlatenAtCapture> IBSU_BGetClearPlatenAtCapture;
Fn<PFN_IBSU_BGetRollingInfo> IBSU_BGetRollingInfo;
// Both results come back through int pointers after the handle, and the return value carries only
// the status. The call reads what an earlier result left behind, so its answer depends on a result
// having been delivered on that handle.
Fn<PFN_IBSU_GetIBSM_ResultImageInfo> IBSU_GetIBSM_ResultImageInfo;
Fn<PFN_IBSU_CreateClientWindow> IBSU_CreateClientWindow;
Fn<PFN_IBSU_DestroyClientWindow> IBSU_DestroyClientWindow;
Fn<PFN_IBSU_GetClientWindowProperty> IBSU_GetClientWindowProperty;
Fn<PFN_IBSU_SetClientDisplayProperty> IBSU_SetClientDisplayProperty;
Fn<PFN_IBSU_SetClientWindowOverlayText> IBSU_SetClientWindowOverlayText;
Fn<PFN_IBSU_GetNFIQScore> IBSU_GetNFIQScore;
Fn<PFN_IBSU_ShowOverlayObject> IBSU_ShowOverlayObject;
Fn<PFN_IBSU_ShowAllOverlayObject> IBSU_ShowAllOverlayObject;
Fn<PFN_IBSU_RemoveOverlayObject> IBSU_RemoveOverlayObject;
Fn<PFN_IBSU_HandleOnly> IBSU_RemoveAllOverlayObject;
Fn<PFN_IBSU_AddOverlayText> IBSU_AddOverlayText;
Fn<PFN_IBSU_ModifyOverlayText> IBSU_ModifyOverlayText;
Fn<PFN_IBSU_AddOverlayLine> IBSU_AddOverlayLine;
Fn<PFN_IBSU_ModifyOverlayLine> IBSU_ModifyOverlayLine;
Fn<PFN_IBSU_AddOverlayQuadrangle> IBSU_AddOverlayQuadrangle;
Fn<PFN_IBSU_ModifyOverlayQuadrangle> IBSU_ModifyOverlayQuadrangle;
Fn<PFN_IBSU_AddOverlayShape> IBSU_AddOverlayShape;
Fn<PFN_IBSU_ModifyOverlayShape> IBSU_ModifyOverlayShape;
Fn<PFN_IBSU_HandleOnly> IBSU_RedrawClientWindow;
Fn<PFN_IBSU_GetOperableBeeper> IBSU_GetOperableBeeper;
Fn<PFN_IBSU_SetBeeper> IBSU_SetBeeper;
}
