// Automatic mode: a finger lands after the configured delay, presses, rolls
// and rests; previews come at a steady pace; the result shows what lay on
// the platen. Scripted mode stays quiet unless told.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "scale.h"
#include "sim_lib.h"
#include "sim_recorder.h"

namespace {

// Columns of a frame that hold print (a dark pixel somewhere in them).
int PrintWidth(const CopiedImage& img) {
    int first = -1, last = -1;
    for (int x = 0; x < int(img.record.width); ++x)
        for (int y = 0; y < int(img.record.height); y += 3)
            if (img.At(x, y) < 120) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

TEST(SimAutomatic, RolledFingerArrivesPressesRollsAndRests) {
    SimLib lib("Mode=automatic\r\nFingerArriveMs=300\r\n");
    const int h = lib.Open();
    Recorder rec;
    std::vector<int> rolls, phases;
    std::mutex rollsMutex;
    rec.hook = [&](const EventRecord& r) {
        if (r.event != 2) return;
        int other = 0, roll = -1, phase = -1;
        lib.IBSU_BGetRollingInfo(h, &other, &roll);
        lib.GetFingerPhase(0, &phase);
        std::lock_guard<std::mutex> lock(rollsMutex);
        rolls.push_back(roll);
        phases.push_back(phase);
    };
    rec.Register(lib, h, {2, 6, 7, 12});
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 1, 500, 4), 0);
    {
        // The finger's time line starts once the frames are drawn.
        int phase = -1;
        ASSERT_EQ(lib.GetFingerPhase(0, &phase), 0);
        EXPECT_EQ(phase, IBSIM_FINGER_AWAY);
    }
    // Placed (300 ms), pressed (600 ms), rolled (2 s): done after about 3 s.
    for (int i = 0; i < 100 * klixtest::TimeScale(); ++i) {
        Sleep(100);
        std::lock_guard<std::mutex> lock(rollsMutex);
        if (!rolls.empty() && rolls.back() == 3) break;
    }
    // Count state: too few (empty platen) then right.
    const auto counts = rec.Of(7);
    ASSERT_GE(counts.size(), 2u);
    EXPECT_EQ(counts.front().words[0], 2);
    EXPECT_EQ(counts.back().words[0], 0);
    // Qualities: absent first, good at the end, one value for a single finger.
    const auto qualities = rec.Of(6);
    ASSERT_GE(qualities.size(), 5u);
    EXPECT_EQ(qualities.front().words, std::vector<int>{0});
    EXPECT_EQ(qualities.back().words, std::vector<int>{1});
    {
        // Roll value: none, placed, rolling, done, never back to none while the finger rests.
        std::lock_guard<std::mutex> lock(rollsMutex);
        ASSERT_FALSE(rolls.empty());
        EXPECT_EQ(rolls.front(), 0);
        EXPECT_EQ(rolls.back(), 3);
        EXPECT_TRUE(std::is_sorted(rolls.begin(), rolls.end()));
        EXPECT_NE(std::find(rolls.begin(), rolls.end(), 2), rolls.end());
        // The person's finger: away, pressing, rolling, resting, in that order.
        EXPECT_TRUE(std::is_sorted(phases.begin(), phases.end()));
        for (int phase : {IBSIM_FINGER_PRESSING, IBSIM_FINGER_ROLLING, IBSIM_FINGER_RESTING})
            EXPECT_NE(std::find(phases.begin(), phases.end(), phase), phases.end()) << phase;
    }
    int phase = -1;
    ASSERT_EQ(lib.GetFingerPhase(0, &phase), 0);
    EXPECT_EQ(phase, IBSIM_FINGER_RESTING);
    // The rolled print widens as it rolls.
    // A steady stream of frames over the three seconds (fewer on a slower machine).
    const auto previews = rec.Of(2);
    ASSERT_GT(previews.size(), 20u / static_cast<unsigned>(klixtest::TimeScale()));
    int early = 0;
    for (const EventRecord& p : previews)
        if ((early = PrintWidth(p.image)) > 0) break;
    const int late = PrintWidth(previews.back().image);
    EXPECT_GT(early, 100);
    EXPECT_GT(late, early + 150);
    int touch = 0;
    ASSERT_EQ(lib.IBSU_IsTouchedFinger(h, &touch), 0);
    EXPECT_EQ(touch, 1);

    ASSERT_EQ(lib.IBSU_TakeResultImageManually(h), 0);
    ASSERT_TRUE(rec.WaitFor(12, 1, 10000));
    const EventRecord result = rec.Of(12)[0];
    EXPECT_EQ(result.words[2], 1);
    ASSERT_EQ(result.segments.size(), 1u);
    EXPECT_GE(PrintWidth(result.image), late - 10);
    // After the result: no capture, no rolling.
    int other = 0, roll = -1;
    ASSERT_EQ(lib.IBSU_BGetRollingInfo(h, &other, &roll), 0);
    EXPECT_EQ(roll, 0);
    const int previewsAtEnd = rec.Count(2);
    Sleep(300);
    EXPECT_LE(rec.Count(2), previewsAtEnd + 1);
}

