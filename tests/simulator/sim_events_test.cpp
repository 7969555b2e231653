// Events: every event reaches its callback with its words, on the library's
// thread; results per image type; delivery modes; release and close while
// callbacks run.
#include <gtest/gtest.h>

#include <atomic>

#include "sim_lib.h"
#include "sim_recorder.h"

namespace {

// Events 0 and 8 are left out because the first test registers them with handle 0 instead of a
// device handle.
const std::initializer_list<int> kDeviceEvents = {1, 2, 3, 4, 5, 6, 7, 9, 11, 12, 13};

// Registration takes the handle h, while the Fire calls take device index 0, so the test also
// shows that the library maps one to the other. Events are fired first and read after WaitIdle,
// because their callbacks run on another thread.
TEST(SimEvents, EveryEventReachesItsCallbackWithItsWords) {
    SimLib lib;
    ASSERT_TRUE(lib.Loaded());
    const int h = lib.Open();
    Recorder rec;
    rec.Register(lib, h, kDeviceEvents);
    rec.Register(lib, 0, {0, 8});

    const int qualities[4] = {1, 0, 2, 3};
    ASSERT_EQ(lib.FireFingerQuality(0, qualities, 4), 0);
    ASSERT_EQ(lib.FireFingerCount(0, 3), 0);
    ASSERT_EQ(lib.FirePreview(0), 0);
    // The word contains the event number, so a mix-up would show: event 4 must bring 4204, and
    // 4203 there would belong to event 3.
    for (int e : {3, 4, 9, 11, 13}) {
        const int word = 4200 + e;
        ASSERT_EQ(lib.FireEvent(0, e, &word, 1), 0);
    }
    const int values[3] = {11, 22, 33};
    ASSERT_EQ(lib.FireEvent(0, 5, values, 3), 0);
    ASSERT_EQ(lib.FireEvent(0, 1, nullptr, 0), 0);
    ASSERT_EQ(lib.FireInitProgress(0, 40), 0);
    ASSERT_EQ(lib.FireEvent(0, 0, nullptr, 0), 0);
    // No capture was begun, so this result comes from the control call alone. A status of -7
    // instead of 0 shows that the argument is carried through to word 0.
    ASSERT_EQ(lib.DeliverResult(0, -7), 0);
    // The recorder may be read only after this returns 0; before that, callbacks could still be
    // adding records.
    ASSERT_EQ(lib.WaitIdle(10000), 0);

    for (int e : {1, 2, 3, 4, 5, 6, 7, 9, 11, 12, 13}) {
        const auto r = rec.Of(e);
        // A size of exactly 1 catches a lost event and a doubled one. It is an ASSERT because r[0]
        // is read next.
        ASSERT_EQ(r.size(), 1u) << "event " << e;
        EXPECT_EQ(r[0].handle, h) << "event " << e;
        EXPECT_EQ(r[0].context, &rec);
        EXPECT_NE(r[0].thread, GetCurrentThreadId()) << "event " << e << " ran on the caller's thread";
    }
    for (int e : {3, 4, 9, 11, 13}) EXPECT_EQ(rec.Of(e)[0].words, std::vector<int>{4200 + e});
    EXPECT_EQ(rec.Of(6)[0].words, (std::vector<int>{1, 0, 2, 3}));
    EXPECT_EQ(rec.Of(7)[0].words, std::vector<int>{3});
    EXPECT_EQ(rec.Of(5)[0].words, (std::vector<int>{11, 22, 33}));
    const CopiedImage preview = rec.Of(2)[0].image;
    EXPECT_EQ(preview.record.width, 800u);
    EXPECT_EQ(preview.record.height, 750u);
    EXPECT_EQ(preview.record.pitch, 800);
    EXPECT_EQ(preview.record.bits_per_pixel, 8);
    // Event 5 was fired with three words and no picture, yet its record carries an image, so the
    // library supplies the frame itself.
    EXPECT_EQ(rec.Of(5)[0].image.record.width, 800u);
    EXPECT_EQ(rec.Of(8)[0].handle, 0);  // device index
    EXPECT_EQ(rec.Of(8)[0].words, std::vector<int>{40});
    EXPECT_EQ(rec.Of(0)[0].handle, 1);  // device count
    const EventRecord result = rec.Of(12)[0];
    EXPECT_EQ(result.words[0], -7);                          // status as given
    EXPECT_EQ(result.words[1], IBSU_IMAGE_ROLL_SINGLE_FINGER);  // no capture: rolled
    EXPECT_EQ(result.words[3], 1);                           // one segment
    EXPECT_EQ(result.segments.size(), 1u);
    EXPECT_EQ(result.extra, nullptr);
}

// One row of the table below. The width and height are exact for the result image and upper limits
// for its segments. Segments and fingers are compared with separate words of the event, words 3
// and 2.
struct ResultCase {
    const char* product;
    int type;
    int content;  // IBSIM_CONTENT_*
    unsigned width, height;
    int segments;
    int fingers;
};

class SimResults : public ::testing::TestWithParam<ResultCase> {};

// The index follows the order of the Values list below, so a new case needs its name at the same
// position in kNames. Otherwise names shift or the index runs past the array.
std::string ResultCaseName(const ::testing::TestParamInfo<ResultCase>& i) {
    static const char* const kNames[] = {"KojakRolled", "SherlockRolled", "WatsonFlat", "KojakSlap", "FivePalm"};
    return kNames[i.index];
}

TEST_P(SimResults, ResultHasTheModelsSizeAndSegments) {
    const ResultCase c = GetParam();
    // For the first case the settings line becomes "Device0=KOJAK|R1|1", which SimLib places in
    // the [Simulator] section.
    SimLib lib(std::string("Device0=") + c.product + "|R1|1\r\n");
    ASSERT_TRUE(lib.Loaded());
    const int h = lib.Open();
    // The content is chosen before the capture starts, so it is in place when the result is made.
    // With content 1 the last case expects a full 1600 by 1500 image but no fingers and no
    // segments.
    ASSERT_EQ(lib.SetFlatContent(0, c.content), 0);
    Recorder rec;
    rec.Register(lib, h, {12});
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, c.type, 500, 4), 0);
    ASSERT_EQ(lib.IBSU_TakeResultImageManually(h), 0);
    ASSERT_TRUE(rec.WaitFor(12, 1, 20000));
    const EventRecord r = rec.Of(12)[0];
    EXPECT_EQ(r.words[0], 0);
    EXPECT_EQ(r.words[1], c.type);
    EXPECT_EQ(r.words[2], c.fingers);
    EXPECT_EQ(r.words[3], c.segments);
    EXPECT_EQ(r.image.record.width, c.width);
    EXPECT_EQ(r.image.record.height, c.height);
    // A positive pitch equal to the width means rows from the top down with no padding between
    // them.
    EXPECT_EQ(r.image.record.pitch, int(c.width));
    ASSERT_EQ(int(r.segments.size()), c.segments);
    for (const CopiedImage& s : r.segments) {
        // A finger's box: smaller than the image, larger than a thumbnail.
        EXPECT_GT(s.record.width, 150u);
        EXPECT_LT(s.record.width, c.width);
        EXPECT_GT(s.record.height, 200u);
        EXPECT_LE(s.record.height, c.height);
    }
    // Starts as TRUE so that the check below fails if the call returns 0 without writing anything.
    BOOL active = TRUE;
    EXPECT_EQ(lib.IBSU_IsCaptureActive(h, &active), 0);
    EXPECT_FALSE(active);  // the result ends the capture
    int type = 0, fingers = 0;
    // The image type must stay readable after the capture has ended.
    EXPECT_EQ(lib.IBSU_GetIBSM_ResultImageInfo(h, &type, &fingers), 0);
    EXPECT_EQ(type, c.type);
}

