// Capture scenarios, child side: what a picture tells the client. The result
// event's status, the state a new capture starts from, an empty platen, a
// quit posted during the wait, and the success beep's moment.
#include <windows.h>

#include <atomic>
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
// A flat result: an 800 x 750 block of one grey on the 1576 x 1572 canvas.
constexpr unsigned char kFlatFill = 7;
const Placement kFlat800x750 = {NTGTEN_FLAT_WIDTH, NTGTEN_FLAT_HEIGHT, 388, 411, 800, 750, 0, 0};

bool Rolled(int job) { return job >= 1 && job <= 10; }

// The result shape whose image the checks below know.
void ShapeResults(bool rolled) {
    if (rolled) CHECK_EQ(Sim().SetResultShape(0, 0, 0, 1, 500, 700, FALSE, -2), 0);
    else CHECK_EQ(Sim().SetResultShape(0, 800, 750, 1, 100, 100, FALSE, kFlatFill), 0);
}

bool IsResultImage(const unsigned char* image, bool rolled) {
    std::string where;
    const long bad = rolled ? CountPatternMismatches(image, kRolled500x700, &where)
                            : CountBlockMismatches(image, kFlat800x750, kFlatFill, &where);
    if (bad) std::printf("%ld pixels differ, first %s\n", bad, where.c_str());
    return bad == 0;
}

// routine: finger | palm | old (the older finger routine).
short TakePicture(const std::string& routine, unsigned char* image) {
    if (routine == "palm") return NTGTEN_PALM_takePicture(image, 0);
    if (routine == "old") return FingerTakePictureOld()(image, 0);
    return NTGTEN_FINGER_takePicture(image, 0);
}

// MAIN_Init, the family's Init (a palm for job 0), the job kind and live,
// with nothing reported by the scanner yet.
void OpenLiveSilent(int job, HWND parent) {
    short h, w, rh, rw;
    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), 0);
    if (job == 0) {
        CHECK_EQ(NTGTEN_PALM_Init(parent, 0, 0, 320, 360, &h, &w, &rh, &rw), 0);
    } else {
        CHECK_EQ(NTGTEN_FINGER_Init(parent, 0, 0, 320, 360, &h, &w, &rh, &rw), 0);
        NTGTEN_GRABBER_JobKind(static_cast<unsigned short>(job));
    }
    CHECK_EQ(NTGTEN_GRABBER_live(), 0);
}

// A picture that may be refused: the guidance box, if it comes, is closed
// from another thread; returns the result.
short RefusedPicture(const std::string& routine, unsigned char* image, bool palmCaption, BoxSeen& seen) {
    std::thread closer = CloseBoxWhenShown(palmCaption ? kFlatCaption : kRolledCaption, seen);
    const short r = TakePicture(routine, image);
    seen.stop = true;
    closer.join();
    return r;
}

}  // namespace

// args: routine (finger | palm | old), status word of the result event.
SCENARIO(result_status) {
    const std::string routine = args.empty() ? "finger" : args[0];
    const int status = ArgInt(args, 1, IBSIM_ERR_DEVICE_GONE);
    const bool palm = routine == "palm";
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    if (palm) OpenPalmLive();
    else OpenFingerLive(1);
    ShapeResults(!palm);
    After(300, [status] { CHECK_EQ(Sim().DeliverResult(0, status), 0); });
    const int bytes = palm ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES;
    TClientBuffer image(bytes);
    const short r = TakePicture(routine, image.Data());
    std::printf("picture returned %d for a result of status %d\n", r, status);
    if (status < 0) {
        CHECK_EQ(r, NTGTEN_ERR_NO_IMAGE);
        // The older routine leaves the buffer as it was, the others white.
        CHECK(image.AllEqual(bytes, routine == "old" ? 0x11 : 255));
    } else {
        CHECK_EQ(r, 0);
        CHECK(IsResultImage(image.Data(), !palm));
    }
    CHECK(image.GuardIntact());
    CloseAll();
}

