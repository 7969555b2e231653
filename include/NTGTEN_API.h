/*
 * KLIX_PD: the NTGTEN capture interface that the records client calls.
 *
 * C-compatible. Every export is __stdcall (WINAPI) and returns a signed
 * 16-bit result: 0 done, one of the NTGTEN_ values below, or a KLIX status
 * cut to 16 bits. KLIX and scanner statuses are negative; the picture
 * results that KLIX_PD makes itself are positive (99x), so they never clash.
 *
 * A picture routine returns 0 exactly when it copied an image into the
 * client's buffer (and only then is the success beep given). Any other
 * result means no image: the current routines then leave white in the
 * buffer (never more than the picture's canvas), the older routine leaves
 * the buffer as it was, and a null-pointer or busy call writes nothing.
 *
 * Result images are 8-bit grey, one byte a pixel, first row first, no header:
 * 600 x 600 (360000 bytes) for a rolled finger, 1576 x 1572 (2477472 bytes)
 * for every other job. Hand a buffer of at least NTGTEN_MAX_IMAGE_BYTES.
 */
#ifndef NTGTEN_API_H
#define NTGTEN_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifdef KLIX_PD_BUILD
#define NTGTEN_API
#else
#define NTGTEN_API __declspec(dllimport)
#endif

/* No Windows header is included here, so a client may include <winsock2.h>
 * after this header and gets no min/max macros from it. NTGTEN_CALL is the
 * Windows API convention (WINAPI), NTGTEN_HWND a window handle (HWND as
 * <windows.h> declares it, also with NO_STRICT), NTGTEN_BOOL a BOOL. */
#define NTGTEN_CALL __stdcall
typedef int NTGTEN_BOOL;
#ifdef NO_STRICT
typedef void* NTGTEN_HWND;
#else
struct HWND__;
typedef struct HWND__* NTGTEN_HWND;
#endif

typedef short NTGTEN_RESULT;

enum {
    NTGTEN_OK                        = 0,
    /* NTGTEN_MAIN_CheckDevice: no scanner attached. */
    NTGTEN_ERR_NO_DEVICE             = -201,
    /* NTGTEN_MAIN_CheckDevice and NTGTEN_MAIN_Init: no scanner can be used
     * at all, and why (the KLIX statuses of the same values, KLIX_API.h). */
    NTGTEN_ERR_LIBRARY_MISSING       = -10,  /* no IBScanUltimate.dll beside KLIXu.dll */
    NTGTEN_ERR_LIBRARY_WRONG_WIDTH   = -252, /* IBScanUltimate.dll is a DLL of the other width */
    NTGTEN_ERR_LIBRARY_INCOMPLETE    = -253, /* IBScanUltimate.dll lacks entry points KLIXu needs */
    NTGTEN_ERR_LIBRARY_NOT_LOADABLE  = -254, /* IBScanUltimate.dll cannot be loaded (no DLL, a DLL it
                                                imports missing) */
    NTGTEN_ERR_DEVICE_INFO_REFUSED   = -255, /* scanners attached, but the library refused their
                                                information: the access text DEVICEINFOACCESS */
    NTGTEN_ERR_NOT_READY             = -204,
    NTGTEN_ERR_CAPTURE_NOT_AVAILABLE = -207,
    NTGTEN_CANCELED                  = 999,
    /* Picture results without an image (all picture routines). */
    /* Refused or ended because something that is not a finger lies on the
     * platen, or no finger does (nothing the running capture reported says
     * one lies there); the guidance message was shown (refusal) or the wait
     * ended. */
    NTGTEN_NOT_A_FINGER              = 994,
    /* A picture was asked for while another one waits (from a message
     * handler during the wait): nothing written, nothing started. */
    NTGTEN_ERR_BUSY                  = 995,
    /* The capture ended without a usable image: the scanner was unplugged
     * or stopped capturing, the result had no usable image (a failing
     * status, a rolled result without its segment, a malformed image
     * record), or the device was closed during the wait. */
    NTGTEN_ERR_NO_IMAGE              = 996,
    /* No memory for the result image (or another allocation failed). */
    NTGTEN_ERR_NO_MEMORY             = 997,
    /* A null pointer where the call writes (image buffer, Init outputs,
     * keypad output): nothing written. */
    NTGTEN_ERR_INVALID_POINTER       = 998,
    /* An unexpected internal failure, traced in the log. */
    NTGTEN_ERR_INTERNAL              = 993,
    /* No result came within the picture's time limit (KLIX.env OPTION
     * PICTURETIMEOUT, default 120 s): the wait gave up. */
    NTGTEN_ERR_TIMEOUT               = 992
};
/* NTGTEN_CANCELED (999) is returned by every picture routine abandoned
 * while waiting: NTGTEN_GRABBER_freeze, the family's exit or
 * NTGTEN_MAIN_Exit from a message handler, or the rolled finger leaving the
 * platen. */

