/*
 * The scanner library's C interface as this project declares it.
 *
 * Every entry point is `int __stdcall NAME(...)`, exported under its plain
 * name; every callback is `void __stdcall fn(...)`. On the 32-bit build each
 * declaration occupies exactly the number of 32-bit stack words noted beside
 * it, so the stdcall decoration is @(4 x words).
 *
 * Both KLIXu (which binds the library by name) and the simulated scanner
 * library (which exports it) compile against this one header.
 */
#ifndef IBSU_VENDOR_H
#define IBSU_VENDOR_H

#include <stdint.h>
#include <stddef.h>

/* No Windows header is included here: IBSU_CALL is the Windows API
 * convention (WINAPI), IBSU_HWND a window handle (HWND as <windows.h>
 * declares it, also with NO_STRICT), IBSU_BOOL a BOOL. */
#ifdef _WIN32
#define IBSU_CALL __stdcall
#else
#define IBSU_CALL
#endif
/* Fixes the binary contract between a program that looks up scanner entry points by name and a
   library that exports them: calling convention, image record, buffer sizes, numeric codes and
   function pointer types. Control starts with an index, which an open call turns into a handle;
   most per-device calls then take that handle. Image data travels back through callbacks
   registered by event number, and the image record goes by value, so its size is part of every
   signature that carries it. The layout checks stop the build when a compiler would arrange that
   record differently. Both sides must agree word for word, because under stdcall the called
   function removes its own arguments from the stack. */
typedef int IBSU_BOOL;
#ifdef NO_STRICT
/* With NO_STRICT the Windows headers make HWND a plain void pointer, so this choice has to follow
   the same macro or C++ callers would need casts. */
typedef void* IBSU_HWND;
#else
/* Declared at file scope and outside any function, so it names the same struct tag as <windows.h>
   whichever header comes first; the struct is never defined here because only pointers to it are
   used. */
struct HWND__;
typedef struct HWND__* IBSU_HWND;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Image record passed by value in events 2, 5, 12 and to the image functions.
 * 64 bytes on both widths; 16 argument words on the 32-bit build. */
typedef struct IBSU_ScanImage {
    /* Passing the record by value copies this pointer, not the pixels behind it. */
    const void* buffer;          /* 8-bit grey pixels, `width` bytes a row */
    uint32_t    width;
    uint32_t    height;
#if defined(_WIN64) || defined(__x86_64__)
    /* With an 8-byte pointer, width and height end at byte 16; 16 + 24 = 40 puts pitch at its
       fixed offset. */
    uint8_t     reserved1[24];   /* scanner's own bytes 16..39 */
#else
    /* With a 4-byte pointer, width and height end at byte 12; 12 + 28 = 40, so pitch lands at the
       same offset as on the 64-bit build. */
    uint8_t     reserved1[28];   /* scanner's own bytes 12..39 */
#endif
    /* Must be read as signed: a pitch of -400 taken as unsigned becomes 4294966896. Row sizes come
       from its absolute value, and a width larger than that is one of the malformed records the
       simulator can send. */
    int32_t     pitch;           /* negative: rows stored bottom-up */
    uint8_t     bits_per_pixel;  /* 8 */
    /* Fills the record from byte 45 to its end: 45 + 19 = 64. Changing this length changes the
       argument words of every function that takes the record by value. */
    uint8_t     reserved2[19];   /* scanner's own bytes 45..63 */
} IBSU_ScanImage;

/* Layout checks that C89, C99, C11 and C++ compilers of either toolchain
 * take: before C11 and C++11 a negative array size stops the build. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define IBSU_STATIC_ASSERT(c, m) static_assert(c, m)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
/* C11 has this keyword built in, while the static_assert spelling would need <assert.h> there. */
#define IBSU_STATIC_ASSERT(c, m) _Static_assert(c, m)
#else
/* Pastes its arguments exactly as written, without expanding them, which is why it is not used
   directly. */
#define IBSU_STATIC_JOIN2(a, b) a##b
/* The extra step lets __LINE__ expand to its number before the paste; otherwise every check would
   declare the same name ending in the text __LINE__. */