// args: what came before a picture asked for when the new capture has
// reported nothing yet:
//   session    an earlier session (count right, finger on the platen)
//   live       an earlier live start of this session
//   qualities  an earlier session; this capture reports only a wrong count
// The picture must be refused with the guidance box, the scanner not asked.
SCENARIO(fresh_state) {
    const std::string before = args.empty() ? "session" : args[0];
    Sim().SetResultDelivery(0, IBSIM_RESULT_AT_ONCE, 0);
    OpenFingerLive(1, true);
    ShapeResults(true);
    const int finger[1] = {1};
    CHECK_EQ(Sim().FireFingerQuality(0, finger, 1), 0);
    CHECK_EQ(Sim().WaitIdle(5000), 0);
    TClientBuffer first(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(first.Data(), 0), 0);
    CHECK(IsResultImage(first.Data(), true));
    if (before == "live") {
        CHECK_EQ(NTGTEN_GRABBER_live(), 0);  // the result ended the first capture
    } else {
        CloseAll();
        OpenLiveSilent(1, ClientWindow());
        if (before == "qualities") {
            CHECK_EQ(Sim().FireFingerCount(0, 2), 0);
            CHECK_EQ(Sim().WaitIdle(5000), 0);
        }
    }
    std::printf("-- picture of the new capture\n");
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    BoxSeen seen;
    const short r = RefusedPicture("finger", image.Data(), false, seen);
    CHECK_EQ(r, NTGTEN_NOT_A_FINGER);
    CHECK(seen.found);
    CHECK(seen.owner == ClientWindow());
    CHECK(image.AllEqual(NTGTEN_ROLL_IMAGE_BYTES, 255));
    CloseAll();
}

// args: routine (finger | palm), job kind (0 for palm), the finger-count
// state the scanner reports, its qualities ("1,0,1,1"; "none" for no quality
// event), and what must happen (refused | taken).
SCENARIO(platen) {
    const std::string routine = args.empty() ? "finger" : args[0];
    const int job = ArgInt(args, 1, 1);
    const int count = ArgInt(args, 2, 2);
    const std::string qualityText = args.size() > 3 ? args[3] : "none";
    const bool refused = args.size() > 4 && args[4] == "refused";
    const bool palm = routine == "palm";
    Sim().SetResultDelivery(0, IBSIM_RESULT_AT_ONCE, 0);
    OpenLiveSilent(palm ? 0 : job, ClientWindow());
    ShapeResults(!palm && Rolled(job));
    CHECK_EQ(Sim().FireFingerCount(0, count), 0);
    if (qualityText != "none") {
        const std::vector<int> q = ParseList(qualityText);
        CHECK_EQ(Sim().FireFingerQuality(0, q.data(), static_cast<int>(q.size())), 0);
    }
    CHECK_EQ(Sim().WaitIdle(5000), 0);
    const int bytes = palm || !Rolled(job) ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES;
    TClientBuffer image(bytes);
    if (refused) {
        BoxSeen seen;
        const short r = RefusedPicture(routine, image.Data(), palm, seen);
        CHECK_EQ(r, NTGTEN_NOT_A_FINGER);
        CHECK(seen.found);
        CHECK(seen.text == kGuidanceText);
        CHECK(image.AllEqual(palm ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES, 255));
    } else {
        CHECK_EQ(TakePicture(routine, image.Data()), 0);
        CHECK(IsResultImage(image.Data(), !palm && Rolled(job)));
    }
    CHECK(image.GuardIntact());
    CloseAll();
}

