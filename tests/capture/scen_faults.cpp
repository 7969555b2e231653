// Capture scenarios, child side: faults, unplug, bad input and calls from
// the client's handlers during a picture wait.
#include <windows.h>

#include <string>
#include <thread>

#include "child_support.h"
#include "scenario_child.h"
#include "sim_control.h"
#include "thread_times.h"

using namespace child;

namespace {

// The rolled result of a 500 x 700 pattern segment.
const Placement kRolled500x700 = {600, 600, 50, 0, 500, 600, 0, 50};

void OpenJobLive(int job) {
    if (job == 0) OpenPalmLive();
    else OpenFingerLive(job);
}

}  // namespace

// args: what a message handler does during a rolled picture's wait
// (job13 | job11 | palm_init). The client's buffer holds the rolled image
// and ends at a page it may not touch.
SCENARIO(canvas_fixed) {
    const std::string action = args.empty() ? "job13" : args[0];
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    OpenFingerLive(1);
    CHECK_EQ(Sim().SetResultShape(0, 1600, 1500, 1, 500, 700, FALSE, -2), 0);
    After(200, [action] {
        std::printf("handler: %s\n", action.c_str());
        if (action == "job13") NTGTEN_GRABBER_JobKind(13);
        else if (action == "job11") NTGTEN_GRABBER_JobKind(11);
        else {
            short h, w, rh, rw;
            CHECK_EQ(NTGTEN_PALM_Init(nullptr, 0, 0, 0, 0, &h, &w, &rh, &rw), 0);
        }
    });
    After(500, [] { Sim().DeliverResult(0, 0); });
    TGuardPageBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), 0);
    std::string where;
    const long bad = CountPatternMismatches(image.Data(), kRolled500x700, &where);
    if (bad) std::printf("%ld pixels differ, first %s\n", bad, where.c_str());
    CHECK_EQ(bad, 0);
    CloseAll();
}

// Null pointers where the exports write: a failure result, nothing written.
SCENARIO(null_pointers) {
    (void)args;
    OpenFingerLive(1);
    CHECK_EQ(NTGTEN_FINGER_takePicture(nullptr, 0), NTGTEN_ERR_INVALID_POINTER);
    CHECK_EQ(FingerTakePictureOld()(nullptr, 0), NTGTEN_ERR_INVALID_POINTER);
    CHECK_EQ(PalmTakePictureOld()(nullptr, 0), NTGTEN_ERR_INVALID_POINTER);
    CHECK_EQ(NTGTEN_KEYPAD_getActualState(nullptr), NTGTEN_ERR_INVALID_POINTER);
    NTGTEN_GRABBER_freeze();
    NTGTEN_FINGER_exit();
    // Each of the four Init outputs null in turn: the others stay as set.
    for (int missing = 0; missing < 4; ++missing) {
        short out[4] = {-7, -7, -7, -7};
        short* p[4] = {&out[0], &out[1], &out[2], &out[3]};
        p[missing] = nullptr;
        CHECK_EQ(NTGTEN_FINGER_Init(nullptr, 0, 0, 0, 0, p[0], p[1], p[2], p[3]), NTGTEN_ERR_INVALID_POINTER);
        CHECK_EQ(NTGTEN_PALM_Init(nullptr, 0, 0, 0, 0, p[0], p[1], p[2], p[3]), NTGTEN_ERR_INVALID_POINTER);
        CHECK(out[0] == -7 && out[1] == -7 && out[2] == -7 && out[3] == -7);
    }
    // Neither family took the refused Init.
    TClientBuffer image(NTGTEN_FLAT_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), NTGTEN_ERR_NOT_READY);
    CHECK_EQ(NTGTEN_PALM_takePicture(image.Data(), 0), NTGTEN_ERR_NOT_READY);
    CHECK(image.AllEqual(NTGTEN_FLAT_IMAGE_BYTES, 0x11));
    short h, w, rh, rw;
    CHECK_EQ(NTGTEN_PALM_Init(nullptr, 0, 0, 0, 0, &h, &w, &rh, &rw), 0);
    CHECK_EQ(NTGTEN_PALM_takePicture(nullptr, 0), NTGTEN_ERR_INVALID_POINTER);
    CloseAll();
}