#define IBSU_STATIC_JOIN(a, b) IBSU_STATIC_JOIN2(a, b)
/* A true condition declares an unused char[1] type, a false one char[-1], which does not compile.
   The message is dropped in this form. The name depends on the line number, so two checks on one
   line would clash. */
#define IBSU_STATIC_ASSERT(c, m) typedef char IBSU_STATIC_JOIN(ibsu_layout_check_, __LINE__)[(c) ? 1 : -1]
#endif
/* Sixty-four bytes are 16 stack words on the 32-bit build; the word counts noted below for
   by-value images depend on it. */
IBSU_STATIC_ASSERT(sizeof(IBSU_ScanImage) == 64, "image record is 64 bytes");
IBSU_STATIC_ASSERT(offsetof(IBSU_ScanImage, buffer) == 0, "buffer at 0");
/* Gives 4 on the 32-bit build and 8 on the 64-bit one, with no padding after the pointer. */
IBSU_STATIC_ASSERT(offsetof(IBSU_ScanImage, width) == sizeof(void*), "width follows the pointer");
IBSU_STATIC_ASSERT(offsetof(IBSU_ScanImage, height) == sizeof(void*) + 4, "height follows width");
/* Holds on both widths only because the first reserved block changes length with the pointer size. */
IBSU_STATIC_ASSERT(offsetof(IBSU_ScanImage, pitch) == 40, "pitch at 40");
IBSU_STATIC_ASSERT(offsetof(IBSU_ScanImage, bits_per_pixel) == 44, "bits per pixel at 44");
/* Event 5 hands on three words that may hold addresses, so the integer type must be able to carry
   a pointer without cutting it. */
IBSU_STATIC_ASSERT(sizeof(intptr_t) == sizeof(void*), "event 5 words are pointer-sized");

/* Fixed record sizes and fields. */
enum {
    /* The call receives no buffer size, so the caller must supply all 1288 bytes even when only
       the texts are wanted. The serial field covers bytes 0 to 127 and the product field bytes 128
       to 255. */
    IBSU_DEVICE_INFO_SIZE        = 1288, /* RESERVED_GetDeviceInfo */
    IBSU_DEVICE_INFO_SERIAL_OFS  = 0,
    IBSU_DEVICE_INFO_PRODUCT_OFS = 128,
    IBSU_DEVICE_INFO_FIELD_SIZE  = 128,
    /* The buffer needs the full 780 bytes although 648 are handed on; the last 780 - 648 = 132
       bytes stay behind. */
    IBSU_DEVICE_DESC_SIZE        = 780,  /* IBSU_GetDeviceDescription */
    IBSU_DEVICE_DESC_COPY        = 648,  /* bytes handed on to callers */
    IBSU_VERSION_SIZE            = 256,  /* IBSU_GetSDKVersion: two 128-byte texts */
    /* The property calls take no length, so a smaller buffer could be overrun: 99 characters plus
       the terminator make 100 bytes. */
    IBSU_PROPERTY_VALUE_MAX      = 100   /* GetProperty writes <= 99 chars + NUL */
};

/* Property numbers. */
enum {
    IBSU_PROPERTY_PRODUCT_ID   = 0,
    /* Property values cross the interface as text, also for numbers such as this one, so callers
       convert them to and from strings. */
    IBSU_PROPERTY_IMAGE_WIDTH  = 10,
    IBSU_PROPERTY_IMAGE_HEIGHT = 11,
    IBSU_PROPERTY_ROLL_MODE    = 19,
    IBSU_PROPERTY_ROLL_LEVEL   = 20,
    IBSU_PROPERTY_DRY_MODE     = 26,
    IBSU_PROPERTY_RESERVED_FIRST = 200
};

/* Client window (display) properties. */
enum {
    IBSU_WINDOW_PROPERTY_BK_COLOR                 = 0,
    IBSU_WINDOW_PROPERTY_ROLL_GUIDE_LINE          = 1,
    IBSU_WINDOW_PROPERTY_KEEP_REDRAW_LAST_IMAGE   = 8
};

/* Capture image types and options. */
enum {
    IBSU_IMAGE_ROLL_SINGLE_FINGER = 1,
    IBSU_IMAGE_FLAT_SINGLE_FINGER = 2,
    /* The value is 4, not the next number after 2; image types cannot be treated as a continuous
       range. */
    IBSU_IMAGE_FLAT_FOUR_FINGERS  = 4,
    IBSU_OPTION_AUTO_CONTRAST     = 1
};

