// Image functions: zoom, combine, bitmap and PNG files, quality score, and
// the codecs this library does not have (WSQ, JPEG 2000).
#include <cstdio>
#include <cstring>

#include "api_common.h"
#include "sim_image.h"

using namespace sim;

namespace {

// The comparison form also refuses NaN, because NaN compares false with both bounds. So 500
// passes, while 0, -1 and 100000 itself are turned down.
bool ValidRes(double r) { return r > 0 && r < 100000; }
// A length of 0 fails here too, so an empty path is refused before any file is opened. Checks
// elsewhere test for a negative BoundedLength, which lets empty text through.
bool ValidPath(const char* path) { return BoundedLength(path, MAX_PATH) > 0; }

// Binary mode matters on Windows: text mode would turn each 0x0A byte of the picture into two
// bytes. Opening with "wb" empties a file that already exists. A failed open, a short write and a
// failed close all come back as the same status.
int WriteFileBytes(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return IBSIM_ERR_INVALID_PARAM;
    const size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
    // fclose stands first in the condition so that the file is closed even after a short write.
    // Its result counts because the last buffered bytes may reach the disk only at that point.
    const bool ok = std::fclose(f) == 0 && n == bytes.size();
    return ok ? IBSIM_STATUS_OK : IBSIM_ERR_INVALID_PARAM;
}

// A pitch of 0 means that the rows follow each other without padding, so width 800 with pitch 0
// gives a pitch of 800. The casts to int are not checked here: call ValidRecord on the same record
// first, which applies the same pitch rule.
PixelsIn FromRecord(const IBSU_ScanImage& r) {
    return PixelsIn{static_cast<const uint8_t*>(r.buffer), static_cast<int>(r.width), static_cast<int>(r.height),
                    r.pitch == 0 ? static_cast<int>(r.width) : r.pitch};
}

// The cast to long long keeps the sign of a negative pitch. Without it the two arms of the
// conditional, one unsigned and one int, would meet as unsigned, and -800 would reach ValidPixels
// as 4294966496.
bool ValidRecord(const IBSU_ScanImage& r) {
    return r.bits_per_pixel == 8 && ValidPixels(static_cast<const uint8_t*>(r.buffer), r.width, r.height,
                                                r.pitch == 0 ? static_cast<long long>(r.width) : r.pitch);
}

}  // namespace

// `out` must have room for out_width x out_height bytes, one per pixel and without row padding; no
// buffer size is passed, so this cannot be checked. With both sides limited to 20000 the product
// is at most 400,000,000, which still fits an int. ValidRecord has to pass before FromRecord is
// used.
IBSU_EXPORT IBSU_GenerateZoomOutImage(IBSU_ScanImage in, uint8_t* out, int out_width, int out_height,
                                      uint8_t background) {
    return Gate("IBSU_GenerateZoomOutImage",
                Args().Image(in).Ptr(out, "buf").Int(out_width).Int(out_height).Int(background), BODY {
        if (!ValidRecord(in) || !out || out_width <= 0 || out_height <= 0 || out_width > 20000 || out_height > 20000)
            return IBSIM_ERR_INVALID_PARAM;
        ZoomOut(FromRecord(in), out, out_width, out_height, background);
        return IBSIM_STATUS_OK;
    });
}

// There is no pitch argument, so the width is used as the pitch and the input rows must be packed:
// at width 800 the third row starts at byte 1600. A picture with padded rows has to go through
// IBSU_GenerateZoomOutImage, whose record carries a pitch. The output buffer follows the same size
// rule as there.
IBSU_EXPORT IBSU_GenerateZoomOutImageEx(const uint8_t* in, int width, int height, uint8_t* out, int out_width,
                                        int out_height, uint8_t background) {
    return Gate("IBSU_GenerateZoomOutImageEx",
                Args().Ptr(in, "buf").Int(width).Int(height).Ptr(out, "buf").Int(out_width).Int(out_height).Int(
                    background),
                BODY {
        if (!ValidPixels(in, width, height, width) || !out || out_width <= 0 || out_height <= 0 ||
            out_width > 20000 || out_height > 20000)
            return IBSIM_ERR_INVALID_PARAM;
        ZoomOut(PixelsIn{in, width, height, width}, out, out_width, out_height, background);
        return IBSIM_STATUS_OK;
    });
}

