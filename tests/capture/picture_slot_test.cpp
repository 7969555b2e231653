// The picture slot between the result event and the picture request, and
// the guard of every export and handler, in-process (the capture code
// linked in).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "capture_state.h"
#include "export_guard.h"
#include "mem_mgr.h"
#include "picture_slot.h"

namespace {

constexpr CanvasShape kRolled = {600, 600};
constexpr CanvasShape kFlat = {1576, 1572};

// Each test starts from a newly initialised slot. TearDown closes first, because a test may end,
// or stop at a failed ASSERT, with its picture still open; only then is the slot shut down and the
// tracker expected to be back at 0.
class PictureSlot : public ::testing::Test {
protected:
    void SetUp() override { InitPictureSlot(); }
    void TearDown() override {
        ClosePicture(nullptr);
        ShutdownPictureSlot(false);
        EXPECT_EQ(CurMemAllocationCount, 0);
    }
};

// Plays the result event: claims the waiting picture and fills its canvas.
bool DeliverFilled(unsigned char value, bool image = true) {
    // When the claim is refused nothing is filled or concluded, so false tells the test that the
    // result was dropped.
    CanvasShape shape = {0, 0};
    unsigned char* canvas = ClaimPicture(&shape);
    if (!canvas) return false;
    std::memset(canvas, value, static_cast<size_t>(shape.Bytes()));
    ConcludePicture(image);
    return true;
}

// Takes the slot through its states in order. A claim is refused without a picture and after a
// mere reservation, succeeds once after ArmPicture, and is refused again once the picture is
// concluded.
TEST_F(PictureSlot, ResultIsKeptOnlyForAWaitingPicture) {
    EXPECT_FALSE(DeliverFilled(1));  // no picture at all
    ASSERT_EQ(ReservePicture(kRolled), ReserveResult::Reserved);
    EXPECT_FALSE(DeliverFilled(1));  // reserved, not yet asked for
    ArmPicture();
    EXPECT_TRUE(DeliverFilled(7));
    EXPECT_FALSE(DeliverFilled(8));  // a second result for the same picture is not taken
    EXPECT_TRUE(PictureConcluded());
    std::vector<unsigned char> target(600 * 600 + 4096, 0xA5);
    ASSERT_TRUE(ClosePicture(target.data()));
    EXPECT_EQ(target[0], 7);
    EXPECT_EQ(target[600 * 600 - 1], 7);
    EXPECT_EQ(target[600 * 600], 0xA5);  // never more than the picture's canvas
    EXPECT_FALSE(PictureOpen());
}

// The shape goes into the claim as zeros and must come back as the reserved 1576 x 1572. A target
// of 16 bytes is enough although the canvas is far larger, because a picture concluded without an
// image is not copied.
TEST_F(PictureSlot, CanvasIsTheOneFixedAtTheReservation) {
    ASSERT_EQ(ReservePicture(kFlat), ReserveResult::Reserved);
    ArmPicture();
    CanvasShape shape = {0, 0};
    ASSERT_NE(ClaimPicture(&shape), nullptr);
    EXPECT_EQ(shape.width, 1576);
    EXPECT_EQ(shape.height, 1572);
    ConcludePicture(false);
    std::vector<unsigned char> target(16, 0x11);
    EXPECT_FALSE(ClosePicture(target.data()));  // concluded without an image: nothing written
    EXPECT_EQ(target[0], 0x11);
}

// The refused second reservation must not allocate anything. After the close, a reservation of the
// larger kFlat still leaves one tracked block, so canvases do not pile up when the shape changes.
TEST_F(PictureSlot, SecondReservationIsBusyAndTheCanvasIsReused) {
    ASSERT_EQ(ReservePicture(kRolled), ReserveResult::Reserved);
    EXPECT_EQ(ReservePicture(kRolled), ReserveResult::Busy);
    EXPECT_EQ(CurMemAllocationCount, 1);
    ClosePicture(nullptr);
    ASSERT_EQ(ReservePicture(kFlat), ReserveResult::Reserved);
    EXPECT_EQ(CurMemAllocationCount, 1);
}

TEST_F(PictureSlot, CloseWaitsForABuildUnderWay) {
    std::vector<unsigned char> target(600 * 600, 0);
    // Each round fills with its own value, 1 to 20, so bytes left over from the round before
    // cannot pass for the new image.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(ReservePicture(kRolled), ReserveResult::Reserved);
        ArmPicture();
        std::atomic<bool> claimed{false};
        std::thread scanner([&] {
            CanvasShape shape = {0, 0};
            unsigned char* canvas = ClaimPicture(&shape);
            // Raised after the claim and before the fill, so the main thread calls ClosePicture
            // while the canvas is still being written. Raised before the claim, it could let the
            // close come first and leave the scanner without a canvas.
            claimed = true;
            // Half now, half after a while: a copy in between would be torn.
            std::memset(canvas, round + 1, static_cast<size_t>(shape.Bytes()) / 2);
            Sleep(20);
            std::memset(canvas + shape.Bytes() / 2, round + 1, static_cast<size_t>(shape.Bytes()) / 2);
            ConcludePicture(true);
        });
        while (!claimed) Sleep(0);
        ASSERT_TRUE(ClosePicture(target.data()));
        scanner.join();
        // The first byte lies in the half written at once and the last in the half written after
        // the sleep. A close that did not wait would find the old value in the last byte.
        EXPECT_EQ(target[0], round + 1);
        EXPECT_EQ(target[600 * 600 - 1], round + 1) << "round " << round;
    }
}