/* Event numbers. */
enum {
    /* The event number decides which callback signature the library calls, so a number and its
       function type must be changed together. */
    IBSU_EVENT_DEVICE_COUNT       = 0,
    IBSU_EVENT_COMMUNICATION_BREAK = 1,
    IBSU_EVENT_PREVIEW_IMAGE      = 2,
    IBSU_EVENT_TAKING_ACQUISITION = 3,
    IBSU_EVENT_COMPLETE_ACQUISITION = 4,
    IBSU_EVENT_RESULT_IMAGE       = 5,
    IBSU_EVENT_FINGER_QUALITY     = 6,
    IBSU_EVENT_FINGER_COUNT       = 7,
    IBSU_EVENT_INIT_PROGRESS      = 8,
    IBSU_EVENT_CLEAR_PLATEN       = 9,
    IBSU_EVENT_ASYNC_OPEN_DEVICE  = 10,
    IBSU_EVENT_NOTIFY_MESSAGE     = 11,
    IBSU_EVENT_RESULT_IMAGE_EX    = 12,
    IBSU_EVENT_KEYBUTTON          = 13
};

/* Callbacks (all __stdcall, no result). */
typedef void (IBSU_CALL *IBSU_CB_DeviceCount)(int device_count, void* context);
/* The first argument is a device index, unlike the handle in the callbacks below, so it must not
   be looked up among open handles. */
typedef void (IBSU_CALL *IBSU_CB_InitProgress)(int device_index, void* context, int progress);
typedef void (IBSU_CALL *IBSU_CB_Event0Words)(int handle, void* context);
typedef void (IBSU_CALL *IBSU_CB_Event1Word)(int handle, void* context, int value);
/* On the 32-bit build this takes 2 + 16 = 18 words, or 72 bytes, which the callback itself removes
   on return. */
typedef void (IBSU_CALL *IBSU_CB_PreviewImage)(int handle, void* context, IBSU_ScanImage image);
/* Event 5: the three words after the image record are pointer-sized (one
 * stack word each on the 32-bit build); KLIXu passes them on whole. */
typedef void (IBSU_CALL *IBSU_CB_ResultImage)(int handle, void* context, IBSU_ScanImage image,
                                              intptr_t word1, intptr_t word2, intptr_t word3);
/* The simulator can deliver a count of 4 with a null array, or a huge count with four entries, so
   a handler has to check the pointer and bound the count before indexing. */
typedef void (IBSU_CALL *IBSU_CB_FingerQuality)(int handle, void* context, const int* qualities, int count);
typedef void (IBSU_CALL *IBSU_CB_FingerCount)(int handle, void* context, int state);
/* Takes 3 + 16 + 3 + 2 = 24 words on the 32-bit build, or 96 bytes. The main image comes by value
   but the segments come as a pointer to segment_count records, and the simulator can pair a
   positive count with a null pointer. */
typedef void (IBSU_CALL *IBSU_CB_ResultImageEx)(int handle, void* context, int status, IBSU_ScanImage image,
                                                int image_type, int finger_count, int segment_count,
                                                const IBSU_ScanImage* segments, void* extra);

/* ---- library-wide entry points ---------------------------------------- */
typedef int (IBSU_CALL *PFN_IBSU_GetDeviceCount)(int* count);                                  /* 1 */
typedef int (IBSU_CALL *PFN_IBSU_CloseAllDevice)(void);                                         /* 0 */
/* Works on an index, so no open handle is needed. The simulator answers a wrong access text with
   IBSIM_ERR_ACCESS_DENIED. */
typedef int (IBSU_CALL *PFN_RESERVED_GetDeviceInfo)(int index, const char* access_text, void* info_1288); /* 3 */
typedef int (IBSU_CALL *PFN_IBSU_GetSDKVersion)(void* version_256);                             /* 1 */
typedef int (IBSU_CALL *PFN_IBSU_UnloadLibrary)(void);                                          /* 0 */
/* The callback passes as void*, so the compiler cannot check its signature. It must match the
   event's callback type and be __stdcall: a 3-word function registered for the 24-word event 12
   would leave the 32-bit stack off by 84 bytes. */
