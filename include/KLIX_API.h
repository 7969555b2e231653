/*
 * KLIXu: the KLIX_ programming interface over the scanner library.
 *
 * C-compatible. Every KLIX_ function is __stdcall (WINAPI) and returns a
 * 32-bit status: 0 success, negative failure. Statuses of the scanner library
 * are passed on unchanged; the values KLIXu makes itself are listed below.
 *
 * A device is named by its dense device index (0 .. count-1) or by its serial
 * text "Quillomark_<model code>_<serial>"; an opened device by its device
 * handle (KLIX_HANDLE), which every per-device function takes first in place
 * of the scanner library's int handle. The remaining argument words are those
 * of the scanner library function of the same name (see ibsu_vendor.h).
 */
#ifndef KLIX_API_H
#define KLIX_API_H

#include <stdint.h>
#include "ibsu_vendor.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef KLIXU_BUILD
#define KLIX_API /* exports come from the module definition */
#else
#define KLIX_API __declspec(dllimport)
#endif

/* No Windows header is included here (nor by ibsu_vendor.h): KLIX_CALL is
 * the Windows API convention (WINAPI), KLIX_HWND a window handle (HWND),
 * KLIX_BOOL a BOOL. */
#define KLIX_CALL __stdcall
typedef IBSU_BOOL KLIX_BOOL;
typedef IBSU_HWND KLIX_HWND;

/* A device handle: an opaque value that names one open scanner from its open
 * to its close; NULL = none. No handle value is handed out twice in a process,
 * so a closed handle never names the next scanner opened. */
typedef void* KLIX_HANDLE;

/* Statuses made by KLIXu itself: one meaning each. The scanner library's own
 * statuses come through unchanged (see below); KLIXu's own values from -250
 * on lie outside the range a scanner library uses. */
enum {
    KLIX_STATUS_OK                   = 0,
    KLIX_ERR_NOT_LISTED              = -1,   /* KLIX_GetDeviceSerial: index not listed */
    KLIX_ERR_NO_MEMORY               = -2,   /* no memory: for the registry (any library-wide function),
                                                a device object (KLIX_OpenDevice, KLIX_BGetInitProgress:
                                                the scanner stays open in the library, ask again), the
                                                version information (KLIX_GetSDKVersion), or any other
                                                allocation inside KLIXu; nothing was changed */
    KLIX_ERR_NOT_BOUND               = -3,   /* the scanner library entry point is not bound */
    KLIX_ERR_INVALID_ACCESS_POINTER  = -8,   /* null handle, or open slot already holds one; a
                                                handle that names no open device (closed, never
                                                opened, or of an unloaded library) */
    KLIX_ERR_LIBRARY_NOT_AVAILABLE   = -10,  /* no IBScanUltimate.dll beside KLIXu.dll */
    KLIX_ERR_DEVICE_NOT_FOUND        = -201, /* serial not listed / index has no open device */
    KLIX_ERR_DEVICE_OPEN_FAILED      = -203, /* index not listed (no scanner attached) or scanner open failed */
    KLIX_ERR_ALREADY_OPEN            = -206, /* the device object already holds a scanner handle */
    KLIX_ERR_LIBRARY_OUTPUT          = -250, /* the scanner library reported what cannot be (a device
                                                count below 0 or above KLIX_MAX_SCANNERS); the list
                                                of scanners was kept as it was */
    KLIX_ERR_IN_CALLBACK             = -251, /* KLIX_CloseAllDevice, KLIX_UnloadLibrary: refused, called
                                                from inside a callback of KLIXu, from a message handler
                                                that one of KLIXu's waits ran, or while handling a
                                                message a running callback may have sent; nothing was
                                                changed: call it after the callback has returned */
    KLIX_ERR_LIBRARY_WRONG_WIDTH     = -252, /* IBScanUltimate.dll is a DLL of the other width (a 32-bit
                                                library beside the 64-bit KLIXu.dll, or the reverse):
                                                not loaded; every library-wide function */
    KLIX_ERR_LIBRARY_INCOMPLETE      = -253, /* IBScanUltimate.dll lacks entry points KLIXu needs to list,
                                                open and close scanners (IBSU_GetDeviceCount,
                                                RESERVED_GetDeviceInfo, IBSU_OpenDevice or, with OPENEX,
                                                IBSU_OpenDeviceEx, IBSU_CloseDevice; the log names them):
                                                not used; every library-wide function. KLIX_OpenDevice:
                                                the new device object bound none of them */
    KLIX_ERR_LIBRARY_NOT_LOADABLE    = -254, /* IBScanUltimate.dll is there but the system cannot load it
                                                (no DLL, a DLL it imports is missing, its start failed;
                                                the log gives the system's error); every library-wide
                                                function */
    KLIX_ERR_DEVICE_INFO_REFUSED     = -255, /* KLIX_GetDeviceCount, KLIX_OpenDevice: scanners are attached
                                                but the library refused the information of every one
                                                (usually the access text DEVICEINFOACCESS is not the one
                                                issued for it); none is listed, count is 0 */
    KLIX_ERR_VERSION_UNREADABLE      = -256  /* KLIX_GetSDKVersion: KLIXu's own version information is
                                                unreadable (it was -10) */
};
/* Earlier name of KLIX_ERR_LIBRARY_INCOMPLETE (it was -2, which also meant no memory). */
#define KLIX_ERR_NOT_VALID KLIX_ERR_LIBRARY_INCOMPLETE