// args: routine (finger | palm). The scanner reported an empty platen, then
// was unplugged: the picture is not refused for the finger but goes to the
// scanner, whose status says what is wrong.
SCENARIO(platen_unplugged) {
    const std::string routine = args.empty() ? "finger" : args[0];
    const bool palm = routine == "palm";
    OpenLiveSilent(palm ? 0 : 1, ClientWindow());
    const int none[4] = {0, 0, 0, 0};
    CHECK_EQ(Sim().FireFingerCount(0, 2), 0);
    CHECK_EQ(Sim().FireFingerQuality(0, none, palm ? 4 : 1), 0);
    CHECK_EQ(Sim().WaitIdle(5000), 0);
    CHECK_EQ(Sim().Plug(0, FALSE), 0);
    CHECK_EQ(Sim().WaitIdle(5000), 0);
    const int bytes = palm ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES;
    TClientBuffer image(bytes);
    BoxSeen seen;
    CHECK_EQ(RefusedPicture(routine, image.Data(), palm, seen), IBSIM_ERR_DEVICE_GONE);
    CHECK(!seen.found);
    CHECK(image.AllEqual(bytes, 255));
    CHECK_EQ(Sim().Plug(0, TRUE), 0);
    CHECK_EQ(Sim().WaitIdle(5000), 0);
    CloseAll();
}

// args: routine (finger | palm). The simulator in automatic mode with a
// finger that lands only after ten minutes: the picture is asked for while
// the scanner shows its empty platen.
SCENARIO(platen_empty_automatic) {
    const std::string routine = args.empty() ? "finger" : args[0];
    const bool palm = routine == "palm";
    OpenLiveSilent(palm ? 0 : 1, ClientWindow());
    // A few frames of the empty platen, each with its count and qualities.
    Sleep(400);
    CHECK_EQ(Sim().WaitIdle(5000), 0);
    const int bytes = palm ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES;
    TClientBuffer image(bytes);
    BoxSeen seen;
    CHECK_EQ(RefusedPicture(routine, image.Data(), palm, seen), NTGTEN_NOT_A_FINGER);
    CHECK(seen.found);
    CHECK(image.AllEqual(bytes, 255));
    CloseAll();
}

// The older routine with a flat thumb job while the scanner reports no
// finger: it waits (as for something that is not a finger) until a finger
// is reported, then takes the picture.
SCENARIO(old_waits_for_a_finger) {
    Sim().SetResultDelivery(0, IBSIM_RESULT_AT_ONCE, 0);
    OpenLiveSilent(11, nullptr);
    ShapeResults(false);
    const int none[1] = {0};
    CHECK_EQ(Sim().FireFingerCount(0, 2), 0);
    CHECK_EQ(Sim().FireFingerQuality(0, none, 1), 0);
    CHECK_EQ(Sim().WaitIdle(5000), 0);
    After(450, [] {
        std::printf("-- the finger lands\n");
        const int finger[1] = {1};
        CHECK_EQ(Sim().FireFingerQuality(0, finger, 1), 0);
    });
    TClientBuffer image(NTGTEN_FLAT_IMAGE_BYTES);
    CHECK_EQ(FingerTakePictureOld()(image.Data(), 0), 0);
    CHECK(IsResultImage(image.Data(), false));
    CloseAll();
}

namespace {

std::atomic<int> g_ticks{0};
std::atomic<int> g_paints{0};
HWND g_paintWindow = nullptr;

LRESULT CALLBACK CountPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        ++g_paints;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The client's own timer: counts and asks for a repaint of its window.
void CALLBACK ClientTick(HWND, UINT, UINT_PTR, DWORD) {
    ++g_ticks;
    InvalidateRect(g_paintWindow, nullptr, FALSE);
}

HWND PaintCountingWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = CountPaints;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KlixCapturePaintCounter";
    RegisterClassW(&wc);
    // A child of the client's window (which lives to the process's end: a
    // top-level window of Wine's takes seconds to destroy).
    HWND w = CreateWindowW(wc.lpszClassName, L"paint counter", WS_CHILD | WS_VISIBLE, 0, 0, 200, 150, ClientWindow(),
                           nullptr, wc.hInstance, nullptr);
    UpdateWindow(w);
    return w;
}

}  // namespace