// The capture looks stopped (the scanner answers the activity query with a
// failure): the picture gives up without an image; the result that comes
// later finds no picture waiting and gets no success beep.
SCENARIO(stalled_late_result) {
    (void)args;
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    OpenFingerLive(1);
    Sim().SetResultShape(0, 0, 0, 1, 500, 700, FALSE, -2);
    Sim().SetFault("IBSU_IsCaptureActive", IBSIM_ERR_DEVICE_GONE);
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), NTGTEN_ERR_NO_IMAGE);
    CHECK(image.AllEqual(NTGTEN_ROLL_IMAGE_BYTES, 255));
    CHECK(image.GuardIntact());
    Sim().ClearFaults();
    std::printf("-- late result\n");
    CHECK_EQ(Sim().DeliverResult(0, 0), 0);
    CHECK_EQ(Sim().WaitIdle(5000), 0);
    CloseAll();
}

// args: routine (finger | palm | old | old_count), unplug first (1 | 0).
// A message handler calls NTGTEN_MAIN_Exit while the picture waits (for the
// result, or for the finger count with old_count).
SCENARIO(exit_during_wait) {
    const std::string routine = args.empty() ? "finger" : args[0];
    const bool unplug = ArgInt(args, 1, 1) != 0;
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    OpenJobLive(routine == "palm" ? 0 : 1);
    if (routine == "old_count") {
        Sim().FireFingerCount(0, 1);  // the count is not right: the routine waits for it
        Sim().WaitIdle(5000);
    }
    if (unplug) After(300, [] { Sim().Plug(0, FALSE); });
    After(600, [] {
        std::printf("handler: NTGTEN_MAIN_Exit\n");
        NTGTEN_MAIN_Exit();
    });
    const int bytes = routine == "palm" ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES;
    TClientBuffer image(bytes);
    const unsigned long long start = NowMs();
    const short r = routine == "palm"     ? NTGTEN_PALM_takePicture(image.Data(), 0)
                    : routine == "finger" ? NTGTEN_FINGER_takePicture(image.Data(), 0)
                                          : FingerTakePictureOld()(image.Data(), 0);
    const unsigned long long took = NowMs() - start;
    std::printf("picture returned %d after %llu ms\n", r, took);
    CHECK_EQ(r, NTGTEN_CANCELED);
    CHECK(image.AllEqual(bytes, routine == "finger" || routine == "palm" ? 255 : 0x11));
    CHECK(image.GuardIntact());
    if (unplug) Sim().Plug(0, TRUE);
    Sim().WaitIdle(5000);
    CloseAll();
}

// args: malformed kind (IBSIM_MALFORMED_), job kind (1 rolled, 13 slap,
// 0 palm). Result kinds arrive while the picture waits: it ends at once
// without an image. Quality kinds arrive while the capture runs; a picture
// taken afterwards still works.
SCENARIO(malformed) {
    const int kind = ArgInt(args, 0, IBSIM_MALFORMED_SEGMENTS_NULL);
    const int job = ArgInt(args, 1, 1);
    const bool resultKind = kind <= IBSIM_MALFORMED_WIDTH_OVER_PITCH;
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    OpenJobLive(job);
    Sim().SetResultShape(0, 800, 750, 1, 500, 700, FALSE, -2);
    const bool rolled = job >= 1 && job <= 10;
    const int bytes = rolled ? NTGTEN_ROLL_IMAGE_BYTES : NTGTEN_FLAT_IMAGE_BYTES;
    TGuardPageBuffer image(bytes);
    auto take = [&] { return job == 0 ? NTGTEN_PALM_takePicture(image.Data(), 0) : NTGTEN_FINGER_takePicture(image.Data(), 0); };
    if (resultKind) {
        After(300, [kind] { CHECK_EQ(Sim().FireMalformed(0, kind), 0); });
        CHECK_EQ(take(), NTGTEN_ERR_NO_IMAGE);
        // White as each routine fills it: the FINGER routine 360000 bytes.
        CHECK(image.AllEqual(job == 0 ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES, 255));
    } else {
        CHECK_EQ(Sim().FireMalformed(0, kind), 0);
        CHECK_EQ(Sim().WaitIdle(5000), 0);
        After(300, [] { Sim().DeliverResult(0, 0); });
        CHECK_EQ(take(), 0);
        if (rolled) CHECK_EQ(CountPatternMismatches(image.Data(), kRolled500x700, nullptr), 0);
    }
    CloseAll();
}

