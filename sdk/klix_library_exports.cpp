// The library-wide KLIX_ exports: the device list, the library-wide events
// and the image and file functions. Each loads the scanner library on
// demand (-10 when it is not available).
#include "KLIX_API.h"
#include "klix_forward.h"

using namespace LibraryEntry;

namespace {

// Registration and release both route through this one test, so an event added here moves to the
// registry for both calls together. Splitting the test would let a callback be registered in one
// place and released in the other.
bool IsLibraryEvent(int event) {
    return event == ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT || event == ENUM_KLIX_ESSENTIAL_EVENT_INIT_PROGRESS;
}

// Load on demand and check the output KLIXu itself writes; 0 when the call
// may go on.
int LibraryCheck(const char* function, const void* output) {
    // The load comes before the pointer check, so a null output while the library file is missing
    // reports -10, not the pointer error. A zero status also means g_IBScanDeviceInfo is not null,
    // which the callers rely on when they dereference it straight afterwards.
    if (int status = EnsureLibraryLoaded()) {
        DebugPrint(1, "[KLIX] %s() : Library module loading failed !!! \n", function);
        return status;
    }
    if (!output) {
        DebugPrint(1, "[KLIX] %s() : IBSU_ERR_INVALID_ACCESS_POINTER \n", function);
        return KLIX_ERR_INVALID_ACCESS_POINTER;
    }
    return 0;
}

// Events 0 and 8 belong to the library (the handle is ignored; the library
// is loaded on demand); every other event to the device named by the handle.
template <typename OnLibrary, typename OnDevice>
int RouteEvent(const char* function, KLIX_HANDLE device, int event, OnLibrary onLibrary, OnDevice onDevice) {
    return KlixGuard(function, [&] {
        TraceEnter(function);
        if (IsLibraryEvent(event)) {
            if (int status = EnsureLibraryLoaded()) {
                DebugPrint(1, "[KLIX] %s() : Library module loading failed !!! \n", function);
                return TraceExit(function, status);
            }
            return TraceExit(function, onLibrary(g_IBScanDeviceInfo));
        }
        if (!device) {
            DebugPrint(1, "[KLIX] %s() : Invalid handle\n", function);
            return TraceExit(function, KLIX_ERR_INVALID_ACCESS_POINTER);
        }
        TDeviceUse use(device, FrameKind::DeviceCall);
        if (!use) return TraceExit(function, NotOpen(function, device));
        return TraceExit(function, onDevice(use.Get()));
    });
}

}  // namespace

extern "C" {

// Reports the scanner library's version, although the name speaks of a device. KLIXu's own version
// comes from KLIX_GetSDKVersion, which reads its file's version resource instead.
int WINAPI KLIX_GetDevVersion(void* version_256) { return ForwardToLibrary(__func__, IBSU_GetSDKVersion, version_256); }

// The device list queries ask the registry object rather than a library entry, so LibraryCheck has
// to succeed before g_IBScanDeviceInfo is touched.
int WINAPI KLIX_GetDeviceCount(int* count) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        TraceEnter(name);
        // Early returns also pass through TraceExit, so that the entry line written above gets its
        // matching exit line and status.
        if (int status = LibraryCheck(name, count)) return TraceExit(name, status);
        return TraceExit(name, g_IBScanDeviceInfo->GetDeviceCount(count));
    });
}

// Only the output pointer is checked here; the index goes to the registry as given. The caller
// must supply a buffer large enough for the whole description, as no size is passed along.
int WINAPI KLIX_GetDeviceDescription(int index, void* description_648) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        TraceEnter(name);
        if (int status = LibraryCheck(name, description_648)) return TraceExit(name, status);
        return TraceExit(name, g_IBScanDeviceInfo->GetDeviceDescription(index, description_648));
    });
}

int WINAPI KLIX_GetDeviceSerial(int index, char* serial_142) {
    const char* const name = __func__;
    return KlixGuard(name, [&] {
        TraceEnter(name);
        if (int status = LibraryCheck(name, serial_142)) return TraceExit(name, status);
        return TraceExit(name, g_IBScanDeviceInfo->GetDeviceSerial(index, serial_142));
    });
}

// A null handle is valid for events 0 and 8 only. The function and its context are handed on
// unchanged, without a check here.
int WINAPI KLIX_RegisterCallbacks(KLIX_HANDLE device, int event, void* fn, void* context) {
    // Capturing by reference is sound because RouteEvent runs at most one of the two lambdas, and
    // does so before this function returns.
    return RouteEvent(
        __func__, device, event,
        [&](TIBScanDeviceInfo* registry) { return registry->RegisterCallbacks(event, fn, context); },
        [&](TIBScanIF* object) { return object->IBSU_RegisterCallbacks(event, fn, context); });
}

