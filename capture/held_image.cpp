/*
 * Owns one heap block and changes its pointer and length together under one exclusive lock, so a
 * copy never pairs one image with another's size.
 */
#include "held_image.h"

#include <windows.h>

#include <cstring>

namespace {

SRWLOCK g_HeldImageLock = SRWLOCK_INIT;
unsigned char* g_pResultImage = nullptr;  // guarded by g_HeldImageLock
int g_nHeldBytes = 0;                     // bytes of g_pResultImage

class THeldImageGuard {
public:
    THeldImageGuard() { AcquireSRWLockExclusive(&g_HeldImageLock); }
    ~THeldImageGuard() { ReleaseSRWLockExclusive(&g_HeldImageLock); }
    THeldImageGuard(const THeldImageGuard&) = delete;
    THeldImageGuard& operator=(const THeldImageGuard&) = delete;
};

}  // namespace

// Takes ownership, so `image` must come from new[] and must not be the block already held, which
// is deleted here.
void ReplaceHeldImage(unsigned char* image, int bytes) {
    unsigned char* previous;
    {
        THeldImageGuard guard;
        previous = g_pResultImage;
        g_pResultImage = image;
        g_nHeldBytes = image ? bytes : 0;
    }
    delete[] previous;  // outside the guard: the release takes the tracker's lock
}

void ReleaseHeldImage() { ReplaceHeldImage(nullptr, 0); }

bool HeldImageExists() {
    THeldImageGuard guard;
    return g_pResultImage != nullptr;
}

bool CopyHeldImage(unsigned char* target, int bytes) {
    THeldImageGuard guard;
    if (!g_pResultImage || bytes <= 0) return false;
    // Asking for 100 bytes when 60 are held copies 60, leaves the other 40 untouched and still
    // returns true.
    std::memcpy(target, g_pResultImage, bytes < g_nHeldBytes ? bytes : g_nHeldBytes);
    return true;
}
