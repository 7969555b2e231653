// The held result image's guard: a result replacing the image while the
// client's thread copies it out never hands out a mixture of two images.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "held_image.h"
#include "mem_mgr.h"

namespace {

constexpr int kBytes = 360000;

unsigned char* NewImage(unsigned char value) {
    unsigned char* image = new ("uKLIX_PD", __LINE__) unsigned char[kBytes];
    std::fill(image, image + kBytes, value);
    return image;
}

TEST(HeldImage, CopyDuringReplacementIsNeverTorn) {
    ReplaceHeldImage(NewImage(1), kBytes);
    std::atomic<bool> stop{false};
    std::thread scanner([&] {
        // Plays the result event: a new whole image each time.
        for (unsigned v = 2; !stop; ++v) ReplaceHeldImage(NewImage(static_cast<unsigned char>(v)), kBytes);
    });
    std::vector<unsigned char> copy(kBytes);
    int torn = 0, copies = 0;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_TRUE(CopyHeldImage(copy.data(), kBytes));
        ++copies;
        for (int k = 1; k < kBytes; k += 997)
            if (copy[k] != copy[0]) {
                ++torn;
                break;
            }
    }
    stop = true;
    scanner.join();
    EXPECT_EQ(torn, 0) << "of " << copies << " copies";
    ReleaseHeldImage();
    EXPECT_FALSE(HeldImageExists());
    EXPECT_EQ(CurMemAllocationCount, 0);
}

TEST(HeldImage, CopyNeverExceedsTheHeldImage) {
    ReplaceHeldImage(NewImage(9), kBytes);
    std::vector<unsigned char> target(kBytes + 64, 0xA5);
    // Asked for more than is held (a flat size against a rolled image).
    ASSERT_TRUE(CopyHeldImage(target.data(), 2477472));
    EXPECT_EQ(target[kBytes - 1], 9);
    EXPECT_EQ(target[kBytes], 0xA5);
    ReleaseHeldImage();
    EXPECT_FALSE(CopyHeldImage(target.data(), kBytes));
    EXPECT_EQ(CurMemAllocationCount, 0);
}

}  // namespace
