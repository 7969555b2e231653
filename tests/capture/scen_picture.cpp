// Capture scenarios, child side: the picture routines.
#include <windows.h>

#include <atomic>
#include <cwchar>
#include <string>
#include <thread>

#include "child_support.h"
#include "scale.h"
#include "scenario_child.h"
#include "sim_control.h"

using namespace child;

namespace {

// The rolled result of a 500 x 700 pattern segment.
const Placement kRolled500x700 = {600, 600, 50, 0, 500, 600, 0, 50};

// The picture of `routine` (finger|palm|old) into `image`; *took gets how
// long the call took, printed with its result.
short TimedPicture(const std::string& routine, TClientBuffer& image, unsigned long long* took) {
    const unsigned long long start = NowMs();
    const short r = routine == "palm"  ? NTGTEN_PALM_takePicture(image.Data(), 0)
                    : routine == "old" ? FingerTakePictureOld()(image.Data(), 0)
                                       : NTGTEN_FINGER_takePicture(image.Data(), 0);
    *took = NowMs() - start;
    std::printf("picture returned %d after %llu ms\n", r, *took);
    return r;
}

}  // namespace

// args: family (finger|palm), window (1|0), box (1, or 0 when KLIX.env
// switched it off: a box that still came would be closed and noted).
// Something that is not a finger lies on the platen (no finger-count event
// yet).
SCENARIO(refusal_box) {
    const bool palm = args.size() > 0 && args[0] == "palm";
    const bool window = ArgInt(args, 1, 1) != 0;
    const bool box = ArgInt(args, 2, 1) != 0;
    HWND parent = window ? ClientWindow() : nullptr;
    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), 0);
    short h, w, rh, rw;
    CHECK_EQ(palm ? NTGTEN_PALM_Init(parent, 0, 0, 320, 360, &h, &w, &rh, &rw)
                  : NTGTEN_FINGER_Init(parent, 0, 0, 320, 360, &h, &w, &rh, &rw),
             0);
    const int bytes = palm ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES;
    TClientBuffer image(bytes);
    BoxSeen seen;
    std::thread closer = CloseBoxWhenShown(palm ? kFlatCaption : kRolledCaption, seen);
    const short r = palm ? NTGTEN_PALM_takePicture(image.Data(), 0) : NTGTEN_FINGER_takePicture(image.Data(), 0);
    seen.stop = !box;
    closer.join();
    CHECK_EQ(r, NTGTEN_NOT_A_FINGER);
    CHECK(seen.found == box);
    if (box) {
        CHECK(seen.text == kGuidanceText);
        CHECK(seen.owner == parent);
    }
    CHECK(image.AllEqual(bytes, 255));
    CHECK(image.GuardIntact());
    CloseAll();
}

// args: segment width, height, negative pitch (0|1), then the expected
// placement: left, top, copy width, copy height, source column, source row.
SCENARIO(rolled_shape) {
    OpenFingerLive(1);
    CHECK_EQ(Sim().SetResultShape(0, 0, 0, 1, ArgInt(args, 0, 0), ArgInt(args, 1, 0), ArgInt(args, 2, 0), -2), 0);
    const Placement p = {600, 600, ArgInt(args, 3, 0), ArgInt(args, 4, 0), ArgInt(args, 5, 0),
                         ArgInt(args, 6, 0), ArgInt(args, 7, 0), ArgInt(args, 8, 0)};
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), 0);
    std::string where;
    const long bad = CountPatternMismatches(image.Data(), p, &where);
    if (bad) std::printf("%ld pixels differ, first %s\n", bad, where.c_str());
    CHECK_EQ(bad, 0);
    CHECK(image.GuardIntact());
    CloseAll();
}

// args: "job13" | "job11" | "nojob" | "palm", main image width, height,
// then the expected placement: left, top, copy width, copy height, and the
// result's segment count (default 1; the whole platen image is used
// whatever the count).
SCENARIO(flat_size) {
    const std::string kind = args.empty() ? "job13" : args[0];
    if (kind == "palm") {
        OpenPalmLive();
    } else {
        OpenFingerLive(kind == "job13" ? 13 : kind == "job11" ? 11 : 0);
    }
    constexpr unsigned char kFill = 7;
    CHECK_EQ(Sim().SetResultShape(0, ArgInt(args, 1, 0), ArgInt(args, 2, 0), ArgInt(args, 7, 1), 100, 100, FALSE, kFill),
             0);
    const Placement p = {NTGTEN_FLAT_WIDTH, NTGTEN_FLAT_HEIGHT, ArgInt(args, 3, 0), ArgInt(args, 4, 0),
                         ArgInt(args, 5, 0), ArgInt(args, 6, 0), 0, 0};
    TClientBuffer image(NTGTEN_FLAT_IMAGE_BYTES);
    CHECK_EQ(kind == "palm" ? NTGTEN_PALM_takePicture(image.Data(), 0) : NTGTEN_FINGER_takePicture(image.Data(), 0), 0);
    std::string where;
    const long bad = CountBlockMismatches(image.Data(), p, kFill, &where);
    if (bad) std::printf("%ld pixels differ, first %s\n", bad, where.c_str());
    CHECK_EQ(bad, 0);
    CHECK(image.GuardIntact());
    CloseAll();
}