// The phase is the automatic person's: there is none in scripted mode nor
// without a capture. (No automatic capture runs here: its frames would be
// drawn on the library's thread while the next test runs.)
TEST(SimAutomatic, FingerPhaseIsReadOnlyDuringAnAutomaticCapture) {
    SimLib lib("Mode=automatic\r\n");
    int phase = -1;
    EXPECT_EQ(lib.GetFingerPhase(0, &phase), IBSIM_ERR_INVALID_HANDLE);  // not open
    const int h = lib.Open();
    EXPECT_EQ(lib.GetFingerPhase(0, &phase), IBSIM_ERR_CAPTURE_NOT_ACTIVE);
    EXPECT_EQ(lib.GetFingerPhase(0, nullptr), IBSIM_ERR_INVALID_PARAM);
    EXPECT_EQ(lib.GetFingerPhase(7, &phase), IBSIM_ERR_DEVICE_NOT_FOUND);
    ASSERT_EQ(lib.SetMode(IBSIM_MODE_SCRIPTED), 0);
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 2, 500, 4), 0);
    EXPECT_EQ(lib.GetFingerPhase(0, &phase), IBSIM_ERR_NOT_SUPPORTED);
    EXPECT_EQ(phase, -1);  // not written
}

// A client that takes 250 ms over each preview (four frame periods) gets
// fewer frames, not a backlog: the result it asks for comes after at most
// the frame already on its way, not after seconds of old frames.
TEST(SimAutomatic, SlowClientGetsFewerFramesAndItsResultWithoutBacklog) {
    SimLib lib("Mode=automatic\r\nFingerArriveMs=100\r\n");
    const int h = lib.Open();
    Recorder rec;
    std::atomic<bool> requested{false};
    std::atomic<int> previewsAfterRequest{0};
    rec.hook = [&](const EventRecord& r) {
        if (r.event != 2) return;
        if (requested) ++previewsAfterRequest;
        Sleep(250);
    };
    rec.Register(lib, h, {2, 12});
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 1, 500, 4), 0);
    // 3 s: about 50 frame periods, time for about 12 slow deliveries.
    ASSERT_TRUE(rec.WaitFor(2, 3, 10000));
    Sleep(3000);
    const int previewsBefore = rec.Count(2);
    requested = true;
    ASSERT_EQ(lib.IBSU_TakeResultImageManually(h), 0);
    ASSERT_TRUE(rec.WaitFor(12, 1, 20000));
    EXPECT_GE(previewsBefore, 3);
    EXPECT_LE(previewsAfterRequest.load(), 2) << previewsBefore << " previews before the request";
}

TEST(SimAutomatic, FourFingersReportFourQualitiesAndAutomaticCaptureTakesTheResult) {
    SimLib lib("Mode=automatic\r\nFingerArriveMs=100\r\n");
    const int h = lib.Open();
    Recorder rec;
    rec.Register(lib, h, {6, 12});
    // Option bit 2: the scanner takes the result itself once the fingers settled.
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 4, 500, 4 | 2), 0);
    ASSERT_TRUE(rec.WaitFor(12, 1, 20000));
    const auto qualities = rec.Of(6);
    ASSERT_FALSE(qualities.empty());
    EXPECT_EQ(qualities.back().words, (std::vector<int>{1, 1, 1, 1}));
    const EventRecord result = rec.Of(12)[0];
    EXPECT_EQ(result.words[1], 4);
    EXPECT_EQ(result.words[2], 4);
    EXPECT_EQ(result.segments.size(), 4u);
    EXPECT_EQ(result.image.record.width, 1600u);
}

TEST(SimAutomatic, ResultBeforeTheFingerArrivesIsAnEmptyPlaten) {
    SimLib lib("Mode=automatic\r\nFingerArriveMs=5000\r\n");
    const int h = lib.Open();
    Recorder rec;
    rec.Register(lib, h, {12});
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 2, 500, 4), 0);
    Sleep(200);
    ASSERT_EQ(lib.IBSU_TakeResultImageManually(h), 0);
    ASSERT_TRUE(rec.WaitFor(12, 1, 10000));
    const EventRecord r = rec.Of(12)[0];
    EXPECT_EQ(r.words[2], 0);  // no finger
    EXPECT_EQ(*std::min_element(r.image.pixels.begin(), r.image.pixels.end()), 255);
}

TEST(SimScripted, NothingHappensUnlessTheTestSaysSo) {
    SimLib lib;
    const int h = lib.Open();
    Recorder rec;
    rec.Register(lib, h, {2, 6, 7, 12});
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 1, 500, 4), 0);
    Sleep(400);
    ASSERT_EQ(lib.WaitIdle(2000), 0);
    EXPECT_EQ(rec.Count(2) + rec.Count(6) + rec.Count(7) + rec.Count(12), 0);
    // The roll value is what the test sets.
    ASSERT_EQ(lib.SetRoll(0, 2), 0);
    int other = 0, roll = 0;
    ASSERT_EQ(lib.IBSU_BGetRollingInfo(h, &other, &roll), 0);
    EXPECT_EQ(roll, 2);
    BOOL running = FALSE;
    ASSERT_EQ(lib.IsCaptureRunning(0, &running), 0);
    EXPECT_TRUE(running);
    // Switching to automatic at run time starts the finger's arrival.
    ASSERT_EQ(lib.SetMode(IBSIM_MODE_AUTOMATIC), 0);
    ASSERT_TRUE(rec.WaitFor(2, 3, 10000));
}

}  // namespace