enum {
    NTGTEN_ROLL_WIDTH       = 600,
    NTGTEN_ROLL_HEIGHT      = 600,
    NTGTEN_ROLL_IMAGE_BYTES = 600 * 600,
    NTGTEN_FLAT_WIDTH       = 1576,
    NTGTEN_FLAT_HEIGHT      = 1572,
    NTGTEN_FLAT_IMAGE_BYTES = 1576 * 1572,
    NTGTEN_MAX_IMAGE_BYTES  = 1576 * 1572
};

/* The text overlay's argument block, passed by value (184 bytes). */
typedef struct NTGTEN_TEXT_BLOCK {
    int32_t  x;              /* position, client pixels of the live image window */
    int32_t  y;              /* position, client pixels of the live image window */
    int32_t  reserved;       /* not read */
    char     text[128];      /* zero-terminated, system code page */
    int32_t  fontSize;       /* handed to the scanner library's text overlay */
    char     fontName[32];   /* zero-terminated */
    int32_t  visible;        /* 0: only the earlier text is removed */
    uint32_t color;          /* 0x00BBGGRR */
} NTGTEN_TEXT_BLOCK;

/* Layout checks that C89, C99, C11 and C++ compilers of either toolchain
 * take: before C11 and C++11 a negative array size stops the build. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define NTGTEN_STATIC_ASSERT(c, m) static_assert(c, m)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define NTGTEN_STATIC_ASSERT(c, m) _Static_assert(c, m)
#else
#define NTGTEN_STATIC_JOIN2(a, b) a##b
#define NTGTEN_STATIC_JOIN(a, b) NTGTEN_STATIC_JOIN2(a, b)
#define NTGTEN_STATIC_ASSERT(c, m) typedef char NTGTEN_STATIC_JOIN(ntgten_layout_check_, __LINE__)[(c) ? 1 : -1]
#endif
NTGTEN_STATIC_ASSERT(sizeof(NTGTEN_TEXT_BLOCK) == 184, "text block is 184 bytes");
NTGTEN_STATIC_ASSERT(offsetof(NTGTEN_TEXT_BLOCK, text) == 12, "text at 12");
NTGTEN_STATIC_ASSERT(offsetof(NTGTEN_TEXT_BLOCK, fontSize) == 140, "font size at 140");
NTGTEN_STATIC_ASSERT(offsetof(NTGTEN_TEXT_BLOCK, fontName) == 144, "font name at 144");
NTGTEN_STATIC_ASSERT(offsetof(NTGTEN_TEXT_BLOCK, visible) == 176, "visible at 176");
NTGTEN_STATIC_ASSERT(offsetof(NTGTEN_TEXT_BLOCK, color) == 180, "colour at 180");

/* MAIN */
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_MAIN_Init(const char* configFile, unsigned char mode);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_MAIN_Exit(void);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_MAIN_CheckDevice(NTGTEN_BOOL flag);

/* FINGER */
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_FINGER_Init(NTGTEN_HWND hParent, int left, int top, int right, int bottom,
                                                        short* pImageHeight, short* pImageWidth, short* pRollHeight,
                                                        short* pRollWidth);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_FINGER_takePicture(unsigned char* pImage, int showOverlays);
/* Exported as "@NTGTEN_FINGER_takePicture_Old$qqspuci": use GetProcAddress. */
typedef NTGTEN_RESULT (NTGTEN_CALL *PFN_NTGTEN_takePicture_Old)(unsigned char* pImage, int showOverlays);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_FINGER_exit(void);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_FINGER_setDisplayScalFactors(double x, double y);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_FINGER_optimizeContrast(unsigned char contrast);

/* PALM ("@NTGTEN_PALM_takePicture_Old$qqspuci" likewise) */
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_PALM_Init(NTGTEN_HWND hParent, int left, int top, int right, int bottom,
                                                      short* pImageHeight, short* pImageWidth, short* pRollHeight,
                                                      short* pRollWidth);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_PALM_takePicture(unsigned char* pImage, int showOverlays);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_PALM_exit(void);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_PALM_setDisplayScalFactors(double x, double y);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_PALM_optimizeContrast(unsigned char contrast);

/* GRABBER */
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_GRABBER_live(void);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_GRABBER_freeze(void);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_GRABBER_JobKind(unsigned short kind);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_GRABBER_overlayCross(int x, int y, int halfWidth, int halfHeight,
                                                                 int visible, uint32_t color, unsigned short lineWidth);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_GRABBER_overlayQuadrangle(int x1, int y1, int x2, int y2, int x3, int y3,
                                                                      int x4, int y4, int visible, uint32_t color,
                                                                      unsigned short lineWidth);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_GRABBER_overlayText(NTGTEN_TEXT_BLOCK block);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_GRABBER_overlayLine(int x1, int y1, int x2, int y2, int visible,
                                                                uint32_t color, unsigned short lineWidth);

/* KEYPAD */
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_KEYPAD_setActiveKey(unsigned char key);
NTGTEN_API NTGTEN_RESULT NTGTEN_CALL NTGTEN_KEYPAD_getActualState(unsigned char* state);

#ifdef __cplusplus
}
#endif

#endif /* NTGTEN_API_H */