INSTANTIATE_TEST_SUITE_P(Types, SimResults,
                         ::testing::Values(ResultCase{"KOJAK", 1, 0, 800, 750, 1, 1},
                                           ResultCase{"SHERLOCK", 1, 0, 800, 750, 1, 1},
                                           ResultCase{"WATSON MINI", 2, 0, 800, 750, 1, 1},
                                           ResultCase{"KOJAK", 4, 0, 1600, 1500, 4, 4},
                                           ResultCase{"FIVE-0", 4, 1, 1600, 1500, 0, 0}),
                         ResultCaseName);

TEST(SimEvents, NegativePitchStoresRowsBottomUp) {
    SimLib lib;
    const int h = lib.Open();
    // Of these arguments, 320 comes back below as the image width, 2 as the number of segments,
    // and 100 by 80 as the size of the second segment.
    ASSERT_EQ(lib.SetResultShape(0, 320, 200, 2, 100, 80, TRUE, -2), 0);
    Recorder rec;
    rec.Register(lib, h, {12});
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 1, 500, 4), 0);
    ASSERT_EQ(lib.IBSU_TakeResultImageManually(h), 0);
    ASSERT_TRUE(rec.WaitFor(12, 1, 10000));
    const EventRecord r = rec.Of(12)[0];
    EXPECT_EQ(r.image.record.width, 320u);
    EXPECT_EQ(r.image.record.pitch, -320);
    ASSERT_EQ(r.segments.size(), 2u);
    const CopiedImage& s = r.segments[1];
    EXPECT_EQ(s.record.width, 100u);
    EXPECT_EQ(s.record.height, 80u);
    // The magnitude is the row length in bytes and the sign gives the row order, so -100 is a
    // 100-pixel row stored bottom-up.
    EXPECT_EQ(s.record.pitch, -100);
    // Pixel (x, y) from the top is (x + y) & 0xFF; the buffer's first row is the bottom one.
    for (int y : {0, 1, 79})
        for (int x : {0, 5, 99}) EXPECT_EQ(s.At(x, y), (x + y) & 0xFF) << x << "," << y;
    // Reads memory directly, without At. The first stored byte is column 0 of row 79 counted from
    // the top, so it holds 79; a top-down buffer would hold 0 here.
    EXPECT_EQ(s.pixels[0], (0 + 79) & 0xFF);
}