/* Statuses of the scanner library pass through every KLIX_ function
 * unchanged; their values are the library's. Those the simulated library of
 * the bundle answers (a real library's documentation gives its own):
 *   -1  an argument the library refuses (null output, bad size or value)
 *   -2  a feature the model or the library lacks (WSQ, JPEG 2000, LEDs, beeper)
 *   -5  a scanner handle the library does not know
 *   -11 the device index is not attached
 *   -12 the scanner is busy (open elsewhere, a capture or result already under way),
 *       or its information is unreadable
 *   -13 no capture is running
 *   -14 an unknown or read-only property
 *   -15 the scanner was unplugged while open
 *   -16 the image type is one the model cannot take (KLIX_IsCaptureAvailable)
 *   -17 a reserved call with the wrong access text (DEVICEINFOACCESS, PROPERTYACCESS)
 */

/* More scanners than this on one PC is taken for a fault of the library. */
enum { KLIX_MAX_SCANNERS = 64 };

/* Event numbers: 0 and 8 are library-wide (registered with a NULL handle),
 * every other event belongs to one device. */
enum {
    ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT  = 0,
    ENUM_KLIX_ESSENTIAL_EVENT_PREVIEW_IMAGE = 2,
    ENUM_KLIX_ESSENTIAL_EVENT_FINGER_QUALITY = 6,
    ENUM_KLIX_ESSENTIAL_EVENT_FINGER_COUNT  = 7,
    ENUM_KLIX_ESSENTIAL_EVENT_INIT_PROGRESS = 8,
    ENUM_KLIX_ESSENTIAL_EVENT_RESULT_IMAGE_EX = 12
};

/* Client callbacks (WINAPI, no result). Per-device events: the device handle
 * in place of the scanner library's handle, then the client context, then the
 * event's words unchanged: event 1 none; 2 an image record (16 words on the
 * 32-bit build); 3, 4, 7, 9, 11, 13 one word; 5 an image record and three
 * pointer-sized words (one 32-bit word each on the 32-bit build, passed on
 * in their full width on the 64-bit build); 6 two; 12 twenty-two. Event 0 gets (device handle of a scanner that
 * left, or NULL; device count; context); event 8 (device index; context;
 * progress). A device handle handed to the event-0 callback stays valid until
 * the client closes it (KLIX_CloseDevice, KLIX_CloseAllDevice or
 * KLIX_UnloadLibrary). While the callback runs, a KLIX_CloseDevice or
 * KLIX_CloseAllDevice of that handle on another thread waits for it to
 * return; a close the callback makes itself goes ahead, and the waiting one
 * then returns -8 (already closed). Each open scanner that leaves is handed
 * to the event-0 callback once, and never before its open has returned the
 * handle. A callback may SendMessage to the window of a thread that closes,
 * releases or unloads: that thread dispatches sent messages while it waits
 * for the callback. */
typedef void (KLIX_CALL *KLIX_CB_DeviceCount)(KLIX_HANDLE device_or_null, int device_count, void* context);
typedef void (KLIX_CALL *KLIX_CB_InitProgress)(int device_index, void* context, int progress);
typedef void (KLIX_CALL *KLIX_CB_Event0Words)(KLIX_HANDLE device, void* context);
typedef void (KLIX_CALL *KLIX_CB_Event1Word)(KLIX_HANDLE device, void* context, int value);
typedef void (KLIX_CALL *KLIX_CB_PreviewImage)(KLIX_HANDLE device, void* context, IBSU_ScanImage image);
typedef void (KLIX_CALL *KLIX_CB_ResultImage)(KLIX_HANDLE device, void* context, IBSU_ScanImage image, intptr_t word1,
                                              intptr_t word2, intptr_t word3);