// No function pointer is taken: the event, plus the handle for a device event, selects what is
// released. Both must therefore match those used at registration.
int WINAPI KLIX_ReleaseCallbacks(KLIX_HANDLE device, int event) {
    return RouteEvent(
        __func__, device, event, [&](TIBScanDeviceInfo* registry) { return registry->ReleaseCallbacks(event); },
        [&](TIBScanIF* object) { return object->IBSU_ReleaseCallbacks(event); });
}

int WINAPI KLIX_GenerateZoomOutImage(IBSU_ScanImage in, uint8_t* out, int out_width, int out_height,
                                     uint8_t background) {
    return ForwardToLibrary(__func__, IBSU_GenerateZoomOutImage, in, out, out_width, out_height, background);
}

int WINAPI KLIX_GenerateZoomOutImageEx(const uint8_t* in, int width, int height, uint8_t* out, int out_width,
                                       int out_height, uint8_t background) {
    return ForwardToLibrary(__func__, IBSU_GenerateZoomOutImageEx, in, width, height, out, out_width, out_height,
                            background);
}

int WINAPI KLIX_SaveBitmapImage(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height, int pitch,
                                double res_x, double res_y) {
    return ForwardToLibrary(__func__, IBSU_SaveBitmapImage, path, pixels, width, height, pitch, res_x, res_y);
}

// The bitmap goes through a plain pointer, so the caller provides the memory for out_bmp. The WSQ
// functions below differ: they take a pointer to a pointer and hand back a block of the library's
// own.
int WINAPI KLIX_SaveBitmapMem(const uint8_t* pixels, uint32_t width, uint32_t height, int pitch, double res_x,
                              double res_y, uint8_t* out_bmp, int format, uint32_t out_width, uint32_t out_height,
                              uint8_t background) {
    return ForwardToLibrary(__func__, IBSU_SaveBitmapMem, pixels, width, height, pitch, res_x, res_y, out_bmp, format,
                            out_width, out_height, background);
}

// The encoded block belongs to the library's allocator and must go back through KLIX_FreeMemory,
// not free or delete. The five int parameters from width to pixels_per_inch would still compile if
// two were swapped, so their order must follow the library entry.
int WINAPI KLIX_WSQEncodeMem(const uint8_t* pixels, int width, int height, int pitch, int bits_per_pixel,
                             int pixels_per_inch, double bit_rate, const char* comment, uint8_t** out, int* out_size) {
    return ForwardToLibrary(__func__, IBSU_WSQEncodeMem, pixels, width, height, pitch, bits_per_pixel, pixels_per_inch,
                            bit_rate, comment, out, out_size);
}

int WINAPI KLIX_WSQEncodeToFile(const char* path, const uint8_t* pixels, int width, int height, int pitch,
                                int bits_per_pixel, int pixels_per_inch, double bit_rate, const char* comment) {
    return ForwardToLibrary(__func__, IBSU_WSQEncodeToFile, path, pixels, width, height, pitch, bits_per_pixel,
                            pixels_per_inch, bit_rate, comment);
}

// The decoded pixels come back as a library block, to be released with KLIX_FreeMemory just like
// an encoded one.
int WINAPI KLIX_WSQDecodeMem(const uint8_t* data, int size, uint8_t** pixels, int* width, int* height, int* pitch,
                             int* bits_per_pixel, int* pixels_per_inch) {
    return ForwardToLibrary(__func__, IBSU_WSQDecodeMem, data, size, pixels, width, height, pitch, bits_per_pixel,
                            pixels_per_inch);
}

int WINAPI KLIX_WSQDecodeFromFile(const char* path, uint8_t** pixels, int* width, int* height, int* pitch,
                                  int* bits_per_pixel, int* pixels_per_inch) {
    return ForwardToLibrary(__func__, IBSU_WSQDecodeFromFile, path, pixels, width, height, pitch, bits_per_pixel,
                            pixels_per_inch);
}

// Forwards to the library because a block has to be freed by the module whose heap it came from.
int WINAPI KLIX_FreeMemory(void* block) { return ForwardToLibrary(__func__, IBSU_FreeMemory, block); }

int WINAPI KLIX_SavePngImage(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height, int pitch,
                             double res_x, double res_y) {
    return ForwardToLibrary(__func__, IBSU_SavePngImage, path, pixels, width, height, pitch, res_x, res_y);
}

int WINAPI KLIX_SaveJP2Image(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height, int pitch,
                             double res_x, double res_y, int quality) {
    return ForwardToLibrary(__func__, IBSU_SaveJP2Image, path, pixels, width, height, pitch, res_x, res_y, quality);
}

int WINAPI KLIX_CombineImage(IBSU_ScanImage first, IBSU_ScanImage second, int which_hand, IBSU_ScanImage* out) {
    return ForwardToLibrary(__func__, IBSU_CombineImage, first, second, which_hand, out);
}

}  // extern "C"