TEST(SimEvents, DeliveryModesDecideWhenTheResultArrives) {
    SimLib lib;
    const int h = lib.Open();
    // Atomic because the hook writes it on the library's thread while the test thread reads it.
    std::atomic<bool> arrived{false};
    Recorder rec;
    // The hook is set before Register, so no callback can run without it.
    rec.hook = [&](const EventRecord& r) {
        if (r.event == 12) arrived = true;
    };
    rec.Register(lib, h, {12});

    // At once: the callback has returned before the request returns.
    ASSERT_EQ(lib.SetResultDelivery(0, IBSIM_RESULT_AT_ONCE, 0), 0);
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 1, 500, 4), 0);
    ASSERT_EQ(lib.IBSU_TakeResultImageManually(h), 0);
    // There is deliberately no wait here: the flag must already be set when the request returns.
    EXPECT_TRUE(arrived);
    ASSERT_EQ(rec.Count(12), 1);
    // Even a result delivered at once runs on another thread, with the caller held until it is
    // done.
    EXPECT_NE(rec.Of(12)[0].thread, GetCurrentThreadId());

    // Async after a delay: not yet when the request returns, later it is.
    arrived = false;
    // The 400 ms delay leaves room to check the flag before the result comes.
    ASSERT_EQ(lib.SetResultDelivery(0, IBSIM_RESULT_ASYNC, 400), 0);
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 1, 500, 4), 0);
    ASSERT_EQ(lib.IBSU_TakeResultImageManually(h), 0);
    EXPECT_FALSE(arrived);
    // The recorder counts from its start, so 2 means the result from the first part plus this one.
    ASSERT_TRUE(rec.WaitFor(12, 2, 10000));

    // Manual: only IBSIM_DeliverResult brings it; a second request is refused meanwhile.
    ASSERT_EQ(lib.SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0), 0);
    // Type 2 differs from the two earlier captures, so word 1 of the third record shows that it
    // belongs to this capture.
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 2, 500, 4), 0);
    ASSERT_EQ(lib.IBSU_TakeResultImageManually(h), 0);
    EXPECT_EQ(lib.IBSU_TakeResultImageManually(h), IBSIM_ERR_DEVICE_BUSY);
    // A result held for manual delivery does not keep the library busy: the wait succeeds and the
    // count stays at 2.
    EXPECT_EQ(lib.WaitIdle(5000), 0);
    EXPECT_EQ(rec.Count(12), 2);
    ASSERT_EQ(lib.DeliverResult(0, 0), 0);
    ASSERT_TRUE(rec.WaitFor(12, 3, 10000));
    EXPECT_EQ(rec.Of(12)[2].words[1], 2);
}

TEST(SimEvents, CancelDropsAPendingResult) {
    SimLib lib;
    const int h = lib.Open();
    Recorder rec;
    rec.Register(lib, h, {12});
    // The delay keeps the result pending while the cancel below is made.
    ASSERT_EQ(lib.SetResultDelivery(0, IBSIM_RESULT_ASYNC, 300), 0);
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 1, 500, 4), 0);
    ASSERT_EQ(lib.IBSU_TakeResultImageManually(h), 0);
    ASSERT_EQ(lib.IBSU_CancelCaptureImage(h), 0);
    // The first cancel ended the capture, so a second cancel and a new request are both refused
    // with the same status.
    EXPECT_EQ(lib.IBSU_CancelCaptureImage(h), IBSIM_ERR_CAPTURE_NOT_ACTIVE);
    EXPECT_EQ(lib.IBSU_TakeResultImageManually(h), IBSIM_ERR_CAPTURE_NOT_ACTIVE);
    ASSERT_EQ(lib.WaitIdle(5000), 0);
    EXPECT_EQ(rec.Count(12), 0);
}

// A slow preview callback; release and close must wait for it and then stop it.
struct Slow {
    // Callbacks running at this moment. It goes up as the first step and down as the last, so 0
    // means that none is in its body.
    std::atomic<int> inside{0};
    std::atomic<int> calls{0};
    // Counts callbacks that started after the test had set released; it must stay 0.
    std::atomic<int> afterRelease{0};
    std::atomic<bool> released{false};
};

