// Image functions: zoom, bitmap file and memory, PNG file, combine and free.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "sim_lib.h"

namespace {

// Rows are identical and run from 0 at the left to 255 at the right. For w = 30, column 15 gives
// 15 * 255 / 29 = 131 and column 29 gives 255. The width must be at least 2, because the divisor
// is w - 1.
std::vector<uint8_t> Gradient(int w, int h) {
    std::vector<uint8_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = static_cast<uint8_t>((x * 255) / (w - 1));
    return p;
}

// Binary mode keeps line-end bytes as they were written. A file that cannot be opened gives an
// empty string, which the size checks in the tests then catch.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Copies the bytes because the offset may not be aligned. The result is in the machine's byte
// order, which on Windows matches the little-endian fields of a BMP. The caller must make sure
// that four bytes exist at the offset.
uint32_t U32(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

// PNG stores numbers with the high byte first: 00 00 00 40 gives 64. Reading through uint8_t keeps
// bytes above 127 from turning negative.
uint32_t BigEndian(const std::string& s, size_t at) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// A 200 by 100 picture fits a 100 by 100 output as 100 by 50, leaving bands of 25 rows above and
// below. Row 0 is therefore background and row 50 is picture.
TEST(SimImages, ZoomOutKeepsTheAspectOnTheBackground) {
    SimLib lib;
    const std::vector<uint8_t> in = Gradient(200, 100);
    // Four extra bytes hold a marker that shows a write past the end.
    std::vector<uint8_t> out(100 * 100 + 4, 0xA5);
    ASSERT_EQ(lib.IBSU_GenerateZoomOutImageEx(in.data(), 200, 100, out.data(), 100, 100, 7), 0);
    EXPECT_EQ(out[0], 7);                        // band above the picture
    EXPECT_EQ(out[50 * 100 + 0], 0);             // left edge of the gradient
    EXPECT_GE(out[50 * 100 + 99], 250);          // right edge
    EXPECT_EQ(out[100 * 100], 0xA5);             // nothing beyond the output
    IBSU_ScanImage rec = {};
    rec.buffer = in.data();
    rec.width = 200;
    rec.height = 100;
    rec.pitch = -200;  // bottom-up: same picture, rows reversed (this one has equal rows)
    rec.bits_per_pixel = 8;
    std::vector<uint8_t> out2(100 * 100);
    ASSERT_EQ(lib.IBSU_GenerateZoomOutImage(rec, out2.data(), 100, 100, 7), 0);
    EXPECT_EQ(out2, std::vector<uint8_t>(out.begin(), out.begin() + 100 * 100));
}

TEST(SimImages, BitmapFileAndMemoryAreGreyBmps) {
    SimLib lib;
    const std::vector<uint8_t> in = Gradient(30, 20);
    const std::string path = lib.Dir().Path() + "g.bmp";
    ASSERT_EQ(lib.IBSU_SaveBitmapImage(path.c_str(), in.data(), 30, 20, 30, 500, 500), 0);
    const std::string bmp = Slurp(path);
    // The pixels start at 14 + 40 + 1024 = 1078, after the two headers and a palette of 256
    // entries. Rows are padded to a multiple of 4, so 30 pixels take 32 bytes.
    ASSERT_EQ(bmp.size(), 1078u + 32 * 20);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(U32(bmp, 18), 30u);     // width
    EXPECT_EQ(U32(bmp, 22), 20u);     // height (bottom-up rows)
    // 500 / 0.0254 = 19685.04, stored as a whole number.
    EXPECT_EQ(U32(bmp, 38), 19685u);  // 500 ppi in pixels per metre
    EXPECT_EQ(uint8_t(bmp[1078 + 29]), 255);  // last pixel of a row

    // Rows of 16 need no padding, so the bitmap takes 1078 + 256 = 1334 bytes and the marker bytes
    // begin right after it.
    std::vector<uint8_t> mem(1078 + 16 * 16 + 8, 0xA5);
    ASSERT_EQ(lib.IBSU_SaveBitmapMem(in.data(), 30, 20, 30, 500, 500, mem.data(), 0, 16, 16, 255), 0);
    EXPECT_EQ(mem[0], 'B');
    uint32_t w;
    std::memcpy(&w, mem.data() + 18, 4);
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(mem[1078 + 16 * 16], 0xA5);
}

TEST(SimImages, PngFileThroughTheImagingComponent) {
    SimLib lib;
    const std::vector<uint8_t> in = Gradient(64, 48);
    const std::string path = lib.Dir().Path() + "g.png";
    ASSERT_EQ(lib.IBSU_SavePngImage(path.c_str(), in.data(), 64, 48, 64, 500, 500), 0);
    const std::string png = Slurp(path);
    // 8 bytes of signature and 25 of the IHDR chunk make 33. This must hold before the fixed
    // offsets below are read.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian(png, 16), 64u);
    EXPECT_EQ(BigEndian(png, 20), 48u);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 0);  // grey
    EXPECT_EQ(lib.IBSU_SavePngImage((lib.Dir().Path() + "no\\such\\dir\\x.png").c_str(), in.data(), 64, 48, 64, 500,
                                    500),
              IBSIM_ERR_INVALID_PARAM);
}

TEST(SimImages, CombinedImageIsTheLibrarysToFree) {
    SimLib lib;
    const std::vector<uint8_t> a(40 * 30, 10), b(20 * 50, 200);
    IBSU_ScanImage ra = {}, rb = {}, out = {};
    ra.buffer = a.data(), ra.width = 40, ra.height = 30, ra.pitch = 40, ra.bits_per_pixel = 8;
    rb.buffer = b.data(), rb.width = 20, rb.height = 50, rb.pitch = 20, rb.bits_per_pixel = 8;
    ASSERT_EQ(lib.IBSU_CombineImage(ra, rb, 0, &out), 0);
    // The images stand side by side with a gap of 16 columns: 40 + 16 + 20 = 76. The height is
    // that of the taller one.
    EXPECT_EQ(out.width, 40u + 16 + 20);
    EXPECT_EQ(out.height, 50u);
    const uint8_t* p = static_cast<const uint8_t*>(out.buffer);
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[40 + 16], 200);
    EXPECT_EQ(p[45 * out.width + 0], 255);  // below the shorter image
    EXPECT_EQ(lib.IBSU_FreeMemory(const_cast<void*>(out.buffer)), 0);
    // The memory is gone by now, so only the pointer's value is passed; the library has to
    // recognise that it no longer owns it.
    EXPECT_EQ(lib.IBSU_FreeMemory(const_cast<void*>(out.buffer)), IBSIM_ERR_INVALID_PARAM);  // once only
    ASSERT_EQ(lib.IBSU_CombineImage(ra, rb, 1, &out), 0);
    EXPECT_EQ(static_cast<const uint8_t*>(out.buffer)[0], 200);  // right hand: the first goes right
    EXPECT_EQ(lib.IBSU_FreeMemory(const_cast<void*>(out.buffer)), 0);
}

}  // namespace
