/*
 * Checks, scales, encodes and grades 8-bit grey images, and tracks memory blocks lent to callers.
 * The pixel functions read through PixelsIn::At, which settles the row order for a negative pitch,
 * and rely on sizes that ValidPixels accepts. The block functions are separate and share one
 * locked set of live addresses.
 */
#include "sim_image.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "sim_sync.h"

namespace sim {

// Taking long long lets the lowest int pitch be negated without overflow. The limit of 20000 a
// side keeps width times height within an int.
bool ValidPixels(const uint8_t* p, long long width, long long height, long long pitch) {
    const long long apitch = pitch < 0 ? -pitch : pitch;
    return p && width > 0 && height > 0 && width <= 20000 && height <= 20000 && apitch >= width;
}

// The smaller ratio sets the scale: 1600 x 1500 into 400 x 400 takes 0.25, so 400 x 375 pixels
// with 12 background rows above and 13 below.
void ZoomOut(const PixelsIn& in, uint8_t* out, int outW, int outH, uint8_t background) {
    std::memset(out, background, size_t(outW) * outH);
    const double scale = std::min(double(outW) / in.width, double(outH) / in.height);
    const int w = std::max(1, std::min(outW, int(in.width * scale))), h = std::max(1, std::min(outH, int(in.height * scale)));
    const int ox = (outW - w) / 2, oy = (outH - h) / 2;
    for (int y = 0; y < h; ++y) {
        // When enlarging, this range would often be empty, so it is widened to one source row,
        // which then simply repeats.
        const int sy0 = int(double(y) * in.height / h), sy1 = std::max(sy0 + 1, int(double(y + 1) * in.height / h));
        for (int x = 0; x < w; ++x) {
            const int sx0 = int(double(x) * in.width / w), sx1 = std::max(sx0 + 1, int(double(x + 1) * in.width / w));
            unsigned sum = 0, n = 0;
            for (int sy = sy0; sy < sy1 && sy < in.height; ++sy)
                for (int sx = sx0; sx < sx1 && sx < in.width; ++sx, ++n) sum += in.At(sx, sy);
            out[size_t(oy + y) * outW + ox + x] = static_cast<uint8_t>(n ? sum / n : background);
        }
    }
}

size_t BmpSize(int width, int height) {
    return sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) +
           size_t((width + 3) & ~3) * height;
}

std::vector<uint8_t> BuildBmp(const PixelsIn& in, double resX, double resY) {
    std::vector<uint8_t> file(BmpSize(in.width, in.height), 0);
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    const size_t header = sizeof fh + sizeof ih + 256 * sizeof(RGBQUAD);
    fh.bfType = 0x4D42;
    fh.bfSize = static_cast<DWORD>(file.size());
    fh.bfOffBits = static_cast<DWORD>(header);
    ih.biSize = sizeof ih;
    ih.biWidth = in.width;
    ih.biHeight = in.height;  // bottom-up
    ih.biPlanes = 1;
    ih.biBitCount = 8;
    ih.biCompression = BI_RGB;
    ih.biSizeImage = static_cast<DWORD>(file.size() - header);
    ih.biXPelsPerMeter = static_cast<LONG>(resX * 39.3701 + 0.5);  // pixels per inch to per metre
    ih.biYPelsPerMeter = static_cast<LONG>(resY * 39.3701 + 0.5);
    ih.biClrUsed = 256;
    std::memcpy(file.data(), &fh, sizeof fh);
    std::memcpy(file.data() + sizeof fh, &ih, sizeof ih);
    RGBQUAD* pal = reinterpret_cast<RGBQUAD*>(file.data() + sizeof fh + sizeof ih);
    for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    // Rows are padded to a multiple of 4 bytes as in BmpSize, so 801 pixels take 804; the padding
    // keeps the vector's zeros.
    const size_t stride = size_t((in.width + 3) & ~3);
    for (int y = 0; y < in.height; ++y) {
        uint8_t* dst = file.data() + header + stride * (in.height - 1 - y);
        for (int x = 0; x < in.width; ++x) dst[x] = in.At(x, y);
    }
    return file;
}

// Blocks of 16 x 16 pixels: a block is print when its grey values vary; its
// clarity is how much one gradient direction dominates (ridges run one way).
// The score grades the mean clarity of the print blocks and how much of the
// image they cover: 1 clear and large, 5 unclear or hardly any print.
int EstimateQuality(const PixelsIn& in) {
    const int bs = 16;
    double claritySum = 0;
    int printBlocks = 0, blocks = 0;
    // Blocks keep one pixel away from the borders because the gradients read a neighbour on each
    // side. An image under 18 pixels either way has no block and scores 5.
    for (int by = 1; by + bs < in.height; by += bs)
        for (int bx = 1; bx + bs < in.width; bx += bs) {
            ++blocks;
            double gxx = 0, gyy = 0, gxy = 0, mean = 0, var = 0;
            for (int y = by; y < by + bs; ++y)
                for (int x = bx; x < bx + bs; ++x) {
                    const double gx = double(in.At(x + 1, y)) - in.At(x - 1, y);
                    const double gy = double(in.At(x, y + 1)) - in.At(x, y - 1);
                    gxx += gx * gx;
                    gyy += gy * gy;
                    gxy += gx * gy;
                    const double v = in.At(x, y);
                    mean += v;
                    var += v * v;
                }
            const double n = bs * bs;
            mean /= n;
            var = var / n - mean * mean;
            if (var < 200 || mean > 235) continue;  // background
            ++printBlocks;
            // Gives 1 when all gradients share one direction (upright ridges: gyy and gxy are 0)
            // and near 0 when they spread evenly. The tiny addend avoids 0 / 0 in a one-pixel
            // checkerboard, whose differences all vanish.
            const double coherence = std::sqrt((gxx - gyy) * (gxx - gyy) + 4 * gxy * gxy) / (gxx + gyy + 1e-9);
            claritySum += coherence;
        }
    if (printBlocks < 4 || blocks == 0) return 5;
    const double clarity = claritySum / printBlocks;
    const double cover = double(printBlocks) / blocks;
    const double q = clarity * std::min(1.0, cover * 4);  // a quarter of the image is a full print
    // Clarity 0.8 with a fifth of the blocks print gives 0.8 * 0.8 = 0.64, grade 2.
    return q > 0.7 ? 1 : q > 0.55 ? 2 : q > 0.4 ? 3 : q > 0.25 ? 4 : 5;
}

namespace {
Lock g_blocksLock;
std::set<void*> g_blocks;
}  // namespace

void* AllocBlock(size_t size) {
    // malloc(0) may return null, which would look like a failure.
    void* p = std::malloc(size ? size : 1);
    if (!p) return nullptr;
    Guard guard(g_blocksLock);
    g_blocks.insert(p);
    return p;
}

// Null, a foreign pointer or a second release is not in g_blocks and answers false. The address
// leaves the set before free, since afterwards malloc could give it to another thread and a late
// erase would drop that new entry.
bool FreeBlock(void* block) {
    {
        Guard guard(g_blocksLock);
        if (!g_blocks.erase(block)) return false;
    }
    std::free(block);
    return true;
}

}  // namespace sim
