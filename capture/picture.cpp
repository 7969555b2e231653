#include "picture.h"

#include <cstring>

#include "beeps.h"
#include "capture_state.h"
#include "held_image.h"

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