typedef void (KLIX_CALL *KLIX_CB_FingerQuality)(KLIX_HANDLE device, void* context, const int* qualities, int count);
typedef void (KLIX_CALL *KLIX_CB_FingerCount)(KLIX_HANDLE device, void* context, int state);
typedef void (KLIX_CALL *KLIX_CB_ResultImageEx)(KLIX_HANDLE device, void* context, int status, IBSU_ScanImage image,
                                                int image_type, int finger_count, int segment_count,
                                                const IBSU_ScanImage* segments, void* extra);

/* Module lifecycle (plain C convention). */
KLIX_API KLIX_BOOL __cdecl LoadLibraryModule(void);
KLIX_API void __cdecl UnloadLibraryModule(void);

/* Library-wide. Words on the 32-bit build in brackets. */
KLIX_API int KLIX_CALL KLIX_GetSDKVersion(void* version_256);                                   /* 1 */
KLIX_API int KLIX_CALL KLIX_GetDevVersion(void* version_256);                                   /* 1 */
/* A failing scanner library (its device count, or the information of an
 * open scanner, unreadable) gives its status, and the list stays as it was:
 * count is the number still listed. */
KLIX_API int KLIX_CALL KLIX_GetDeviceCount(int* count);                                         /* 1 */
KLIX_API int KLIX_CALL KLIX_GetDeviceDescription(int index, void* description_648);             /* 2 */
KLIX_API int KLIX_CALL KLIX_GetDeviceSerial(int index, char* serial_142);                       /* 2 */
KLIX_API int KLIX_CALL KLIX_RegisterCallbacks(KLIX_HANDLE device, int event, void* fn, void* context); /* 4 */
KLIX_API int KLIX_CALL KLIX_ReleaseCallbacks(KLIX_HANDLE device, int event);                    /* 2 */
KLIX_API int KLIX_CALL KLIX_OpenDevice(int index, KLIX_HANDLE* device);                         /* 2 */
KLIX_API int KLIX_CALL KLIX_OpenDeviceSerial(const char* serial, KLIX_HANDLE* device);          /* 2 */
KLIX_API int KLIX_CALL KLIX_BGetInitProgress(int index, KLIX_BOOL* complete, KLIX_HANDLE* device,
                                             int* progress);                                    /* 4 */
KLIX_API int KLIX_CALL KLIX_CloseDevice(KLIX_HANDLE device);                                    /* 1 */
KLIX_API int KLIX_CALL KLIX_CloseAllDevice(void);                                               /* 0 */
KLIX_API int KLIX_CALL KLIX_UnloadLibrary(void);                                                /* 0 */

/* Per device. */
KLIX_API int KLIX_CALL KLIX_IsDeviceOpened(KLIX_HANDLE device);                                 /* 1 */
KLIX_API int KLIX_CALL KLIX_GetProperty(KLIX_HANDLE device, int property, char* value);         /* 3 */
KLIX_API int KLIX_CALL KLIX_SetProperty(KLIX_HANDLE device, int property, const char* value);   /* 3 */
KLIX_API int KLIX_CALL KLIX_IsCaptureAvailable(KLIX_HANDLE device, int image_type, int resolution,
                                               KLIX_BOOL* available);                           /* 4 */
KLIX_API int KLIX_CALL KLIX_BeginCaptureImage(KLIX_HANDLE device, int image_type, int resolution,
                                              uint32_t options);                                /* 4 */