// The unsigned sizes are narrowed to int only after ValidPixels has accepted them. The whole BMP
// is built in memory before WriteFileBytes opens the path, so refused arguments leave an existing
// file as it was.
IBSU_EXPORT IBSU_SaveBitmapImage(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height, int pitch,
                                 double res_x, double res_y) {
    return Gate("IBSU_SaveBitmapImage",
                Args().Text(path, MAX_PATH).Ptr(pixels, "buf").Uint(width).Uint(height).Int(pitch).Real(res_x).Real(
                    res_y),
                BODY {
        if (!ValidPath(path) || !ValidPixels(pixels, width, height, pitch) || !ValidRes(res_x) || !ValidRes(res_y))
            return IBSIM_ERR_INVALID_PARAM;
        return WriteFileBytes(path, BuildBmp(PixelsIn{pixels, int(width), int(height), pitch}, res_x, res_y));
    });
}

// Takes the same arguments and makes the same checks as IBSU_SaveBitmapImage, but WritePng handles
// the file itself, and its status goes back to the caller unchanged.
IBSU_EXPORT IBSU_SavePngImage(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height, int pitch,
                              double res_x, double res_y) {
    return Gate("IBSU_SavePngImage",
                Args().Text(path, MAX_PATH).Ptr(pixels, "buf").Uint(width).Uint(height).Int(pitch).Real(res_x).Real(
                    res_y),
                BODY {
        if (!ValidPath(path) || !ValidPixels(pixels, width, height, pitch) || !ValidRes(res_x) || !ValidRes(res_y))
            return IBSIM_ERR_INVALID_PARAM;
        return WritePng(path, PixelsIn{pixels, int(width), int(height), pitch}, res_x, res_y);
    });
}

// The answer does not depend on the arguments: a null path or bad size gets "not supported" as
// well, never "invalid parameter". No file is created.
IBSU_EXPORT IBSU_SaveJP2Image(const char* path, const uint8_t* pixels, uint32_t width, uint32_t height, int pitch,
                              double res_x, double res_y, int quality) {
    return Gate("IBSU_SaveJP2Image",
                Args().Text(path, MAX_PATH).Ptr(pixels, "buf").Uint(width).Uint(height).Int(pitch).Real(res_x).Real(
                    res_y).Int(quality),
                BODY { return IBSIM_ERR_NOT_SUPPORTED; });
}

// `out_bmp` must hold the complete BMP file, headers and grey palette included, so a 100 x 50
// picture needs more than 5000 bytes. The caller has to size it beforehand, as no capacity is
// passed. The picture is first zoomed into a packed temporary, which is why the BMP is built with
// out_width as its pitch. Bad arguments are reported before an unknown format.
IBSU_EXPORT IBSU_SaveBitmapMem(const uint8_t* pixels, uint32_t width, uint32_t height, int pitch, double res_x,
                               double res_y, uint8_t* out_bmp, int format, uint32_t out_width, uint32_t out_height,
                               uint8_t background) {
    return Gate("IBSU_SaveBitmapMem",
                Args().Ptr(pixels, "buf").Uint(width).Uint(height).Int(pitch).Real(res_x).Real(res_y).Ptr(out_bmp, "buf")
                    .Int(format).Uint(out_width).Uint(out_height).Int(background),
                BODY {
        // Format 0: an 8-bit grey BMP file image of out_width x out_height
        // (the picture zoomed to fit on the background), BmpSize bytes.
        if (!ValidPixels(pixels, width, height, pitch) || !out_bmp || !ValidRes(res_x) || !ValidRes(res_y) ||
            out_width == 0 || out_height == 0 || out_width > 20000 || out_height > 20000)
            return IBSIM_ERR_INVALID_PARAM;
        if (format != 0) return IBSIM_ERR_NOT_SUPPORTED;
        std::vector<uint8_t> zoomed(size_t(out_width) * out_height);
        ZoomOut(PixelsIn{pixels, int(width), int(height), pitch}, zoomed.data(), int(out_width), int(out_height),
                background);
        const std::vector<uint8_t> bmp =
            BuildBmp(PixelsIn{zoomed.data(), int(out_width), int(out_height), int(out_width)}, res_x, res_y);
        std::memcpy(out_bmp, bmp.data(), bmp.size());
        return IBSIM_STATUS_OK;
    });
}