// A release during an open picture is put off, not refused: the canvas stays for the delivery and
// the copy, and ClosePicture then frees it without a second ReleaseCanvas.
TEST_F(PictureSlot, ReleaseDuringAPictureWaitsForItsClose) {
    ASSERT_EQ(ReservePicture(kRolled), ReserveResult::Reserved);
    ArmPicture();
    ReleaseCanvas();  // NTGTEN_MAIN_Exit from a message handler during the wait
    EXPECT_TRUE(CanvasAllocated());
    ASSERT_TRUE(DeliverFilled(3));
    std::vector<unsigned char> target(600 * 600, 0);
    ASSERT_TRUE(ClosePicture(target.data()));
    EXPECT_EQ(target[600 * 600 - 1], 3);
    EXPECT_FALSE(CanvasAllocated());
    EXPECT_EQ(CurMemAllocationCount, 0);
}

TEST_F(PictureSlot, NoMemoryLeavesTheSlotFree) {
    // Covers both ways an allocation can fail, without and with an exception; the slot must report
    // NoMemory for either. Only one failure is requested, so the next reservation succeeds.
    for (bool throwing : {false, true}) {
        FailCanvasAllocationsForTest(1, throwing);
        EXPECT_EQ(ReservePicture(kRolled), ReserveResult::NoMemory);
        EXPECT_FALSE(PictureOpen());
        EXPECT_EQ(ReservePicture(kRolled), ReserveResult::Reserved);
        ClosePicture(nullptr);
        // Without this the second round could reuse the kept canvas, make no allocation and never
        // meet the forced failure.
        ReleaseCanvas();
    }
}

// A normal result passes through unchanged and bad_alloc has a code of its own. Anything else
// thrown, even a plain int that is no std::exception, becomes NTGTEN_ERR_INTERNAL.
TEST(ExportGuard, ExceptionsBecomeResultsAndTraceLines) {
    EXPECT_EQ(GuardedExport("t()", []() -> NTGTEN_RESULT { return 5; }), 5);
    EXPECT_EQ(GuardedExport("t()", []() -> NTGTEN_RESULT { throw std::bad_alloc(); }), NTGTEN_ERR_NO_MEMORY);
    EXPECT_EQ(GuardedExport("t()", []() -> NTGTEN_RESULT { throw std::runtime_error("x"); }), NTGTEN_ERR_INTERNAL);
    EXPECT_EQ(GuardedExport("t()", []() -> NTGTEN_RESULT { throw 1; }), NTGTEN_ERR_INTERNAL);
    // A handler has no result to compare, so the flag proves that the body ran up to its throw. An
    // exception that got out of GuardedHandler would fail the test by itself.
    bool ran = false;
    GuardedHandler("h()", [&] {
        ran = true;
        throw std::bad_alloc();
    });
    EXPECT_TRUE(ran);
    GuardedHandler("h()", [] { throw std::logic_error("x"); });
}

}  // namespace
