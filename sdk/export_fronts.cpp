// The export table points every KLIX_ export (and the module pair) at a
// front that records the client's call when the recording is on ("X"
// lines: what the client asked and what KLIXu answered) and is the call
// itself otherwise. Calls KLIXu makes to its own exports from inside do not
// pass a front, so only the client's calls are recorded.
#include <type_traits>

#include "KLIX_API.h"
#include "recorded_call.h"

namespace recorder {

// A recorded call of one export.
template <typename Fn>
struct TExport {
    const char* name;
    Fn fn;
    template <typename... Words>
    auto operator()(Words... words) const {
        return RecordedCall('X', name, fn, words...);
    }
};

}  // namespace recorder

#define KLIX_RECORDED_EXPORT(conv, ret, name, params, args)                                                  \
    extern "C" ret conv Recorded_##name params {                                                             \
        if (!recorder::On()) return name args;                                                               \
        return recorder::TExport<decltype(&name)>{#name, &name} args;                                        \
    }                                                                                                        \
    static_assert(std::is_same<decltype(&Recorded_##name), decltype(&name)>::value,                          \
                  #name "'s front has its declaration");                                                     \
    static_assert(RecordingKindsFit<decltype(&name)>(#name), #name " has a recording kind for each parameter")

KLIX_RECORDED_EXPORT(__cdecl, BOOL, LoadLibraryModule, (void), ());
KLIX_RECORDED_EXPORT(__cdecl, void, UnloadLibraryModule, (void), ());
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GetSDKVersion, (void* version_256), (version_256));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GetDevVersion, (void* version_256), (version_256));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GetDeviceCount, (int* count), (count));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GetDeviceDescription, (int index, void* description_648), (index, description_648));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GetDeviceSerial, (int index, char* serial_142), (index, serial_142));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_RegisterCallbacks, (KLIX_HANDLE device, int event, void* fn, void* context), (device, event, fn, context));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_ReleaseCallbacks, (KLIX_HANDLE device, int event), (device, event));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_OpenDevice, (int index, KLIX_HANDLE* device), (index, device));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_OpenDeviceSerial, (const char* serial, KLIX_HANDLE* device), (serial, device));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_BGetInitProgress, (int index, BOOL* complete, KLIX_HANDLE* device, int* progress), (index, complete, device, progress));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_CloseDevice, (KLIX_HANDLE device), (device));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_CloseAllDevice, (void), ());
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_UnloadLibrary, (void), ());
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_IsDeviceOpened, (KLIX_HANDLE device), (device));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GetProperty, (KLIX_HANDLE device, int property, char* value), (device, property, value));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_SetProperty, (KLIX_HANDLE device, int property, const char* value), (device, property, value));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_IsCaptureAvailable, (KLIX_HANDLE device, int image_type, int resolution, BOOL* available), (device, image_type, resolution, available));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_BeginCaptureImage, (KLIX_HANDLE device, int image_type, int resolution, uint32_t options), (device, image_type, resolution, options));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_CancelCaptureImage, (KLIX_HANDLE device), (device));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_IsCaptureActive, (KLIX_HANDLE device, BOOL* active), (device, active));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_TakeResultImageManually, (KLIX_HANDLE device), (device));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GetContrast, (KLIX_HANDLE device, int* value), (device, value));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_SetContrast, (KLIX_HANDLE device, int value), (device, value));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_SetLEOperationMode, (KLIX_HANDLE device, int mode), (device, mode));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GetLEOperationMode, (KLIX_HANDLE device, int* mode), (device, mode));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_IsTouchedFinger, (KLIX_HANDLE device, int* touched), (device, touched));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GetOperableLEDs, (KLIX_HANDLE device, int* led_type, int* led_count, uint32_t* operable), (device, led_type, led_count, operable));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GetLEDs, (KLIX_HANDLE device, uint32_t* mask), (device, mask));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_SetLEDs, (KLIX_HANDLE device, uint32_t mask), (device, mask));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_BGetImage, (KLIX_HANDLE device, void* p1, void* p2, void* p3, void* p4, void* p5, void* p6, void* p7), (device, p1, p2, p3, p4, p5, p6, p7));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_BGetImageEx, (KLIX_HANDLE device, void* p1, void* p2, void* p3, void* p4, void* p5, void* p6, void* p7, void* p8, void* p9, void* p10), (device, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_BGetClearPlatenAtCapture, (KLIX_HANDLE device, int* state), (device, state));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_BGetRollingInfo, (KLIX_HANDLE device, int* other, int* roll), (device, other, roll));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_CreateClientWindow, (KLIX_HANDLE device, HWND parent, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom), (device, parent, left, top, right, bottom));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_DestroyClientWindow, (KLIX_HANDLE device, BOOL clear), (device, clear));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GetClientWindowProperty, (KLIX_HANDLE device, int property, char* value), (device, property, value));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_SetClientDisplayProperty, (KLIX_HANDLE device, int property, const char* value), (device, property, value));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_SetClientWindowOverlayText, (KLIX_HANDLE device, const char* font, int font_size, BOOL bold, const char* text, int x, int y, uint32_t color), (device, font, font_size, bold, text, x, y, color));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GetNFIQScore, (KLIX_HANDLE device, const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t bits_per_pixel, int* score), (device, pixels, width, height, bits_per_pixel, score));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_ShowOverlayObject, (KLIX_HANDLE device, int overlay, BOOL show), (device, overlay, show));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_ShowAllOverlayObject, (KLIX_HANDLE device, BOOL show), (device, show));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_RemoveOverlayObject, (KLIX_HANDLE device, int overlay), (device, overlay));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_RemoveAllOverlayObject, (KLIX_HANDLE device), (device));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_AddOverlayText, (KLIX_HANDLE device, int* overlay, const char* font, int font_size, BOOL bold, const char* text, int x, int y, uint32_t color), (device, overlay, font, font_size, bold, text, x, y, color));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_ModifyOverlayText, (KLIX_HANDLE device, int overlay, const char* font, int font_size, BOOL bold, const char* text, int x, int y, uint32_t color), (device, overlay, font, font_size, bold, text, x, y, color));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_AddOverlayLine, (KLIX_HANDLE device, int* overlay, int x1, int y1, int x2, int y2, int width, uint32_t color), (device, overlay, x1, y1, x2, y2, width, color));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_ModifyOverlayLine, (KLIX_HANDLE device, int overlay, int x1, int y1, int x2, int y2, int width, uint32_t color), (device, overlay, x1, y1, x2, y2, width, color));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_AddOverlayQuadrangle, (KLIX_HANDLE device, int* overlay, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int width, uint32_t color), (device, overlay, x1, y1, x2, y2, x3, y3, x4, y4, width, color));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_ModifyOverlayQuadrangle, (KLIX_HANDLE device, int overlay, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int width, uint32_t color), (device, overlay, x1, y1, x2, y2, x3, y3, x4, y4, width, color));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_AddOverlayShape, (KLIX_HANDLE device, int* overlay, int shape, int x1, int y1, int x2, int y2, int width, uint32_t color, int reserved_x, int reserved_y), (device, overlay, shape, x1, y1, x2, y2, width, color, reserved_x, reserved_y));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_ModifyOverlayShape, (KLIX_HANDLE device, int overlay, int shape, int x1, int y1, int x2, int y2, int width, uint32_t color, int reserved_x, int reserved_y), (device, overlay, shape, x1, y1, x2, y2, width, color, reserved_x, reserved_y));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_RedrawClientWindow, (KLIX_HANDLE device), (device));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GetOperableBeeper, (KLIX_HANDLE device, int* beeper_type), (device, beeper_type));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_SetBeeper, (KLIX_HANDLE device, int pattern, uint32_t tone, uint32_t duration, uint32_t reserved1, uint32_t reserved2), (device, pattern, tone, duration, reserved1, reserved2));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GenerateZoomOutImage, (IBSU_ScanImage in, uint8_t* out, int out_width, int out_height, uint8_t background), (in, out, out_width, out_height, background));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_GenerateZoomOutImageEx, (const uint8_t* in, int width, int height, uint8_t* out, int out_width, int out_height, uint8_t background), (in, width, height, out, out_width, out_height, background));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_SaveBitmapImage, (const char* path, const uint8_t* pixels, uint32_t width, uint32_t height, int pitch, double res_x, double res_y), (path, pixels, width, height, pitch, res_x, res_y));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_SaveBitmapMem, (const uint8_t* pixels, uint32_t width, uint32_t height, int pitch, double res_x, double res_y, uint8_t* out_bmp, int format, uint32_t out_width, uint32_t out_height, uint8_t background), (pixels, width, height, pitch, res_x, res_y, out_bmp, format, out_width, out_height, background));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_WSQEncodeMem, (const uint8_t* pixels, int width, int height, int pitch, int bits_per_pixel, int pixels_per_inch, double bit_rate, const char* comment, uint8_t** out, int* out_size), (pixels, width, height, pitch, bits_per_pixel, pixels_per_inch, bit_rate, comment, out, out_size));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_WSQEncodeToFile, (const char* path, const uint8_t* pixels, int width, int height, int pitch, int bits_per_pixel, int pixels_per_inch, double bit_rate, const char* comment), (path, pixels, width, height, pitch, bits_per_pixel, pixels_per_inch, bit_rate, comment));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_WSQDecodeMem, (const uint8_t* data, int size, uint8_t** pixels, int* width, int* height, int* pitch, int* bits_per_pixel, int* pixels_per_inch), (data, size, pixels, width, height, pitch, bits_per_pixel, pixels_per_inch));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_WSQDecodeFromFile, (const char* path, uint8_t** pixels, int* width, int* height, int* pitch, int* bits_per_pixel, int* pixels_per_inch), (path, pixels, width, height, pitch, bits_per_pixel, pixels_per_inch));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_FreeMemory, (void* block), (block));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_SavePngImage, (const char* path, const uint8_t* pixels, uint32_t width, uint32_t height, int pitch, double res_x, double res_y), (path, pixels, width, height, pitch, res_x, res_y));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_SaveJP2Image, (const char* path, const uint8_t* pixels, uint32_t width, uint32_t height, int pitch, double res_x, double res_y, int quality), (path, pixels, width, height, pitch, res_x, res_y, quality));
KLIX_RECORDED_EXPORT(WINAPI, int, KLIX_CombineImage, (IBSU_ScanImage first, IBSU_ScanImage second, int which_hand, IBSU_ScanImage* out), (first, second, which_hand, out));