// Both outputs are cleared before the refusal, so a caller that looks at them or frees the block
// after the failure does not meet a leftover pointer or size. Either output pointer may be null.
IBSU_EXPORT IBSU_WSQEncodeMem(const uint8_t* pixels, int width, int height, int pitch, int bits_per_pixel,
                              int pixels_per_inch, double bit_rate, const char* comment, uint8_t** out,
                              int* out_size) {
    return Gate("IBSU_WSQEncodeMem",
                Args().Ptr(pixels, "buf").Int(width).Int(height).Int(pitch).Int(bits_per_pixel).Int(pixels_per_inch)
                    .Real(bit_rate).Text(comment).Ptr(out).Ptr(out_size),
                BODY {
        if (out) *out = nullptr;
        if (out_size) *out_size = 0;
        return IBSIM_ERR_NOT_SUPPORTED;
    });
}

// Refuses without looking at the path or the pixels, so no file is created and an existing one
// keeps its contents.
IBSU_EXPORT IBSU_WSQEncodeToFile(const char* path, const uint8_t* pixels, int width, int height, int pitch,
                                 int bits_per_pixel, int pixels_per_inch, double bit_rate, const char* comment) {
    return Gate("IBSU_WSQEncodeToFile",
                Args().Text(path, MAX_PATH).Ptr(pixels, "buf").Int(width).Int(height).Int(pitch).Int(bits_per_pixel)
                    .Int(pixels_per_inch).Real(bit_rate).Text(comment),
                BODY { return IBSIM_ERR_NOT_SUPPORTED; });
}

// Of the outputs only the pixel pointer is reset; width, height, pitch and the other numbers keep
// whatever the caller had in them and mean nothing after this status.
IBSU_EXPORT IBSU_WSQDecodeMem(const uint8_t* data, int size, uint8_t** pixels, int* width, int* height, int* pitch,
                              int* bits_per_pixel, int* pixels_per_inch) {
    return Gate("IBSU_WSQDecodeMem",
                Args().Ptr(data, "buf").Int(size).Ptr(pixels).Ptr(width).Ptr(height).Ptr(pitch).Ptr(bits_per_pixel).Ptr(
                    pixels_per_inch),
                BODY {
        if (pixels) *pixels = nullptr;
        return IBSIM_ERR_NOT_SUPPORTED;
    });
}

// Treats its outputs as IBSU_WSQDecodeMem does. The path is not opened, so a missing file gets the
// same status as an existing one.
IBSU_EXPORT IBSU_WSQDecodeFromFile(const char* path, uint8_t** pixels, int* width, int* height, int* pitch,
                                   int* bits_per_pixel, int* pixels_per_inch) {
    return Gate("IBSU_WSQDecodeFromFile",
                Args().Text(path, MAX_PATH).Ptr(pixels).Ptr(width).Ptr(height).Ptr(pitch).Ptr(bits_per_pixel).Ptr(
                    pixels_per_inch),
                BODY {
        if (pixels) *pixels = nullptr;
        return IBSIM_ERR_NOT_SUPPORTED;
    });
}

