// Synthetic prints: shapes a person recognises, ridges 9-10 pixels apart,
// the same print for the same seed; saved as PNG files to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim_lib.h"
#include "sim_recorder.h"

namespace {

// build/screenshots/ beside the build folders (not committed).
std::string ShotDir() {
    // Only the last folder level is created, so its parent must exist. The result is ignored
    // because the folder is usually left from an earlier run.
    const std::string dir = klixtest::BinDir() + "..\\..\\screenshots\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// Runs one whole capture and hands back its first event 12. Content and seed are set before the
// capture begins, because the print is made from them. The record holds its own copy of the
// pixels, so it stays usable after the device is closed. If the event doesn't arrive in time, the
// test is marked failed and an empty record comes back, so callers check for empty pixels before
// they use the image.
EventRecord TakeResult(SimLib& lib, int type, int content, uint32_t seed) {
    const int h = lib.Open();
    EXPECT_EQ(lib.SetFlatContent(0, content), 0);
    EXPECT_EQ(lib.SetSeed(0, seed), 0);
    Recorder rec;
    rec.Register(lib, h, {12});
    EXPECT_EQ(lib.IBSU_BeginCaptureImage(h, type, 500, 4), 0);
    EXPECT_EQ(lib.IBSU_TakeResultImageManually(h), 0);
    EXPECT_TRUE(rec.WaitFor(12, 1, 30000));
    EXPECT_EQ(lib.IBSU_CloseDevice(h), 0);
    const auto all = rec.Of(12);
    return all.empty() ? EventRecord() : all[0];
}

// Ridge period around (cx, cy): the grey profile across the ridges (along
// the block's mean gradient), the distance between upward crossings of its mean.
double BlockPeriod(const CopiedImage& img, int cx, int cy) {
    // The profile reaches 30 pixels from the centre and the gradients 17, and At has no bounds
    // check. The centre must therefore lie more than 30 pixels inside the image; RidgePeriod keeps
    // 60.
    double gxx = 0, gyy = 0, gxy = 0, mean = 0, var = 0;
    for (int y = cy - 16; y < cy + 16; ++y)
        for (int x = cx - 16; x < cx + 16; ++x) {
            const double gx = double(img.At(x + 1, y)) - img.At(x - 1, y);
            const double gy = double(img.At(x, y + 1)) - img.At(x, y - 1);
            gxx += gx * gx, gyy += gy * gy, gxy += gx * gy;
            mean += img.At(x, y), var += double(img.At(x, y)) * img.At(x, y);
        }
    // The block is 32 x 32, which gives 1024 pixels.
    mean /= 1024;
    // A mean above 200 is mostly white paper, and a variance below 900 means a grey spread under
    // 30, too flat for ridges. The 0 tells RidgePeriod to leave the block out.
    if (mean > 200 || var / 1024 - mean * mean < 900) return 0;  // not print
    // The two flanks of a ridge have opposite gradients, which would cancel in a plain average.
    // The squared sums work on the doubled angle, where they add up, and the half brings it back.
    // Vertical ridges give gxx > 0 with gyy = gxy = 0, so theta is 0 and the profile runs along x.
    const double theta = 0.5 * std::atan2(2 * gxy, gxx - gyy);
    const double nx = std::cos(theta), ny = std::sin(theta);
    std::vector<double> profile;
    for (int t = -30; t <= 30; ++t) profile.push_back(img.At(int(std::lround(cx + t * nx)), int(std::lround(cy + t * ny))));
    double m = 0;
    for (double v : profile) m += v;
    m /= profile.size();
    int crossings = 0, first = -1, last = -1;
    for (size_t i = 1; i < profile.size(); ++i)
        if (profile[i - 1] < m && profile[i] >= m) {
            ++crossings;
            if (first < 0) first = int(i);
            last = int(i);
        }
    // At least three crossings are needed, and n crossings enclose n - 1 periods. Crossings at 5,
    // 14, 24 and 33 give (33 - 5) / 3 = 9.33 pixels.
    return crossings > 2 ? double(last - first) / (crossings - 1) : 0;
}

// Median ridge period over the print's blocks.
double RidgePeriod(const CopiedImage& img) {
    std::vector<double> periods;
    for (int y = 60; y + 60 < int(img.record.height); y += 40)
        for (int x = 60; x + 60 < int(img.record.width); x += 40) {
            const double p = BlockPeriod(img, x, y);
            if (p > 0) periods.push_back(p);
        }
    // Too few blocks for a trustworthy median. The 0 then fails the caller's lower limit of 8.5.
    if (periods.size() < 10) return 0;
    std::sort(periods.begin(), periods.end());
    // The median keeps a few badly measured blocks, such as those where ridges bend or end, from
    // shifting the result.
    return periods[periods.size() / 2];
}

struct PrintCase {
    const char* name;
    int type, content;
};

class SimPrints : public ::testing::TestWithParam<PrintCase> {};

TEST_P(SimPrints, ResultIsAPrintWithRidgesNineToTenPixelsApart) {
    const PrintCase c = GetParam();
    SimLib lib;
    const EventRecord r = TakeResult(lib, c.type, c.content, 5);
    ASSERT_FALSE(r.image.pixels.empty());
    const CopiedImage& img = r.image;
    // Save it (top-down rows) to look at.
    const std::string path = ShotDir() + "result-" + c.name + ".png";
    ASSERT_EQ(lib.IBSU_SavePngImage(path.c_str(), img.pixels.data(), img.record.width, img.record.height,
                                    img.record.pitch, 500, 500),
              0);
    // Ridges across the print are as far apart as on skin at 500 ppi.
    const double period = RidgePeriod(img);
    // Half a pixel of slack on either side of 9 to 10 covers the whole-pixel sampling of the
    // profile.
    EXPECT_GE(period, 8.5) << c.name;
    EXPECT_LE(period, 10.5) << c.name;
    // The quality estimate calls a clear print good.
    const int h = lib.Open();
    int score = 0;
    // NFIQ runs from 1 (best) to 5 (worst), so a good print has a low score.
    ASSERT_EQ(lib.IBSU_GetNFIQScore(h, img.pixels.data(), img.record.width, img.record.height, 8, &score), 0);
    EXPECT_LE(score, 2) << c.name;
}

// The case name becomes both the test name suffix and part of the PNG file name. It must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Contents, SimPrints,
                         ::testing::Values(PrintCase{"rolled", 1, 0}, PrintCase{"flat", 2, 0},
                                           PrintCase{"slap", 4, 0}, PrintCase{"palm", 4, 1}),
                         [](const ::testing::TestParamInfo<PrintCase>& i) { return std::string(i.param.name); });

TEST(SimPrintsSeed, SameSeedSamePrintOtherSeedOtherPrint) {
    SimLib lib;
    const EventRecord a = TakeResult(lib, 2, 0, 11);
    const EventRecord b = TakeResult(lib, 2, 0, 11);
    const EventRecord c = TakeResult(lib, 2, 0, 12);
    ASSERT_FALSE(a.image.pixels.empty());
    EXPECT_EQ(a.image.pixels, b.image.pixels);
    ASSERT_EQ(a.image.pixels.size(), c.image.pixels.size());
    size_t differ = 0;
    // The bytes are promoted to int before the subtraction, so a negative difference is handled by
    // abs. A pixel counts when it is off by more than 40 grey levels, and over 5% of them must be.
    for (size_t i = 0; i < a.image.pixels.size(); ++i) differ += std::abs(a.image.pixels[i] - c.image.pixels[i]) > 40;
    EXPECT_GT(differ, a.image.pixels.size() / 20);
}

TEST(SimPrintsScore, BlankAndNoiseScoreWorst) {
    SimLib lib;
    const int h = lib.Open();
    std::vector<uint8_t> blank(400 * 400, 255), noise(400 * 400);
    uint32_t s = 1;
    // A linear congruential generator with a fixed start gives the same noise in each run. The top
    // byte is taken because the low bits of such a generator repeat after short cycles.
    for (uint8_t& v : noise) v = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 24);
    int score = 0;
    ASSERT_EQ(lib.IBSU_GetNFIQScore(h, blank.data(), 400, 400, 8, &score), 0);
    EXPECT_EQ(score, 5);
    ASSERT_EQ(lib.IBSU_GetNFIQScore(h, noise.data(), 400, 400, 8, &score), 0);
    EXPECT_GE(score, 4);
}

}  // namespace