typedef int (IBSU_CALL *PFN_IBSU_RegisterCallbacks)(int handle, int event, void* fn, void* context); /* 4 */
typedef int (IBSU_CALL *PFN_IBSU_ReleaseCallbacks)(int handle, int event);                      /* 2 */
/* Takes the index and returns the handle as an output, so the progress of an opening can be asked
   for before the caller has a handle. */
typedef int (IBSU_CALL *PFN_IBSU_BGetInitProgress)(int index, IBSU_BOOL* complete, int* handle, int* progress); /* 4 */
typedef int (IBSU_CALL *PFN_RESERVED_SetProperty)(int handle, const char* access_text, int property, const char* value); /* 4 */
/* The image record counts as 16 words and the other four arguments as one each: 20 words,
   decorated @80. */
typedef int (IBSU_CALL *PFN_IBSU_GenerateZoomOutImage)(IBSU_ScanImage in, uint8_t* out, int out_width,
                                                       int out_height, uint8_t background);     /* 20 */
/* Takes bare pixels without a pitch, so padded or bottom-up rows cannot be described to it, unlike
   the form above that takes the whole record. */
typedef int (IBSU_CALL *PFN_IBSU_GenerateZoomOutImageEx)(const uint8_t* in, int width, int height, uint8_t* out,
                                                         int out_width, int out_height, uint8_t background); /* 7 */
/* Each double fills two words on the 32-bit build: five single words plus 2 x 2 make 9. */
typedef int (IBSU_CALL *PFN_IBSU_SaveBitmapImage)(const char* path, const uint8_t* pixels, uint32_t width,
                                                  uint32_t height, int pitch, double res_x, double res_y); /* 9 */
typedef int (IBSU_CALL *PFN_IBSU_SavePngImage)(const char* path, const uint8_t* pixels, uint32_t width,
                                               uint32_t height, int pitch, double res_x, double res_y); /* 9 */
typedef int (IBSU_CALL *PFN_IBSU_SaveJP2Image)(const char* path, const uint8_t* pixels, uint32_t width,
                                               uint32_t height, int pitch, double res_x, double res_y,
                                               int quality);                                    /* 10 */
/* Four words, two doubles as four more, then five words give 13. The one-byte background still
   occupies a whole word. */
typedef int (IBSU_CALL *PFN_IBSU_SaveBitmapMem)(const uint8_t* pixels, uint32_t width, uint32_t height, int pitch,
                                                double res_x, double res_y, uint8_t* out_bmp, int format,
                                                uint32_t out_width, uint32_t out_height, uint8_t background); /* 13 */
/* The encoded block comes back through a pointer to a pointer and its length through out_size,
   since the caller cannot know the size beforehand. */
typedef int (IBSU_CALL *PFN_IBSU_WSQEncodeMem)(const uint8_t* pixels, int width, int height, int pitch,
                                               int bits_per_pixel, int pixels_per_inch, double bit_rate,
                                               const char* comment, uint8_t** out, int* out_size); /* 11 */
typedef int (IBSU_CALL *PFN_IBSU_WSQEncodeToFile)(const char* path, const uint8_t* pixels, int width, int height,
                                                  int pitch, int bits_per_pixel, int pixels_per_inch,
                                                  double bit_rate, const char* comment);        /* 10 */
typedef int (IBSU_CALL *PFN_IBSU_WSQDecodeMem)(const uint8_t* data, int size, uint8_t** pixels, int* width,
                                               int* height, int* pitch, int* bits_per_pixel,
                                               int* pixels_per_inch);                           /* 8 */
typedef int (IBSU_CALL *PFN_IBSU_WSQDecodeFromFile)(const char* path, uint8_t** pixels, int* width, int* height,
                                                    int* pitch, int* bits_per_pixel, int* pixels_per_inch); /* 7 */
/* Takes a block pointer itself, not its address. The calls here that yield such a block through a
   uint8_t** output are the WSQ encode to memory and the two WSQ decodes. */
typedef int (IBSU_CALL *PFN_IBSU_FreeMemory)(void* block);                                      /* 1 */
/* Two records by value take 32 words, and the hand and the output pointer make 34, or @136. */
typedef int (IBSU_CALL *PFN_IBSU_CombineImage)(IBSU_ScanImage first, IBSU_ScanImage second, int which_hand,
                                               IBSU_ScanImage* out);                            /* 34 */