// A picture asked for from a message handler while another one waits: it
// is refused and writes nothing; the waiting one gets its image.
SCENARIO(nested_picture) {
    (void)args;
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    OpenFingerLive(1);
    Sim().SetResultShape(0, 0, 0, 1, 500, 700, FALSE, -2);
    TClientBuffer inner(NTGTEN_ROLL_IMAGE_BYTES);
    short innerResult = 0, innerOld = 0;
    After(200, [&] {
        innerResult = NTGTEN_FINGER_takePicture(inner.Data(), 0);
        innerOld = FingerTakePictureOld()(inner.Data(), 0);
    });
    After(500, [] { Sim().DeliverResult(0, 0); });
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), 0);
    CHECK_EQ(CountPatternMismatches(image.Data(), kRolled500x700, nullptr), 0);
    CHECK_EQ(innerResult, NTGTEN_ERR_BUSY);
    CHECK_EQ(innerOld, NTGTEN_ERR_BUSY);
    CHECK(inner.AllEqual(NTGTEN_ROLL_IMAGE_BYTES, 0x11));
    CloseAll();
}

// A handler posts WM_QUIT during the wait (the client is closing): the wait
// goes on without spinning on the quit until the scanner's result arrives
// (from the scanner's own thread: with a quit pending, Windows hands out
// WM_QUIT before paints and timers), and the quit is left for the client's
// own loop.
SCENARIO(quit_during_wait) {
    (void)args;
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    OpenFingerLive(1);
    Sim().SetResultShape(0, 0, 0, 1, 500, 700, FALSE, -2);
    After(200, [] { PostQuitMessage(7); });
    std::thread scanner([] {
        Sleep(1500);
        Sim().DeliverResult(0, 0);
    });
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    const double cpu0 = ThreadCpuMs();
    const ULONGLONG start = GetTickCount64();
    const short r = NTGTEN_FINGER_takePicture(image.Data(), 0);
    const double wallMs = static_cast<double>(GetTickCount64() - start);
    const double cpuMs = ThreadCpuMs() - cpu0;
    scanner.join();
    std::printf("wait %.0f ms, processor time of the thread %.0f ms\n", wallMs, cpuMs);
    CHECK_EQ(r, 0);
    CHECK(wallMs >= 1400);  // the quit did not end the wait
    CHECK_EQ(CountPatternMismatches(image.Data(), kRolled500x700, nullptr), 0);
    CHECK(cpuMs < wallMs / 2);  // a wait spinning on the quit takes the whole core
    MSG quit;
    CHECK(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    CHECK_EQ(static_cast<int>(quit.wParam), 7);
    CloseAll();
}

// args: what is done while the scanner answers "is it capturing?" with a
// failure (its capture runs all the while):
//   freeze  NTGTEN_GRABBER_freeze: the capture is stopped all the same
//   exit    NTGTEN_FINGER_exit: likewise
//   live    NTGTEN_GRABBER_live, refused by the running capture: the finger
//           it reported still counts once the scanner answers again
SCENARIO(activity_unanswered) {
    const std::string what = args.empty() ? "freeze" : args[0];
    Sim().SetResultDelivery(0, IBSIM_RESULT_AT_ONCE, 0);
    OpenFingerLive(1);
    Sim().SetResultShape(0, 0, 0, 1, 500, 700, FALSE, -2);
    CHECK(Capturing());
    Sim().SetFault("IBSU_IsCaptureActive", IBSIM_ERR_INVALID_PARAM);
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    if (what == "freeze") {
        CHECK_EQ(NTGTEN_GRABBER_freeze(), 0);
        CHECK(!Capturing());
    } else if (what == "exit") {
        CHECK_EQ(NTGTEN_FINGER_exit(), 0);
        CHECK(!Capturing());
    } else {
        CHECK(NTGTEN_GRABBER_live() != 0);  // the scanner refuses a second capture
        CHECK(Capturing());
        Sim().ClearFaults();
        CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), 0);
        CHECK(CountPatternMismatches(image.Data(), kRolled500x700, nullptr) == 0);
    }
    CHECK(image.GuardIntact());
    Sim().ClearFaults();
    Sim().WaitIdle(5000);
    CloseAll();
}