// Marks its entry before anything else and its exit after the sleep, so the counter covers the
// whole body, including the read of the image.
void WINAPI SlowPreview(int, void* ctx, IBSU_ScanImage image) {
    Slow* s = static_cast<Slow*>(ctx);
    ++s->inside;
    if (s->released) ++s->afterRelease;
    ++s->calls;
    // Touches the last byte of the image, offset 599,999 for 800 by 750. The volatile target keeps
    // the compiler from dropping the read.
    volatile uint8_t sink = static_cast<const uint8_t*>(image.buffer)[image.width * image.height - 1];
    (void)sink;  // the buffer is readable for the whole callback
    // With a frame every 20 ms, a 15 ms callback is running about three quarters of the time, so a
    // release or close is likely to meet one.
    Sleep(15);
    --s->inside;
}

TEST(SimEvents, ReleaseAndCloseWaitForRunningCallbacksAndStopThem) {
    SimLib lib("Mode=automatic\r\nFingerArriveMs=0\r\nFrameIntervalMs=20\r\n");
    // Even rounds test release and odd rounds test close. The extra sleep grows from 0 to 15 ms in
    // steps of 3.
    for (int round = 0; round < 6; ++round) {
        const int h = lib.Open();
        // Lives on the stack for one round while the library holds its address as context.
        // Callbacks must therefore have stopped before the round ends.
        Slow slow;
        ASSERT_EQ(lib.IBSU_RegisterCallbacks(h, 2, reinterpret_cast<void*>(&SlowPreview), &slow), 0);
        ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 2, 500, 4), 0);
        while (slow.calls < 3) Sleep(5);
        Sleep(round * 3);  // land at different points of a callback
        if (round % 2 == 0) {
            ASSERT_EQ(lib.IBSU_ReleaseCallbacks(h, 2), 0);
        } else {
            ASSERT_EQ(lib.IBSU_CloseDevice(h), 0);
        }
        EXPECT_EQ(slow.inside, 0) << "returned while the callback ran";
        // Set only after the release or close has returned, so a callback that was running during
        // that call is not counted as late.
        slow.released = true;
        // Spans about seven frame periods of 20 ms, enough for a callback that is still registered
        // to show up.
        Sleep(150);
        EXPECT_EQ(slow.afterRelease, 0) << "called after release";
        // Odd rounds have closed the device already; even rounds close it here so that the next
        // round opens it anew.
        if (round % 2 == 0) {
            EXPECT_EQ(lib.IBSU_CloseDevice(h), 0);
        }
    }
}

// Calls from inside a callback: release its own event, close its own device.
struct Reentrant {
    SimLib* lib;
    int handle;
    // -100 means the inner call has not been made. A 0 seen by the test can then come only from
    // that call.
    std::atomic<int> released{-100};
    std::atomic<int> closed{-100};
};

// Registered for event 6, which is also the event it releases, so the library is asked to drop a
// callback that is still on the stack. The check of the start value keeps the call to a single
// time.
void WINAPI ReleaseInside(int handle, void* ctx, const int*, int) {
    Reentrant* r = static_cast<Reentrant*>(ctx);
    if (r->released == -100) r->released = r->lib->IBSU_ReleaseCallbacks(handle, 6);
}

// Registered for event 7. It closes the device whose callback is running, so the close cannot
// simply wait for that callback to return.
void WINAPI CloseInside(int handle, void* ctx, int) {
    Reentrant* r = static_cast<Reentrant*>(ctx);
    if (r->closed == -100) r->closed = r->lib->IBSU_CloseDevice(handle);
}

// The quality event comes first because its callback needs an open device; the count event then
// closes it. In the opposite order the release would meet a closed handle.
TEST(SimEvents, ReleaseAndCloseFromInsideACallbackDoNotDeadlock) {
    SimLib lib;
    const int h = lib.Open();
    Reentrant r{&lib, h};
    ASSERT_EQ(lib.IBSU_RegisterCallbacks(h, 6, reinterpret_cast<void*>(&ReleaseInside), &r), 0);
    ASSERT_EQ(lib.IBSU_RegisterCallbacks(h, 7, reinterpret_cast<void*>(&CloseInside), &r), 0);
    const int q = 1;
    ASSERT_EQ(lib.FireFingerQuality(0, &q, 1), 0);
    ASSERT_EQ(lib.FireFingerCount(0, 0), 0);
    ASSERT_EQ(lib.WaitIdle(5000), 0);
    EXPECT_EQ(r.released, 0);
    EXPECT_EQ(r.closed, 0);
    // The status alone could be 0 without effect; the refused handle shows that the inner close
    // really happened.
    EXPECT_EQ(lib.IBSU_IsDeviceOpened(h), IBSIM_ERR_INVALID_HANDLE);
}

}  // namespace