/* ---- per-device entry points (words include the handle) ---------------- */
typedef int (IBSU_CALL *PFN_IBSU_GetDeviceDescription)(int index, void* description_780);      /* 2 */
/* Turns an index into a handle. The two are both plain int, so the compiler does not notice when
   one is passed for the other. */
typedef int (IBSU_CALL *PFN_IBSU_OpenDevice)(int index, int* handle);                           /* 2 */
typedef int (IBSU_CALL *PFN_IBSU_OpenDeviceEx)(int index, const char* folder, int reserved, int* handle); /* 4 */
/* One shared type for entry points whose single argument is the handle; the name looked up decides
   what the call does. */
typedef int (IBSU_CALL *PFN_IBSU_HandleOnly)(int handle);                                       /* 1 */
typedef int (IBSU_CALL *PFN_IBSU_GetProperty)(int handle, int property, char* value);            /* 3 */
typedef int (IBSU_CALL *PFN_IBSU_SetProperty)(int handle, int property, const char* value);      /* 3 */
/* The return value is the status of the question and the answer is in available, so both have to
   be checked. The output is a four-byte IBSU_BOOL; a one-byte C++ bool is too small to receive it. */
typedef int (IBSU_CALL *PFN_IBSU_IsCaptureAvailable)(int handle, int image_type, int resolution,
                                                     IBSU_BOOL* available);                     /* 4 */
typedef int (IBSU_CALL *PFN_IBSU_BeginCaptureImage)(int handle, int image_type, int resolution, uint32_t options); /* 4 */
typedef int (IBSU_CALL *PFN_IBSU_IsCaptureActive)(int handle, IBSU_BOOL* active);               /* 2 */
typedef int (IBSU_CALL *PFN_IBSU_GetContrast)(int handle, int* value);                          /* 2 */
typedef int (IBSU_CALL *PFN_IBSU_SetContrast)(int handle, int value);                           /* 2 */
typedef int (IBSU_CALL *PFN_IBSU_GetLEOperationMode)(int handle, int* mode);                    /* 2 */
typedef int (IBSU_CALL *PFN_IBSU_SetLEOperationMode)(int handle, int mode);                     /* 2 */
typedef int (IBSU_CALL *PFN_IBSU_IsTouchedFinger)(int handle, int* touched);                    /* 2 */
typedef int (IBSU_CALL *PFN_IBSU_GetOperableLEDs)(int handle, int* led_type, int* led_count, uint32_t* operable); /* 4 */
typedef int (IBSU_CALL *PFN_IBSU_GetLEDs)(int handle, uint32_t* mask);                          /* 2 */
typedef int (IBSU_CALL *PFN_IBSU_SetLEDs)(int handle, uint32_t mask);                           /* 2 */
/* All outputs are untyped, so the compiler catches neither a wrong order nor a wrong size; only
   the number of arguments is checked. */
typedef int (IBSU_CALL *PFN_IBSU_BGetImage)(int handle, void* out1, void* out2, void* out3, void* out4, void* out5,
                                            void* out6, void* out7);                            /* 8 */
typedef int (IBSU_CALL *PFN_IBSU_BGetImageEx)(int handle, void* out1, void* out2, void* out3, void* out4, void* out5,
                                              void* out6, void* out7, void* out8, void* out9, void* out10); /* 11 */
typedef int (IBSU_CALL *PFN_IBSU_BGetClearPlatenAtCapture)(int handle, int* state);             /* 2 */
/* The roll value is the second output; IBSIM_SetRoll sets what the simulator returns there. */
typedef int (IBSU_CALL *PFN_IBSU_BGetRollingInfo)(int handle, int* other, int* roll);           /* 3 */
/* The area is given as four unsigned edges, not as a position and a size, and negative coordinates
   cannot be expressed. */
typedef int (IBSU_CALL *PFN_IBSU_CreateClientWindow)(int handle, IBSU_HWND parent, uint32_t left, uint32_t top,
                                                     uint32_t right, uint32_t bottom);          /* 6 */