KLIX_API int KLIX_CALL KLIX_CancelCaptureImage(KLIX_HANDLE device);                             /* 1 */
KLIX_API int KLIX_CALL KLIX_IsCaptureActive(KLIX_HANDLE device, KLIX_BOOL* active);             /* 2 */
KLIX_API int KLIX_CALL KLIX_TakeResultImageManually(KLIX_HANDLE device);                        /* 1 */
KLIX_API int KLIX_CALL KLIX_GetContrast(KLIX_HANDLE device, int* value);                        /* 2 */
KLIX_API int KLIX_CALL KLIX_SetContrast(KLIX_HANDLE device, int value);                         /* 2 */
KLIX_API int KLIX_CALL KLIX_SetLEOperationMode(KLIX_HANDLE device, int mode);                   /* 2 */
KLIX_API int KLIX_CALL KLIX_GetLEOperationMode(KLIX_HANDLE device, int* mode);                  /* 2 */
KLIX_API int KLIX_CALL KLIX_IsTouchedFinger(KLIX_HANDLE device, int* touched);                  /* 2 */
KLIX_API int KLIX_CALL KLIX_GetOperableLEDs(KLIX_HANDLE device, int* led_type, int* led_count,
                                            uint32_t* operable);                                /* 4 */
KLIX_API int KLIX_CALL KLIX_GetLEDs(KLIX_HANDLE device, uint32_t* mask);                        /* 2 */
KLIX_API int KLIX_CALL KLIX_SetLEDs(KLIX_HANDLE device, uint32_t mask);                         /* 2 */
KLIX_API int KLIX_CALL KLIX_BGetImage(KLIX_HANDLE device, void* out1, void* out2, void* out3, void* out4, void* out5,
                                      void* out6, void* out7);                                  /* 8 */
KLIX_API int KLIX_CALL KLIX_BGetImageEx(KLIX_HANDLE device, void* out1, void* out2, void* out3, void* out4, void* out5,
                                        void* out6, void* out7, void* out8, void* out9, void* out10); /* 11 */
KLIX_API int KLIX_CALL KLIX_BGetClearPlatenAtCapture(KLIX_HANDLE device, int* state);           /* 2 */
KLIX_API int KLIX_CALL KLIX_BGetRollingInfo(KLIX_HANDLE device, int* other, int* roll);         /* 3 */
KLIX_API int KLIX_CALL KLIX_CreateClientWindow(KLIX_HANDLE device, KLIX_HWND parent, uint32_t left, uint32_t top,
                                               uint32_t right, uint32_t bottom);                /* 6 */
KLIX_API int KLIX_CALL KLIX_DestroyClientWindow(KLIX_HANDLE device, KLIX_BOOL clear);           /* 2 */
KLIX_API int KLIX_CALL KLIX_GetClientWindowProperty(KLIX_HANDLE device, int property, char* value); /* 3 */
KLIX_API int KLIX_CALL KLIX_SetClientDisplayProperty(KLIX_HANDLE device, int property, const char* value); /* 3 */
KLIX_API int KLIX_CALL KLIX_SetClientWindowOverlayText(KLIX_HANDLE device, const char* font, int font_size,
                                                       KLIX_BOOL bold, const char* text, int x, int y,
                                                       uint32_t color);                         /* 8 */
KLIX_API int KLIX_CALL KLIX_GetNFIQScore(KLIX_HANDLE device, const uint8_t* pixels, uint32_t width, uint32_t height,
                                         uint8_t bits_per_pixel, int* score);                   /* 6 */
KLIX_API int KLIX_CALL KLIX_ShowOverlayObject(KLIX_HANDLE device, int overlay, KLIX_BOOL show); /* 3 */
KLIX_API int KLIX_CALL KLIX_ShowAllOverlayObject(KLIX_HANDLE device, KLIX_BOOL show);           /* 2 */
KLIX_API int KLIX_CALL KLIX_RemoveOverlayObject(KLIX_HANDLE device, int overlay);               /* 2 */
KLIX_API int KLIX_CALL KLIX_RemoveAllOverlayObject(KLIX_HANDLE device);                         /* 1 */
KLIX_API int KLIX_CALL KLIX_AddOverlayText(KLIX_HANDLE device, int* overlay, const char* font, int font_size,
                                           KLIX_BOOL bold, const char* text, int x, int y, uint32_t color); /* 9 */
KLIX_API int KLIX_CALL KLIX_ModifyOverlayText(KLIX_HANDLE device, int overlay, const char* font, int font_size,
                                              KLIX_BOOL bold, const char* text, int x, int y, uint32_t color); /* 9 */
KLIX_API int KLIX_CALL KLIX_AddOverlayLine(KLIX_HANDLE device, int* overlay, int x1, int y1, int x2, int y2, int width,
                                           uint32_t color);                                     /* 8 */