// A rolled result without segments: no image, white, reported as such.
SCENARIO(segment_zero) {
    (void)args;
    OpenFingerLive(1);
    CHECK_EQ(Sim().SetResultShape(0, 0, 0, 0, 0, 0, FALSE, -2), 0);
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), NTGTEN_ERR_NO_IMAGE);
    CHECK(image.AllEqual(NTGTEN_ROLL_IMAGE_BYTES, 255));
    CHECK(image.GuardIntact());
    CloseAll();
}

// The finger leaves the platen while the picture waits (roll value to 0).
SCENARIO(roll_lift) {
    (void)args;
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    OpenFingerLive(1);
    Sim().SetRoll(0, 2);
    After(300, [] { Sim().SetRoll(0, 0); });
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), NTGTEN_CANCELED);
    CHECK(image.AllEqual(NTGTEN_ROLL_IMAGE_BYTES, 255));
    CHECK(!Capturing());
    CloseAll();
}

// A roll value that stays 0 does not abandon the picture.
SCENARIO(roll_stays_zero) {
    (void)args;
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    OpenFingerLive(1);
    Sim().SetResultShape(0, 0, 0, 1, 500, 700, FALSE, -2);
    Sim().SetRoll(0, 0);
    After(400, [] { Sim().DeliverResult(0, 0); });
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), 0);
    CHECK_EQ(CountPatternMismatches(image.Data(), kRolled500x700, nullptr), 0);
    CloseAll();
}

// The request fails: once because no capture runs (after the first picture),
// once through an injected fault with a capture running.
SCENARIO(request_fails) {
    (void)args;
    OpenFingerLive(1);
    Sim().SetResultShape(0, 0, 0, 1, 500, 700, FALSE, -2);
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), 0);
    CHECK_EQ(CountPatternMismatches(image.Data(), kRolled500x700, nullptr), 0);
    // A held image exists now; a failed request still hands out white.
    TClientBuffer second(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(second.Data(), 0), IBSIM_ERR_CAPTURE_NOT_ACTIVE);
    CHECK(second.AllEqual(NTGTEN_ROLL_IMAGE_BYTES, 255));
    CHECK_EQ(NTGTEN_GRABBER_live(), 0);
    // The new capture reports the finger (nothing of the first one counts).
    CHECK_EQ(Sim().FireFingerCount(0, 0), 0);
    CHECK_EQ(Sim().WaitIdle(5000), 0);
    Sim().SetFault("IBSU_TakeResultImageManually", IBSIM_ERR_DEVICE_BUSY);
    TClientBuffer third(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(third.Data(), 0), IBSIM_ERR_DEVICE_BUSY);
    CHECK(third.AllEqual(NTGTEN_ROLL_IMAGE_BYTES, 255));
    Sim().ClearFaults();
    CloseAll();
}

// args: family (finger|palm), what the client's handler calls during the
// wait (freeze|exit|main_exit).
SCENARIO(cancel_wait) {
    const bool palm = args.size() > 0 && args[0] == "palm";
    const std::string how = args.size() > 1 ? args[1] : "freeze";
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    if (palm) OpenPalmLive();
    else OpenFingerLive(1);
    After(300, [how, palm] {
        std::printf("handler: %s\n", how.c_str());
        if (how == "freeze") NTGTEN_GRABBER_freeze();
        else if (how == "exit") palm ? NTGTEN_PALM_exit() : NTGTEN_FINGER_exit();
        else NTGTEN_MAIN_Exit();
    });
    const int bytes = palm ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES;
    TClientBuffer image(bytes);
    const unsigned long long start = NowMs();
    CHECK_EQ(palm ? NTGTEN_PALM_takePicture(image.Data(), 0) : NTGTEN_FINGER_takePicture(image.Data(), 0),
             NTGTEN_CANCELED);
    std::printf("abandoned after %llu ms\n", NowMs() - start);
    CHECK(NowMs() - start < 3000);
    CHECK(image.AllEqual(bytes, 255));
    CHECK(image.GuardIntact());
    CHECK(!Capturing());
    CloseAll();
}