typedef int (IBSU_CALL *PFN_IBSU_DestroyClientWindow)(int handle, IBSU_BOOL clear);             /* 2 */
typedef int (IBSU_CALL *PFN_IBSU_GetClientWindowProperty)(int handle, int property, char* value); /* 3 */
typedef int (IBSU_CALL *PFN_IBSU_SetClientDisplayProperty)(int handle, int property, const char* value); /* 3 */
/* Has no overlay number, in contrast to the overlay calls below; the simulator does not count this
   text among the overlay objects. */
typedef int (IBSU_CALL *PFN_IBSU_SetClientWindowOverlayText)(int handle, const char* font, int font_size,
                                                             IBSU_BOOL bold, const char* text, int x, int y,
                                                             uint32_t color);                   /* 8 */
typedef int (IBSU_CALL *PFN_IBSU_GetNFIQScore)(int handle, const uint8_t* pixels, uint32_t width, uint32_t height,
                                               uint8_t bits_per_pixel, int* score);             /* 6 */
typedef int (IBSU_CALL *PFN_IBSU_ShowOverlayObject)(int handle, int overlay, IBSU_BOOL show);   /* 3 */
typedef int (IBSU_CALL *PFN_IBSU_ShowAllOverlayObject)(int handle, IBSU_BOOL show);             /* 2 */
typedef int (IBSU_CALL *PFN_IBSU_RemoveOverlayObject)(int handle, int overlay);                 /* 2 */
/* The overlay argument is an output here, whereas the Modify form takes the number by value. Both
   fill one 32-bit word, so the decoration @36 is the same and cannot reveal a mix-up of the two. */
typedef int (IBSU_CALL *PFN_IBSU_AddOverlayText)(int handle, int* overlay, const char* font, int font_size,
                                                 IBSU_BOOL bold, const char* text, int x, int y,
                                                 uint32_t color);                               /* 9 */
typedef int (IBSU_CALL *PFN_IBSU_ModifyOverlayText)(int handle, int overlay, const char* font, int font_size,
                                                    IBSU_BOOL bold, const char* text, int x, int y,
                                                    uint32_t color);                            /* 9 */
typedef int (IBSU_CALL *PFN_IBSU_AddOverlayLine)(int handle, int* overlay, int x1, int y1, int x2, int y2, int width,
                                                 uint32_t color);                               /* 8 */
typedef int (IBSU_CALL *PFN_IBSU_ModifyOverlayLine)(int handle, int overlay, int x1, int y1, int x2, int y2,
                                                    int width, uint32_t color);                 /* 8 */
/* Four corners take 8 words; handle, overlay, width and color bring the total to 12. */
typedef int (IBSU_CALL *PFN_IBSU_AddOverlayQuadrangle)(int handle, int* overlay, int x1, int y1, int x2, int y2,
                                                       int x3, int y3, int x4, int y4, int width, uint32_t color); /* 12 */
typedef int (IBSU_CALL *PFN_IBSU_ModifyOverlayQuadrangle)(int handle, int overlay, int x1, int y1, int x2, int y2,
                                                          int x3, int y3, int x4, int y4, int width, uint32_t color); /* 12 */
/* The two reserved words at the end belong to the signature: leaving them out would make 9 words
   instead of 11 and unbalance the 32-bit stack. */
typedef int (IBSU_CALL *PFN_IBSU_AddOverlayShape)(int handle, int* overlay, int shape, int x1, int y1, int x2, int y2,
                                                  int width, uint32_t color, int reserved_x, int reserved_y); /* 11 */
typedef int (IBSU_CALL *PFN_IBSU_ModifyOverlayShape)(int handle, int overlay, int shape, int x1, int y1, int x2,
                                                     int y2, int width, uint32_t color, int reserved_x,
                                                     int reserved_y);                           /* 11 */
typedef int (IBSU_CALL *PFN_IBSU_GetOperableBeeper)(int handle, int* beeper_type);              /* 2 */
/* The reserved arguments must still be passed, as the callee removes all 6 words. */
typedef int (IBSU_CALL *PFN_IBSU_SetBeeper)(int handle, int pattern, uint32_t tone, uint32_t duration,
                                            uint32_t reserved1, uint32_t reserved2);            /* 6 */

#ifdef __cplusplus
}
#endif

#endif /* IBSU_VENDOR_H */