KLIX_API int KLIX_CALL KLIX_ModifyOverlayLine(KLIX_HANDLE device, int overlay, int x1, int y1, int x2, int y2,
                                              int width, uint32_t color);                       /* 8 */
KLIX_API int KLIX_CALL KLIX_AddOverlayQuadrangle(KLIX_HANDLE device, int* overlay, int x1, int y1, int x2, int y2,
                                                 int x3, int y3, int x4, int y4, int width, uint32_t color); /* 12 */
KLIX_API int KLIX_CALL KLIX_ModifyOverlayQuadrangle(KLIX_HANDLE device, int overlay, int x1, int y1, int x2, int y2,
                                                    int x3, int y3, int x4, int y4, int width, uint32_t color); /* 12 */
KLIX_API int KLIX_CALL KLIX_AddOverlayShape(KLIX_HANDLE device, int* overlay, int shape, int x1, int y1, int x2, int y2,
                                            int width, uint32_t color, int reserved_x, int reserved_y); /* 11 */
KLIX_API int KLIX_CALL KLIX_ModifyOverlayShape(KLIX_HANDLE device, int overlay, int shape, int x1, int y1, int x2,
                                               int y2, int width, uint32_t color, int reserved_x,
                                               int reserved_y);                                 /* 11 */
KLIX_API int KLIX_CALL KLIX_RedrawClientWindow(KLIX_HANDLE device);                             /* 1 */
KLIX_API int KLIX_CALL KLIX_GetOperableBeeper(KLIX_HANDLE device, int* beeper_type);            /* 2 */
KLIX_API int KLIX_CALL KLIX_SetBeeper(KLIX_HANDLE device, int pattern, uint32_t tone, uint32_t duration,
                                      uint32_t reserved1, uint32_t reserved2);                  /* 6 */

/* Image and file functions (library-wide). */
KLIX_API int KLIX_CALL KLIX_GenerateZoomOutImage(IBSU_ScanImage in, uint8_t* out, int out_width, int out_height,
                                                 uint8_t background);                           /* 20 */
KLIX_API int KLIX_CALL KLIX_GenerateZoomOutImageEx(const uint8_t* in, int width, int height, uint8_t* out,
                                                   int out_width, int out_height, uint8_t background); /* 7 */
KLIX_API int KLIX_CALL KLIX_SaveBitmapImage(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height,
                                            int pitch, double res_x, double res_y);             /* 9 */
KLIX_API int KLIX_CALL KLIX_SaveBitmapMem(const uint8_t* pixels, uint32_t width, uint32_t height, int pitch,
                                          double res_x, double res_y, uint8_t* out_bmp, int format, uint32_t out_width,
                                          uint32_t out_height, uint8_t background);             /* 13 */
KLIX_API int KLIX_CALL KLIX_WSQEncodeMem(const uint8_t* pixels, int width, int height, int pitch, int bits_per_pixel,
                                         int pixels_per_inch, double bit_rate, const char* comment, uint8_t** out,
                                         int* out_size);                                        /* 11 */
KLIX_API int KLIX_CALL KLIX_WSQEncodeToFile(const char* path, const uint8_t* pixels, int width, int height, int pitch,
                                            int bits_per_pixel, int pixels_per_inch, double bit_rate,
                                            const char* comment);                               /* 10 */
KLIX_API int KLIX_CALL KLIX_WSQDecodeMem(const uint8_t* data, int size, uint8_t** pixels, int* width, int* height,
                                         int* pitch, int* bits_per_pixel, int* pixels_per_inch); /* 8 */
KLIX_API int KLIX_CALL KLIX_WSQDecodeFromFile(const char* path, uint8_t** pixels, int* width, int* height, int* pitch,
                                              int* bits_per_pixel, int* pixels_per_inch);       /* 7 */
KLIX_API int KLIX_CALL KLIX_FreeMemory(void* block);                                            /* 1 */
KLIX_API int KLIX_CALL KLIX_SavePngImage(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height,
                                         int pitch, double res_x, double res_y);                /* 9 */
KLIX_API int KLIX_CALL KLIX_SaveJP2Image(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height,
                                         int pitch, double res_x, double res_y, int quality);   /* 10 */
KLIX_API int KLIX_CALL KLIX_CombineImage(IBSU_ScanImage first, IBSU_ScanImage second, int which_hand,
                                         IBSU_ScanImage* out);                                  /* 34 */

#ifdef __cplusplus
}
#endif

#endif /* KLIX_API_H */
