// Image helpers behind the library's image functions.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace sim {

// A caller's pixels: width x height bytes, rows `pitch` bytes apart; a
// negative pitch means the buffer starts with the bottom row.
struct PixelsIn {
    const uint8_t* pixels;
    int width, height, pitch;
    uint8_t At(int x, int y) const {
        const int row = pitch < 0 ? height - 1 - y : y;
        return pixels[static_cast<long long>(row) * (pitch < 0 ? -pitch : pitch) + x];
    }
};

bool ValidPixels(const uint8_t* p, long long width, long long height, long long pitch);

// Scales `in` down (or up) to fit out_w x out_h keeping its aspect, centred
// on `background`; area averaging when shrinking.
void ZoomOut(const PixelsIn& in, uint8_t* out, int outW, int outH, uint8_t background);

// An 8-bit grey BMP file image (top-down rows stored bottom-up as BMP wants).
std::vector<uint8_t> BuildBmp(const PixelsIn& in, double resX, double resY);
size_t BmpSize(int width, int height);

// PNG file through the Windows Imaging Component; 0 or an IBSIM status.
int WritePng(const char* path, const PixelsIn& in, double resX, double resY);

// The quality estimate of IBSU_GetNFIQScore, 1 (best) to 5 (worst).
int EstimateQuality(const PixelsIn& in);

// Blocks handed to callers and given back through IBSU_FreeMemory.
void* AllocBlock(size_t size);
bool FreeBlock(void* block);

}  // namespace sim
