#include "picture.h"

#include <cstring>

#include "beeps.h"
#include "capture_state.h"
#include "debug_log.h"
#include "held_image.h"

KLIX_HANDLE PictureDevice(const char* routine, bool initDone) {
    KLIX_HANDLE device = g_hDevice.Get();
    if (!device) {
        DebugPrint(1, "[KLIX_PD] %s : Device not open\n", routine);
        return nullptr;
    }
    if (!initDone) {
        DebugPrint(1, "[KLIX_PD] %s : Not init\n", routine);
        return nullptr;
    }
    return device;
}

void FillWhite(unsigned char* image, int bytes) { std::memset(image, 255, bytes); }

void CopyOutResult(unsigned char* image, int whiteBytes) {
    // The flag first: the size and the image were written before it.
    if (g_bResultReady.Get()) {
        const int size = g_nResultImageSize.Get();
        if (size > 0 && CopyHeldImage(image, size)) return;
    }
    FillWhite(image, whiteBytes);
}

void BeepOkOncePerPicture() {
    if (g_bRequestCancel.Get()) return;
    if (!g_bBeepOkDone.Exchange(true)) beepOk();
}