// The counterpart of the AllocBlock call in IBSU_CombineImage: pass the `buffer` of the combined
// record here, not the record's own address. FreeBlock decides whether the pointer is known, and
// its refusal becomes an invalid parameter.
IBSU_EXPORT IBSU_FreeMemory(void* block) {
    return Gate("IBSU_FreeMemory", Args().Ptr(block, "buf"), BODY {
        // Only blocks this library handed out (IBSU_CombineImage) can be freed.
        return FreeBlock(block) ? IBSIM_STATUS_OK : IBSIM_ERR_INVALID_PARAM;
    });
}

// The width is the sum of both plus the gap, the height that of the taller one: 800 x 750 and 400
// x 500 give 1216 x 750. All pixels start at 255, so the gap and the area under the shorter
// picture stay white. `*out` is written only after the buffer exists, so a failure leaves the
// caller's record as it was.
IBSU_EXPORT IBSU_CombineImage(IBSU_ScanImage first, IBSU_ScanImage second, int which_hand, IBSU_ScanImage* out) {
    return Gate("IBSU_CombineImage", Args().Image(first).Image(second).Int(which_hand).Ptr(out), BODY {
        // Two images side by side on white, a 16-pixel gap between them:
        // which_hand 0 (left) puts `first` on the left, 1 (right) on the right.
        // The buffer is the library's: release it with IBSU_FreeMemory.
        if (!ValidRecord(first) || !ValidRecord(second) || !out || (which_hand != 0 && which_hand != 1))
            return IBSIM_ERR_INVALID_PARAM;
        const PixelsIn a = FromRecord(which_hand == 0 ? first : second), b = FromRecord(which_hand == 0 ? second : first);
        const int gap = 16, w = a.width + gap + b.width, h = std::max(a.height, b.height);
        uint8_t* buf = static_cast<uint8_t*>(AllocBlock(size_t(w) * h));
        if (!buf) return IBSIM_ERR_INVALID_PARAM;
        std::memset(buf, 255, size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            // The height test sits in the inner condition, so rows below a shorter picture copy
            // nothing and keep the white fill. Both pictures are therefore aligned at the top.
            for (int x = 0; x < a.width && y < a.height; ++x) buf[size_t(y) * w + x] = a.At(x, y);
            // The right picture begins after the left one and the gap: with a left width of 800
            // its first column is 816.
            for (int x = 0; x < b.width && y < b.height; ++x) buf[size_t(y) * w + a.width + gap + x] = b.At(x, y);
        }
        *out = IBSU_ScanImage{};
        out->buffer = buf;
        out->width = static_cast<uint32_t>(w);
        out->height = static_cast<uint32_t>(h);
        out->pitch = w;
        out->bits_per_pixel = 8;
        return IBSIM_STATUS_OK;
    });
}

// The handle must belong to a usable device, but the pixels come from the caller and need not be
// that device's. Rows must be packed, as the width is used for the pitch. Pictures under 32 pixels
// on either side are refused.
IBSU_EXPORT IBSU_GetNFIQScore(int handle, const uint8_t* pixels, uint32_t width, uint32_t height,
                              uint8_t bits_per_pixel, int* score) {
    return Gate("IBSU_GetNFIQScore",
                Args().Int(handle).Ptr(pixels, "buf").Uint(width).Uint(height).Int(bits_per_pixel).Ptr(score), BODY {
        if (!ValidPixels(pixels, width, height, width) || bits_per_pixel != 8 || !score || width < 32 || height < 32)
            return IBSIM_ERR_INVALID_PARAM;
        return WithDevice(handle, [&](Library&, Device&, Guard& guard) {
            // From here on another thread may change or close the device. The library and device
            // parameters are left unnamed, and the code below uses nothing but the caller's
            // arguments.
            guard.Unlock();  // the estimate needs no state
            *score = EstimateQuality(PixelsIn{pixels, int(width), int(height), int(width)});
            return 0;
        });
    });
}