// args: routine (finger|old), The result is delivered before the request
// returns.
SCENARIO(early_result) {
    const bool old = !args.empty() && args[0] == "old";
    Sim().SetResultDelivery(0, IBSIM_RESULT_AT_ONCE, 0);
    OpenFingerLive(1);
    Sim().SetResultShape(0, 0, 0, 1, 500, 700, FALSE, -2);
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(old ? FingerTakePictureOld()(image.Data(), 0) : NTGTEN_FINGER_takePicture(image.Data(), 0), 0);
    std::string where;
    const long bad = CountPatternMismatches(image.Data(), kRolled500x700, &where);
    if (bad) std::printf("%ld pixels differ, first %s\n", bad, where.c_str());
    CHECK_EQ(bad, 0);
    CloseAll();
}

// args: routine (finger|palm|old). The scanner is unplugged while the
// picture waits for its result.
SCENARIO(unplug_wait) {
    const std::string routine = args.empty() ? "finger" : args[0];
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    if (routine == "palm") OpenPalmLive();
    else OpenFingerLive(1);
    After(300, [] { Sim().Plug(0, FALSE); });
    const int bytes = routine == "palm" ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES;
    TClientBuffer image(bytes);
    unsigned long long took = 0;
    const short r = TimedPicture(routine, image, &took);
    CHECK(took >= 3000 && took < 10000);
    CHECK_EQ(r, NTGTEN_ERR_NO_IMAGE);
    // The older routine leaves the buffer as it was, the others white.
    CHECK(image.AllEqual(bytes, routine == "old" ? 0x11 : 255));
    CHECK(image.GuardIntact());
    CloseAll();
}

// args: what happens during the older routine (success | count_wait_freeze |
// result_wait_freeze | result_wait_init | roll_restart | roll_restart_silent).
SCENARIO(old_routine) {
    const std::string mode = args.empty() ? "success" : args[0];
    const PFN_NTGTEN_takePicture_Old take = FingerTakePictureOld();
    CHECK(take != nullptr);
    if (mode != "success") Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    OpenFingerLive(1);
    Sim().SetResultShape(0, 0, 0, 1, 500, 700, FALSE, -2);
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    short r = 0;
    if (mode == "success") {
        r = take(image.Data(), 0);
        CHECK_EQ(r, 0);
        CHECK_EQ(CountPatternMismatches(image.Data(), kRolled500x700, nullptr), 0);
    } else if (mode == "count_wait_freeze") {
        Sim().FireFingerCount(0, 1);  // count not right: the routine waits
        Sim().WaitIdle(5000);
        After(450, [] { NTGTEN_GRABBER_freeze(); });
        r = take(image.Data(), 0);
        CHECK_EQ(r, 999);
        CHECK(image.AllEqual(NTGTEN_ROLL_IMAGE_BYTES, 0x11));
    } else if (mode == "result_wait_freeze") {
        After(300, [] { NTGTEN_GRABBER_freeze(); });
        r = take(image.Data(), 0);
        CHECK_EQ(r, NTGTEN_CANCELED);
        CHECK(image.AllEqual(NTGTEN_ROLL_IMAGE_BYTES, 0x11));
    } else if (mode == "result_wait_init") {
        After(300, [] {
            short h, w, rh, rw;
            NTGTEN_PALM_Init(nullptr, 0, 0, 0, 0, &h, &w, &rh, &rw);
        });
        r = take(image.Data(), 0);
        CHECK_EQ(r, 999);
        CHECK(image.AllEqual(NTGTEN_ROLL_IMAGE_BYTES, 0x11));
    } else if (mode == "roll_restart" || mode == "roll_restart_silent") {
        // The finger leaves: the capture starts again and the routine waits
        // for the finger count, then asks again. Silent: the scanner reports
        // no count on the lift; the restarted capture still waits for its own.
        const bool silent = mode == "roll_restart_silent";
        Sim().SetRoll(0, 2);
        After(300, [silent] {
            Sim().SetRoll(0, 0);
            if (!silent) Sim().FireFingerCount(0, 2);
        });
        After(900, [] {
            Sim().FireFingerCount(0, 0);
        });
        After(1500, [] { Sim().DeliverResult(0, 0); });
        // The second request meets the first one still pending (-12); the
        // image delivered for the first is copied, so the picture is taken.
        r = take(image.Data(), 0);
        CHECK_EQ(r, 0);
        CHECK_EQ(CountPatternMismatches(image.Data(), kRolled500x700, nullptr), 0);
    } else if (mode == "result_ends_capture") {
        // The result ends the capture, so the roll reads 0 while the result
        // handler is still at work (its beeper query held here for 150 ms):
        // no finger left the platen, and no capture is started again.
        Sim().SetRoll(0, 3);
        std::thread answer;
        After(200, [&answer] {
            CHECK_EQ(Sim().AtNextCall("IBSU_GetOperableBeeper", IBSIM_AT_CALL_HOLD, 0, FALSE), 0);
            answer = std::thread([] {
                if (Sim().WaitHeldCall(10000 * klixtest::TimeScale()) != 0) return;
                Sleep(150);
                Sim().ReleaseHeldCall();
            });
            CHECK_EQ(Sim().DeliverResult(0, 0), 0);
        });
        r = take(image.Data(), 0);
        if (answer.joinable()) answer.join();
        CHECK_EQ(r, 0);
        CHECK_EQ(CountPatternMismatches(image.Data(), kRolled500x700, nullptr), 0);
        BOOL running = TRUE;
        CHECK_EQ(Sim().IsCaptureRunning(0, &running), 0);
        CHECK(!running);
    }
    std::printf("older routine returned %d\n", r);
    CloseAll();
}

