// The per-device KLIX_ exports: the device handle (the TIBScanIF address)
// in place of the library's handle, every other word passed on unchanged.
#include "KLIX_API.h"
#include "dry_mode.h"
#include "klix_forward.h"
#include "klix_guard.h"

using namespace DeviceEntry;

extern "C" {

// The pattern of most exports here: __func__ names the export in the trace, and the IBSU_ name is
// the typed slot from DeviceEntry, not a library function. A null device gives -8, an empty slot
// -3 and an exception -2; otherwise the library's own status is returned.
int WINAPI KLIX_IsDeviceOpened(KLIX_HANDLE device) { return ForwardToDevice(__func__, device, IBSU_IsDeviceOpened); }

// No buffer size is passed, so the caller must provide room for the longest value the library can
// write. The pointer is not checked here.
int WINAPI KLIX_GetProperty(KLIX_HANDLE device, int property, char* value) {
    return ForwardToDevice(__func__, device, IBSU_GetProperty, property, value);
}

// Property numbers from 200 up are the library's reserved ones: they go
// through RESERVED_SetProperty with the property access text.
int WINAPI KLIX_SetProperty(KLIX_HANDLE device, int property, const char* value) {
    if (property < IBSU_PROPERTY_RESERVED_FIRST) return ForwardToDevice(__func__, device, IBSU_SetProperty, property, value);
    const char* const name = __func__;
    return WithDevice(name, device, [&](TIBScanIF* object) {
        TraceEnter(name);
        if (!g_IBScanDeviceInfo) {
            DebugPrint(1, "[KLIX] KLIX_SetProperty() : g_IBScanDeviceInfo is NULL\n");
            return TraceExit(name, KLIX_ERR_NOT_BOUND);
        }
        return TraceExit(name, g_IBScanDeviceInfo->RESERVED_SetProperty(object->GetDevHandle(), property, value));
    });
}

int WINAPI KLIX_IsCaptureAvailable(KLIX_HANDLE device, int image_type, int resolution, BOOL* available) {
    return ForwardToDevice(__func__, device, IBSU_IsCaptureAvailable, image_type, resolution, available);
}

// Dry mode is read again and sent before the capture starts.
int WINAPI KLIX_BeginCaptureImage(KLIX_HANDLE device, int image_type, int resolution, uint32_t options) {
    const char* const name = __func__;
    return WithDevice(name, device, [&](TIBScanIF* object) {
        ReloadAndApplyDryMode(object);
        TraceEnter(name);
        return TraceExit(name, object->Call(IBSU_BeginCaptureImage, image_type, resolution, options));
    });
}

int WINAPI KLIX_CancelCaptureImage(KLIX_HANDLE device) {
    return ForwardToDevice(__func__, device, IBSU_CancelCaptureImage);
}

int WINAPI KLIX_IsCaptureActive(KLIX_HANDLE device, BOOL* active) {
    return ForwardToDevice(__func__, device, IBSU_IsCaptureActive, active);
}

int WINAPI KLIX_TakeResultImageManually(KLIX_HANDLE device) {
    const char* const name = __func__;
    return WithDevice(name, device, [&](TIBScanIF* object) {
        ReloadAndApplyDryMode(object);
        TraceEnter(name);
        return TraceExit(name, object->Call(IBSU_TakeResultImageManually));
    });
}

int WINAPI KLIX_GetContrast(KLIX_HANDLE device, int* value) {
    return ForwardToDevice(__func__, device, IBSU_GetContrast, value);
}

// The range is not checked here; an unsuitable value shows only in the status the library returns.
int WINAPI KLIX_SetContrast(KLIX_HANDLE device, int value) {
    return ForwardToDevice(__func__, device, IBSU_SetContrast, value);
}

int WINAPI KLIX_SetLEOperationMode(KLIX_HANDLE device, int mode) {
    return ForwardToDevice(__func__, device, IBSU_SetLEOperationMode, mode);
}

int WINAPI KLIX_GetLEOperationMode(KLIX_HANDLE device, int* mode) {
    return ForwardToDevice(__func__, device, IBSU_GetLEOperationMode, mode);
}

int WINAPI KLIX_IsTouchedFinger(KLIX_HANDLE device, int* touched) {
    return ForwardToDevice(__func__, device, IBSU_IsTouchedFinger, touched);
}

int WINAPI KLIX_GetOperableLEDs(KLIX_HANDLE device, int* led_type, int* led_count, uint32_t* operable) {
    return ForwardToDevice(__func__, device, IBSU_GetOperableLEDs, led_type, led_count, operable);
}

int WINAPI KLIX_GetLEDs(KLIX_HANDLE device, uint32_t* mask) {
    return ForwardToDevice(__func__, device, IBSU_GetLEDs, mask);
}

int WINAPI KLIX_SetLEDs(KLIX_HANDLE device, uint32_t mask) {
    return ForwardToDevice(__func__, device, IBSU_SetLEDs, mask);
}

// The seven pointers are untyped and passed on in the given order. The compiler cannot notice two
// of them swapped, so the caller must keep to the library's argument order.
int WINAPI KLIX_BGetImage(KLIX_HANDLE device, void* p1, void* p2, void* p3, void* p4, void* p5, void* p6, void* p7) {
    return ForwardToDevice(__func__, device, IBSU_BGetImage, p1, p2, p3, p4, p5, p6, p7);
}

// As with KLIX_BGetImage, the order of the ten pointers is the caller's responsibility.
int WINAPI KLIX_BGetImageEx(KLIX_HANDLE device, void* p1, void* p2, void* p3, void* p4, void* p5, void* p6, void* p7,
                            void* p8, void* p9, void* p10) {
    return ForwardToDevice(__func__, device, IBSU_BGetImageEx, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10);
}

int WINAPI KLIX_BGetClearPlatenAtCapture(KLIX_HANDLE device, int* state) {
    return ForwardToDevice(__func__, device, IBSU_BGetClearPlatenAtCapture, state);
}

int WINAPI KLIX_BGetRollingInfo(KLIX_HANDLE device, int* other, int* roll) {
    TPerFrameLines poll;  // asked many times a second while a rolled picture waits
    return ForwardToDevice(__func__, device, IBSU_BGetRollingInfo, other, roll);
}

// The edges are unsigned, so a caller's -1 arrives as 4294967295. Neither the edges nor the parent
// window are checked here.
int WINAPI KLIX_CreateClientWindow(KLIX_HANDLE device, HWND parent, uint32_t left, uint32_t top, uint32_t right,
                                   uint32_t bottom) {
    return ForwardToDevice(__func__, device, IBSU_CreateClientWindow, parent, left, top, right, bottom);
}

int WINAPI KLIX_DestroyClientWindow(KLIX_HANDLE device, BOOL clear) {
    return ForwardToDevice(__func__, device, IBSU_DestroyClientWindow, clear);
}

// As with KLIX_GetProperty, the library gets no buffer size and the caller must provide enough
// room.
int WINAPI KLIX_GetClientWindowProperty(KLIX_HANDLE device, int property, char* value) {
    return ForwardToDevice(__func__, device, IBSU_GetClientWindowProperty, property, value);
}

int WINAPI KLIX_SetClientDisplayProperty(KLIX_HANDLE device, int property, const char* value) {
    return ForwardToDevice(__func__, device, IBSU_SetClientDisplayProperty, property, value);
}

int WINAPI KLIX_SetClientWindowOverlayText(KLIX_HANDLE device, const char* font, int font_size, BOOL bold,
                                           const char* text, int x, int y, uint32_t color) {
    return ForwardToDevice(__func__, device, IBSU_SetClientWindowOverlayText, font, font_size, bold, text, x, y,
                           color);
}

// The size of the pixel buffer is not passed, so it must agree with the other arguments: an
// unpadded image of 500 by 500 at 8 bits per pixel takes 250000 bytes.
int WINAPI KLIX_GetNFIQScore(KLIX_HANDLE device, const uint8_t* pixels, uint32_t width, uint32_t height,
                             uint8_t bits_per_pixel, int* score) {
    return ForwardToDevice(__func__, device, IBSU_GetNFIQScore, pixels, width, height, bits_per_pixel, score);
}

// The overlay is the number that one of the KLIX_AddOverlay functions stored through its int
// pointer, and it must be used with the same device.
int WINAPI KLIX_ShowOverlayObject(KLIX_HANDLE device, int overlay, BOOL show) {
    return ForwardToDevice(__func__, device, IBSU_ShowOverlayObject, overlay, show);
}

int WINAPI KLIX_ShowAllOverlayObject(KLIX_HANDLE device, BOOL show) {
    return ForwardToDevice(__func__, device, IBSU_ShowAllOverlayObject, show);
}

int WINAPI KLIX_RemoveOverlayObject(KLIX_HANDLE device, int overlay) {
    return ForwardToDevice(__func__, device, IBSU_RemoveOverlayObject, overlay);
}

int WINAPI KLIX_RemoveAllOverlayObject(KLIX_HANDLE device) {
    return ForwardToDevice(__func__, device, IBSU_RemoveAllOverlayObject);
}

// Here overlay is a pointer that receives the new object's number; the modify, show and remove
// functions take that number by value. The client must keep it to reach this one object later.
int WINAPI KLIX_AddOverlayText(KLIX_HANDLE device, int* overlay, const char* font, int font_size, BOOL bold,
                               const char* text, int x, int y, uint32_t color) {
    return ForwardToDevice(__func__, device, IBSU_AddOverlayText, overlay, font, font_size, bold, text, x, y, color);
}

// Every attribute is an argument, so a caller who wants to change only the text must supply the
// font, position and colour again.
int WINAPI KLIX_ModifyOverlayText(KLIX_HANDLE device, int overlay, const char* font, int font_size, BOOL bold,
                                  const char* text, int x, int y, uint32_t color) {
    return ForwardToDevice(__func__, device, IBSU_ModifyOverlayText, overlay, font, font_size, bold, text, x, y,
                           color);
}

int WINAPI KLIX_AddOverlayLine(KLIX_HANDLE device, int* overlay, int x1, int y1, int x2, int y2, int width,
                               uint32_t color) {
    return ForwardToDevice(__func__, device, IBSU_AddOverlayLine, overlay, x1, y1, x2, y2, width, color);
}

int WINAPI KLIX_ModifyOverlayLine(KLIX_HANDLE device, int overlay, int x1, int y1, int x2, int y2, int width,
                                  uint32_t color) {
    return ForwardToDevice(__func__, device, IBSU_ModifyOverlayLine, overlay, x1, y1, x2, y2, width, color);
}

// The four corners go on in the order given; nothing here sorts them or tests whether they form a
// sensible outline.
int WINAPI KLIX_AddOverlayQuadrangle(KLIX_HANDLE device, int* overlay, int x1, int y1, int x2, int y2, int x3, int y3,
                                     int x4, int y4, int width, uint32_t color) {
    return ForwardToDevice(__func__, device, IBSU_AddOverlayQuadrangle, overlay, x1, y1, x2, y2, x3, y3, x4, y4, width,
                           color);
}

int WINAPI KLIX_ModifyOverlayQuadrangle(KLIX_HANDLE device, int overlay, int x1, int y1, int x2, int y2, int x3,
                                        int y3, int x4, int y4, int width, uint32_t color) {
    return ForwardToDevice(__func__, device, IBSU_ModifyOverlayQuadrangle, overlay, x1, y1, x2, y2, x3, y3, x4, y4,
                           width, color);
}

// The two reserved words are also passed on as given and are not forced to zero, so the caller
// must set them to what the library expects.
int WINAPI KLIX_AddOverlayShape(KLIX_HANDLE device, int* overlay, int shape, int x1, int y1, int x2, int y2, int width,
                                uint32_t color, int reserved_x, int reserved_y) {
    return ForwardToDevice(__func__, device, IBSU_AddOverlayShape, overlay, shape, x1, y1, x2, y2, width, color,
                           reserved_x, reserved_y);
}

int WINAPI KLIX_ModifyOverlayShape(KLIX_HANDLE device, int overlay, int shape, int x1, int y1, int x2, int y2,
                                   int width, uint32_t color, int reserved_x, int reserved_y) {
    return ForwardToDevice(__func__, device, IBSU_ModifyOverlayShape, overlay, shape, x1, y1, x2, y2, width, color,
                           reserved_x, reserved_y);
}

int WINAPI KLIX_RedrawClientWindow(KLIX_HANDLE device) {
    return ForwardToDevice(__func__, device, IBSU_RedrawClientWindow);
}

int WINAPI KLIX_GetOperableBeeper(KLIX_HANDLE device, int* beeper_type) {
    return ForwardToDevice(__func__, device, IBSU_GetOperableBeeper, beeper_type);
}

// Pattern, tone, duration and both reserved words go to the library without a range check.
int WINAPI KLIX_SetBeeper(KLIX_HANDLE device, int pattern, uint32_t tone, uint32_t duration, uint32_t reserved1,
                          uint32_t reserved2) {
    return ForwardToDevice(__func__, device, IBSU_SetBeeper, pattern, tone, duration, reserved1, reserved2);
}

}  // extern "C"