// A handler posts WM_QUIT (the client is closing) while a picture waits
// with no finger on the platen. The client's timers and repaints go on
// during the wait, so its own timer can still abandon the picture; the quit
// stays in the queue for the client's loop afterwards, once.
// args: how the client's timer ends the wait: freeze, or exit (it posts the
// quit once more and calls NTGTEN_MAIN_Exit, whose own message processing
// meets that quit inside the picture's wait).
SCENARIO(quit_keeps_timers) {
    const bool exitWithQuit = !args.empty() && args[0] == "exit";
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    OpenFingerLive(1);
    g_paintWindow = PaintCountingWindow();
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ClientTick);
    int ticksAtQuit = 0, paintsAtQuit = 0, ticksAtFreeze = 0, paintsAtFreeze = 0;
    After(200, [&] {
        ticksAtQuit = g_ticks;
        paintsAtQuit = g_paints;
        PostQuitMessage(5);
    });
    After(1200, [&] {
        ticksAtFreeze = g_ticks;
        paintsAtFreeze = g_paints;
        if (!exitWithQuit) {
            NTGTEN_GRABBER_freeze();
            return;
        }
        PostQuitMessage(5);
        CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
    });
    // Were the timers stopped, nothing would end the wait: the scanner's
    // result does, late, so that the failure shows instead of a hang.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread rescue([done] {
        if (WaitForSingleObject(done, 8000 * klixtest::TimeScale()) == WAIT_TIMEOUT) {
            std::printf("-- the wait did not end: the scanner delivers its result\n");
            Sim().DeliverResult(0, 0);
        }
    });
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    const short r = NTGTEN_FINGER_takePicture(image.Data(), 0);
    SetEvent(done);
    rescue.join();
    CloseHandle(done);
    KillTimer(nullptr, timer);
    std::printf("picture %d; after the quit %d ticks and %d repaints of the client\n", r, ticksAtFreeze - ticksAtQuit,
                paintsAtFreeze - paintsAtQuit);
    CHECK_EQ(r, NTGTEN_CANCELED);
    CHECK(ticksAtFreeze - ticksAtQuit >= 2);
    CHECK(paintsAtFreeze - paintsAtQuit >= 1);
    MSG quit;
    CHECK(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    CHECK_EQ(static_cast<int>(quit.wParam), 5);
    CHECK(!PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    CloseAll();
}

// args: routine (finger | palm), what the client calls right after the
// picture (freeze | main_exit), and how long the scanner takes to answer
// the result handler's beeper query (ms; 0 at once). The success beep must have sounded
// before the picture call returns.
SCENARIO(beep_then) {
    const std::string routine = args.empty() ? "finger" : args[0];
    const std::string then = args.size() > 1 ? args[1] : "main_exit";
    const int slowMs = ArgInt(args, 2, 0);
    const bool palm = routine == "palm";
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    if (palm) OpenPalmLive();
    else OpenFingerLive(1);
    ShapeResults(!palm);
    std::thread answer;
    After(200, [slowMs, &answer] {
        if (slowMs) {
            // The beeper query of the result handler is held, and let go
            // `slowMs` after it came.
            CHECK_EQ(Sim().AtNextCall("IBSU_GetOperableBeeper", IBSIM_AT_CALL_HOLD, 0, FALSE), 0);
            answer = std::thread([slowMs] {
                if (Sim().WaitHeldCall(10000 * klixtest::TimeScale()) != 0) return;
                Sleep(static_cast<DWORD>(slowMs));
                Sim().ReleaseHeldCall();
            });
        }
        CHECK_EQ(Sim().DeliverResult(0, 0), 0);
    });
    TClientBuffer image(palm ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(TakePicture(routine, image.Data()), 0);
    std::printf("-- right after the picture: %s\n", then.c_str());
    if (then == "freeze") {
        NTGTEN_GRABBER_freeze();
        NTGTEN_FINGER_exit();
        NTGTEN_PALM_exit();
    }
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
    if (answer.joinable()) answer.join();
    CHECK(IsResultImage(image.Data(), !palm));
}