// The older palm routine runs the current finger routine.
SCENARIO(old_palm) {
    (void)args;
    const PFN_NTGTEN_takePicture_Old take = PalmTakePictureOld();
    CHECK(take != nullptr);
    OpenPalmLive();
    TClientBuffer image(NTGTEN_FLAT_IMAGE_BYTES);
    CHECK_EQ(take(image.Data(), 0), -204);  // FINGER not initialised
    CHECK(image.AllEqual(NTGTEN_FLAT_IMAGE_BYTES, 0x11));
    CloseAll();
}

// Something that is not a finger lies on the platen while a palm waits: the
// wait ends white without an error beep, the capture goes on, and its late
// result, which no picture waits for, gets no success beep.
SCENARIO(palm_non_finger_wait) {
    (void)args;
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    OpenPalmLive();
    After(300, [] { Sim().FireFingerCount(0, 3); });
    TClientBuffer image(NTGTEN_FLAT_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_PALM_takePicture(image.Data(), 0), NTGTEN_NOT_A_FINGER);
    CHECK(image.AllEqual(NTGTEN_FLAT_IMAGE_BYTES, 255));
    CHECK(Capturing());
    std::printf("-- late result\n");
    Sim().DeliverResult(0, 0);
    Sim().WaitIdle(5000);
    CloseAll();
}

// Palm Init on a scanner that cannot take a four-finger image.
SCENARIO(palm_unavailable) {
    (void)args;
    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), 0);
    short h = -7, w = -7, rh = -7, rw = -7;
    CHECK_EQ(NTGTEN_PALM_Init(ClientWindow(), 0, 0, 320, 360, &h, &w, &rh, &rw), -207);
    CHECK(h == -7 && w == -7 && rh == -7 && rw == -7);
    TClientBuffer image(NTGTEN_FLAT_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_PALM_takePicture(image.Data(), 0), -204);
    CHECK(image.AllEqual(NTGTEN_FLAT_IMAGE_BYTES, 0x11));
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
}

// args: routine (finger|palm|old), the limit in ms that KLIX.env sets
// (PICTURETIMEOUT). The result never comes, the capture keeps running.
SCENARIO(picture_timeout) {
    const std::string routine = args.empty() ? "finger" : args[0];
    const int limitMs = ArgInt(args, 1, 1000);
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    if (routine == "palm") OpenPalmLive();
    else OpenFingerLive(1);
    const int bytes = routine == "palm" ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES;
    TClientBuffer image(bytes);
    unsigned long long took = 0;
    const short r = TimedPicture(routine, image, &took);
    CHECK_EQ(r, NTGTEN_ERR_TIMEOUT);
    CHECK(took >= static_cast<unsigned long long>(limitMs));
    CHECK(took < static_cast<unsigned long long>(limitMs) + 2000ull * static_cast<unsigned long long>(klixtest::TimeScale()));
    // The capture is the client's to end (its freeze); the buffer as after
    // any picture without an image.
    CHECK(Capturing());
    CHECK(image.AllEqual(bytes, routine == "old" ? 0x11 : 255));
    CHECK(image.GuardIntact());
    CloseAll();
}
