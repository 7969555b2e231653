/*
 * Runs random steps against the NTGTEN_ calls of KLIX_PD and judges each result by a small model
 * of the scanner, the two picture families and the person at the platen. Generate picks a step
 * from the model's state, Apply carries it out, compares the answer and moves the model on, and
 * Begin and End load and unload the library around the sequence. Pictures block, so StepPicture
 * queues actions on the thread's timers to run during the wait and works out the expected result
 * from the state before the call and the actions that ran. An injected fault loosens the checks
 * for the step after it.
 */
#include "pd_layer.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "client.h"
#include "guarded_buffer.h"
#include "KLIX_API.h"
#include "journal.h"
#include "pd_api.h"
#include "pd_picture.h"
#include "scale.h"
#include "sequence_end.h"
#include "timer_actions.h"

namespace model {
namespace {

using attack::TGuardedBuffer;

constexpr int kSlots = 2;
// Fill byte for the picture buffers. The check of a nested picture looks for it in the whole
// buffer to show that a refused call wrote nothing.
constexpr unsigned char kUntouched = 0x11;
constexpr DWORD kSeenGapMs = 300;
constexpr short kNotReady = NTGTEN_ERR_NOT_READY;

// A scanner the simulator can play, with the facts the checks lean on: fourFingers decides whether
// PALM_Init and a type 4 capture may succeed, and the native size is what FINGER_Init must report.
struct Product {
    const char* name;
    const char* serial;
    bool fourFingers;  // takes image type 4
    bool beeper;       // the scanner's beeper gives KLIX_PD's beeps (KOJAK)
    short nativeWidth, nativeHeight;
};
// Steps store indexes into this table and the ones below, not the values. Reordering or inserting
// entries therefore changes what an earlier replay line does, and the hand-written counts must
// follow the tables because the clamps use them.
const Product kProducts[] = {{"KOJAK", "K-1", true, true, 1600, 1500},
                             {"WATSON MINI", "W-2", false, false, 800, 750},
                             {"FIVE-0", "F-3", true, false, 1600, 1500}};
constexpr int kProductCount = 3;

// What the person at the scanner last showed KLIX_PD in this capture.
enum Person { kNone, kDown, kUp, kNonFinger, kFewer };
// Indexed by Person, so the order must match the enum.
const char* const kPersonNames[] = {"nothing reported", "finger down", "finger lifted", "not a finger",
                                    "a slap with a finger missing"};

// Result shapes: main image (0 = the scanner's own size), segments, pitch.
struct Shape {
    const char* name;
    int width, height, segments, segWidth, segHeight;
    bool bottomUp;
};
// Segments matter for the rolled canvas, whose picture is taken from the first segment; a flat
// picture uses the main image. Width and height 0 are resolved in StepPicture from the type of the
// capture.
const Shape kShapes[] = {{"usual", 0, 0, 1, 500, 700, false},
                         {"without segments", 0, 0, 0, 0, 0, false},
                         {"small", 40, 30, 1, 20, 10, false},
                         {"larger than the canvas", 2000, 1800, 1, 900, 800, false},
                         {"stored bottom-up", 0, 0, 1, 500, 700, true}};
constexpr int kShapeCount = 5;

// Generate takes index 0 in 70 of 100 pictures and one of the four others in the rest.
const int kStatuses[] = {0, -1, -13, -15, 1};
constexpr int kStatusCount = 5;

const char* const kFaultEntries[] = {"IBSU_OpenDevice",      "IBSU_BeginCaptureImage", "IBSU_TakeResultImageManually",
                                     "IBSU_GetDeviceCount",  "IBSU_IsCaptureAvailable", "IBSU_GetProperty",
                                     "IBSU_BGetRollingInfo", "IBSU_IsCaptureActive"};
constexpr int kFaultEntryCount = sizeof kFaultEntries / sizeof kFaultEntries[0];
const int kFaultStatuses[] = {-1, -12, -15};

const char* const kRoutineNames[] = {"NTGTEN_FINGER_takePicture", "NTGTEN_PALM_takePicture",
                                     "NTGTEN_FINGER_takePicture_Old", "NTGTEN_PALM_takePicture_Old"};

// Lets a call held by the simulator go 100 ms after it was held.
class BeeperRelease {
public:
    // The thread holds a pointer to this object, so it must have ended before the object goes.
    ~BeeperRelease() { Stop(); }
    // A second Start while the thread exists does nothing, so a plan with several holding actions
    // still gets one thread. FStop is cleared before the thread is created, or the thread could
    // see an old stop and end at once.
    void Start() {
        if (FThread) return;
        FStop = false;
        FThread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    bool Started() const { return FThread != nullptr; }
    // Raises the flag, then joins. A thread that is still polling notices within about 20 ms; one
    // that has already found a held call first sleeps and releases it, so stopping does not leave
    // that call held.
    void Stop() {
        if (!FThread) return;
        FStop = true;
        WaitForSingleObject(FThread, INFINITE);
        CloseHandle(FThread);
        FThread = nullptr;
    }
private:
    // Polls in 20 ms waits so that FStop is seen even when no call is ever held. It releases one
    // held call and ends, which is why StepPicture makes a new object for each picture.
    static DWORD WINAPI Run(LPVOID self) {
        BeeperRelease* b = static_cast<BeeperRelease*>(self);
        while (!b->FStop) {
            if (Sim3().WaitHeldCall(20) == 0) {
                Sleep(100 * klixtest::TimeScale());
                Sim3().ReleaseHeldCall();
                return 0;
            }
        }
        return 0;
    }
    HANDLE FThread = nullptr;
    // Atomic because the client's thread writes it while the release thread reads it.
    std::atomic<bool> FStop{false};
};

// The model of one sequence. Most fields record what the client and the person did and are moved
// on by the step methods; CaptureRunning and HandlerRegistered ask the simulator instead, since a
// capture can end without a step of the client's.
class PdLayer : public Layer {
public:
    const char* Name() const override { return "pd"; }
    // Gives 12 to 31 steps.
    int Length(Rng& rng) const override { return 12 + rng.Below(20); }
    // A pulled scanner's picture waits 3 s for its capture before it gives up.
    unsigned StepLimitMs() const override { return 10000; }
    int DllsLoaded() const override { return 2; }
    // Exercises both families, a rolled and a flat job, and both ways of delivery. A take token
    // reads routine, delivery, status index, then actions: "take:0:1:0:1" is
    // NTGTEN_FINGER_takePicture with a result delivered by hand, status 0 and one action.
    Steps WarmUp() const override {
        Steps s;
        ParseSteps("init finit:1 job:1 live person:1 take:0:1:0:1 pinit:0 job:13 live person:1 take:1:0:0:2 finish", &s);
        return s;
    }
    void Begin(Verdict& v) override;
    void End(Verdict& v) override;
    Step Generate(Rng& rng) override;
    void Apply(const Step& s, Verdict& v) override;
    std::string Describe(const Step& s) const override;

private:
    attack::PdApi FPd;
    TProcessBaseline FBaseline;
    int FSlots = 1;
    int FProduct[kSlots] = {0, 1};
    bool FAttached[kSlots] = {true, true};
    bool FOpenGone = false;  // the open scanner was pulled: it stays dead until the next MAIN_Init
    bool FListStale = false; // a scanner came or went since KLIXu last read the list
    bool FKindRead = false;  // MAIN_Init read the product name (no fault struck it)
    bool FConfigured = false;
    bool FOpen = false;
    // Counts only while FOpen is true. Closing the scanner leaves the old slot here, and -1 means
    // that no slot was found, so the helpers test both fields.
    int FOpenSlot = -1;
    bool FFingerInit = false, FPalmInit = false;
    // Image type 0 is the state after PALM_Init and is treated as type 4 when a capture starts.
    // FINGER_Init sets type 1 but leaves the position, so a position chosen by an earlier job
    // still makes the canvas rolled.
    int FImageType = 0, FPosition = 0;
    // Kept apart from FImageType because a job may change after the capture started, while the
    // size of the scanner's image follows the capture.
    int FCaptureType = 1;  // image type of the capture last started
    int FPerson = kNone;
    int FShape = 0;
    // True during the step after a "fault" step. The checks then accept failures that the armed
    // library error could explain.
    bool FFault = false;

    // The simulator's view (it plays the scanner, not the libraries under test).
    bool CaptureRunning() const {
        BOOL running = FALSE;
        return FOpen && FOpenSlot >= 0 && Sim().IsCaptureRunning(FOpenSlot, &running) == 0 && running;
    }
    // ShowPerson uses this to decide whether the library could have heard the event; without a
    // handler the model must not believe that it did.
    bool HandlerRegistered() const {
        return FOpen && FOpenSlot >= 0 && Sim().GetCallbackCount(FOpenSlot, ENUM_KLIX_ESSENTIAL_EVENT_FINGER_COUNT) > 0;
    }
    // KLIX_PD beeps through the scanner's beeper when it read a KOJAK's product name.
    bool Kojak() const { return FOpen && FOpenSlot >= 0 && FKindRead && kProducts[FProduct[FOpenSlot]].beeper; }
    // Plugging a pulled scanner in again makes FAttached true while the old handle stays dead, so
    // FOpenGone is needed as well.
    bool DeviceAlive() const { return FOpen && FOpenSlot >= 0 && FAttached[FOpenSlot] && !FOpenGone; }
    void Pulled(int slot) {
        FAttached[slot] = false;
        FListStale = true;
        if (FOpen && slot == FOpenSlot) FOpenGone = true;
    }
    // Job 5 gives type 1 and position 5, a rolled canvas. Job 11 gives type 2 and position 1, a
    // flat one, so the position alone does not decide.
    bool RolledCanvas() const { return FImageType == 1 && FPosition > 0; }
    int FirstAttached() const {
        for (int s = 0; s < FSlots; ++s)
            if (FAttached[s]) return s;
        return -1;
    }
    // Sets both slots, also an unused one, so the shape holds whichever scanner is opened later.
    void ApplyShape() {
        const Shape& sh = kShapes[FShape];
        for (int s = 0; s < kSlots; ++s)
            Sim().SetResultShape(s, sh.width, sh.height, sh.segments, sh.segWidth, sh.segHeight, sh.bottomUp, -2);
    }
    // The clamps let a hand-written token run: "cfg:9:0:0" becomes the last product in slot 0 and
    // one scanner. Every slot in use comes back attached, so Apply skips this while a scanner is
    // open.
    void Configure(int p0, int p1, int n) {
        FSlots = std::clamp(n, 1, kSlots);
        FProduct[0] = std::clamp(p0, 0, kProductCount - 1);
        FProduct[1] = std::clamp(p1, 0, kProductCount - 1);
        Sim().SetDeviceCount(FSlots);
        for (int s = 0; s < FSlots; ++s) {
            Sim().SetDevice(s, kProducts[FProduct[s]].name, kProducts[FProduct[s]].serial, TRUE);
            attack::Sim2().SetFlatContent(s, IBSIM_CONTENT_FINGERS);
            FAttached[s] = true;
        }
        ApplyShape();
    }
    // The person shows `person` to the open scanner.
    void ShowPerson(int person);
    void ChangeJob(int kind);

    void StepInit(Verdict& v);
    void StepFamilyInit(bool palm, bool withParent, Verdict& v);
    void StepLive(Verdict& v);
    void StepPicture(const Step& s, Verdict& v);
    void Finish(Verdict& v);
};

BOOL CALLBACK CountWindow(HWND, LPARAM n) {
    ++*reinterpret_cast<int*>(n);
    return TRUE;
}

// The order matters. The simulator is reset and configured before the library loads, and
// PreviewParent is called before the baseline so that what it sets up is not counted as a leak.
// The baseline comes before Load, because End compares with it after the unload.
void PdLayer::Begin(Verdict& v) {
    attack::ResetSimulator();
    FShape = 0;
    Configure(0, 1, 1);
    FConfigured = false;
    FOpen = false;
    FOpenSlot = -1;
    FOpenGone = false;
    FListStale = false;
    FFingerInit = FPalmInit = false;
    FImageType = FPosition = 0;
    FCaptureType = 1;
    FPerson = kNone;
    FFault = false;
    PreviewParent();
    FBaseline.Take();
    if (!FPd.Load()) v.Fail("load", "KLIX_PD.dll could not be loaded");
}

// Timers are cancelled first, since an action left over could call into a library that is gone.
// The children are counted after the unload and a short pump, so that windows still closing are
// not reported, and the baseline is compared last.
void PdLayer::End(Verdict& v) {
    klixtest::CancelTimerActions();
    // The simulator's thread is surely running before the detach: a thread
    // that has not yet started cannot start while the detach holds the
    // loader lock, and the simulator waits 10 s for it when unloaded.
    Sim3().FireInitProgress(0, 100);
    Sim().WaitIdle(3000);
    if (FPd.module) FPd.Unload();  // the detach closes what is still open
    PumpFor(20);
    int children = 0;
    EnumChildWindows(PreviewParent(), CountWindow, reinterpret_cast<LPARAM>(&children));
    if (children) v.Fail("leak", "windows left in the client's window after the unload: " + std::to_string(children));
    attack::ResetSimulator();
    // The same number of libraries as DllsLoaded gives.
    FBaseline.Compare(2, v);
}

// Plays one action of the person as scanner events. Lifting and a missing finger send the same
// finger count event, 2; the roll state and the finger qualities tell them apart, so those are set
// before the count is fired.
void PdLayer::ShowPerson(int person) {
    if (!FOpen || FOpenSlot < 0) return;
    const int slot = FOpenSlot;
    static const int kAllGood[4] = {1, 1, 1, 1}, kAllAbsent[4] = {0, 0, 0, 0}, kOneAbsent[4] = {1, 1, 1, 0};
    const bool slap = FImageType == 4 || FImageType == 0;
    switch (person) {
    case kDown:
        Sim().SetRoll(slot, 3);
        Sim().FireFingerQuality(slot, kAllGood, slap ? 4 : 1);
        Sim().FireFingerCount(slot, 0);
        break;
    case kUp:
        Sim().SetRoll(slot, 0);
        Sim().FireFingerQuality(slot, kAllAbsent, slap ? 4 : 1);
        Sim().FireFingerCount(slot, 2);
        break;
    case kNonFinger: Sim().FireFingerCount(slot, 3); break;
    case kFewer:
        Sim().SetRoll(slot, 3);
        Sim().FireFingerQuality(slot, kOneAbsent, 4);
        Sim().FireFingerCount(slot, 2);
        break;
    }
    // The events must have been handled before the model relies on them. FPerson stays as it was
    // when no handler was registered.
    Sim().WaitIdle(3000);
    if (HandlerRegistered()) FPerson = person;
}

// Mirrors what a job kind selects: 1 to 10 a type 1 position, 11 and 12 type 2, 13 and 14 type 4.
// Other kinds, such as 0, 15 or 300, leave the previous job in force, although the call is still
// expected to return 0.
void PdLayer::ChangeJob(int kind) {
    if (kind >= 1 && kind <= 10) {
        FImageType = 1;
        FPosition = kind;
    } else if (kind == 11 || kind == 12) {
        FImageType = 2;
        FPosition = kind == 11 ? 1 : 6;
    } else if (kind == 13 || kind == 14) {
        FImageType = 4;
        FPosition = kind == 13 ? 1 : 6;
    }
}

// Compares the call's answer with the handles the simulator reports as open. On an open scanner
// the call must return 0, and the model stays as it is.
void PdLayer::StepInit(Verdict& v) {
    const short r = FPd.MAIN_Init("model.cfg", 0);
    if (FOpen) {
        if (r != 0) v.Fail("init", "NTGTEN_MAIN_Init of an open scanner " + std::to_string(r) + " (expected 0)");
        return;
    }
    const int first = FirstAttached();
    // Counts all open handles, not just the expected one, so that opening the wrong scanner or two
    // at once is noticed.
    int openSlot = -1, opened = 0;
    for (int s = 0; s < FSlots; ++s)
        if (attack::Sim2().GetOpenHandle(s) != -1) {
            openSlot = s;
            ++opened;
        }
    if (r == 0) {
        // MAIN_Init opens entry 0 of KLIXu's list. On a list older than the
        // last plug or pull, that entry names the scanner KLIXu listed first
        // when it last read the list (KLIXu opens the scanner the entry
        // names, not the one at the library's index 0 now): any one attached.
        const bool firstListed = FListStale ? openSlot >= 0 && FAttached[openSlot] : openSlot == first;
        if (opened != 1 || (first >= 0 && !firstListed))
            v.Fail("init-opens-other-scanner", "NTGTEN_MAIN_Init 0 opened " + std::to_string(opened) +
                                                   " scanners (slot " + std::to_string(openSlot) + "), expected slot " +
                                                   std::to_string(first));
        FOpen = true;
        FOpenSlot = openSlot >= 0 ? openSlot : first;
        FOpenGone = false;
        // An armed fault may have struck the reading of the product name. The model then expects
        // no beeper, and the beep checks are skipped for this scanner.
        FKindRead = !FFault;
        FPerson = kNone;
        return;
    }
    // On a list older than the last plug or pull, KLIXu may refuse the open
    // (the index no longer names the scanner it listed).
    if (first >= 0 && !FFault && !FListStale)
        v.Fail("init", "NTGTEN_MAIN_Init " + std::to_string(r) + " with a scanner attached (expected 0)");
    // Holds even when a fault made the open fail: an error must not leave a handle behind.
    if (opened) v.Fail("init", "NTGTEN_MAIN_Init " + std::to_string(r) + " left a scanner open");
}

void PdLayer::StepFamilyInit(bool palm, bool withParent, Verdict& v) {
    // A marker value in each output shows whether the call wrote it. The branches that return
    // early require all four to be unchanged.
    short out[4] = {0x7777, 0x7777, 0x7777, 0x7777};  // height, width, roll height, roll width
    const HWND parent = withParent ? PreviewParent() : nullptr;
    const short r = palm ? FPd.PALM_Init(parent, 0, 0, 320, 360, &out[0], &out[1], &out[2], &out[3])
                         : FPd.FINGER_Init(parent, 0, 0, 320, 360, &out[0], &out[1], &out[2], &out[3]);
    const std::string what = palm ? "NTGTEN_PALM_Init" : "NTGTEN_FINGER_Init";
    const bool already = palm ? FPalmInit : FFingerInit;
    auto untouched = [&] { return out[0] == 0x7777 && out[1] == 0x7777 && out[2] == 0x7777 && out[3] == 0x7777; };
    // Tested before FOpen on purpose: NTGTEN_MAIN_Exit leaves the family flags set, so after
    // "finit exit finit" the second init is expected to return 0 with no scanner open.
    if (already) {
        if (r != 0) v.Fail("family-init", what + " of an initialised family " + std::to_string(r) + " (expected 0)");
        if (!untouched()) v.Fail("family-init", what + " of an initialised family wrote its outputs");
        return;
    }
    if (!FOpen) {
        if (r != kNotReady) v.Fail("family-init", what + " without an open scanner " + std::to_string(r) + " (expected -204)");
        if (!untouched()) v.Fail("family-init", what + " without an open scanner wrote its outputs");
        return;
    }
    const Product& p = kProducts[FProduct[FOpenSlot]];
    const bool attached = DeviceAlive();
    // PALM_Init depends on the scanner: a pulled one, or one without four fingers, must answer
    // -207. FINGER_Init below is expected to return 0 even on a pulled scanner, where just the
    // native size goes unchecked.
    if (palm) {
        const bool can = attached && p.fourFingers;
        if (can && r != 0 && !FFault) v.Fail("family-init", what + " " + std::to_string(r) + " (expected 0)");
        if (!can && r != NTGTEN_ERR_CAPTURE_NOT_AVAILABLE && !FFault)
            v.Fail("family-init", what + " on a scanner without the palm image " + std::to_string(r) + " (expected -207)");
        if (r == 0) {
            if (out[0] != NTGTEN_FLAT_HEIGHT || out[1] != NTGTEN_FLAT_WIDTH || out[2] != 600 || out[3] != 600)
                v.Fail("family-init", what + " outputs " + std::to_string(out[1]) + " x " + std::to_string(out[0]));
            FPalmInit = true;
            FImageType = 0;
        }
        return;
    }
    if (r != 0) {
        if (!FFault) v.Fail("family-init", what + " " + std::to_string(r) + " (expected 0)");
        return;
    }
    if (out[2] != 600 || out[3] != 600) v.Fail("family-init", what + " roll size " + std::to_string(out[3]) + " x " + std::to_string(out[2]));
    if (attached && !FFault && (out[0] != p.nativeHeight || out[1] != p.nativeWidth))
        v.Fail("family-init", what + " image size " + std::to_string(out[1]) + " x " + std::to_string(out[0]) + " (expected " +
                                  std::to_string(p.nativeWidth) + " x " + std::to_string(p.nativeHeight) + ")");
    FFingerInit = true;
    FImageType = 1;
}

// Whether a capture runs is asked before the call, because the call itself may start one. The
// cases go from the least state to the most: no scanner, no family, a running capture, then a new
// one.
void PdLayer::StepLive(Verdict& v) {
    const bool running = CaptureRunning();
    const short r = FPd.GRABBER_live();
    if (!FOpen) {
        if (r != kNotReady) v.Fail("live", "NTGTEN_GRABBER_live without an open scanner " + std::to_string(r) + " (expected -204)");
        return;
    }
    if (!FFingerInit && !FPalmInit) {
        if (r != 0) v.Fail("live", "NTGTEN_GRABBER_live without a family " + std::to_string(r) + " (expected 0)");
        return;
    }
    if (running) {
        // A failing question whether it runs makes KLIX_PD start another.
        if (r != 0 && !FFault) v.Fail("live", "NTGTEN_GRABBER_live of a running capture " + std::to_string(r) + " (expected 0)");
        return;
    }
    const int type = FImageType == 0 ? 4 : FImageType;
    // A WATSON MINI with job 13 has type 4 but no four-finger image, so the call must fail there,
    // and a fault does not excuse a 0.
    const bool can = DeviceAlive() && (type != 4 || kProducts[FProduct[FOpenSlot]].fourFingers);
    if (can && r != 0 && !FFault) v.Fail("live", "NTGTEN_GRABBER_live " + std::to_string(r) + " (expected 0)");
    if (!can && r == 0) v.Fail("live", "NTGTEN_GRABBER_live 0 for a capture the scanner cannot take");
    // A new capture: nothing the scanner reported before counts any more.
    FPerson = kNone;
    // A failed start keeps the former capture type, while the person's state above is forgotten in
    // either case.
    if (r == 0) FCaptureType = type;
}

void PdLayer::Finish(Verdict& v) {
    // A braced list is evaluated from left to right, so the four calls run in this order. Each
    // must return 0 even when nothing is running, initialised or open.
    const short results[4] = {FPd.GRABBER_freeze(), FPd.FINGER_exit(), FPd.PALM_exit(), FPd.MAIN_Exit()};
    static const char* const kNames[4] = {"NTGTEN_GRABBER_freeze", "NTGTEN_FINGER_exit", "NTGTEN_PALM_exit",
                                          "NTGTEN_MAIN_Exit"};
    for (int i = 0; i < 4; ++i)
        if (results[i] != 0) v.Fail("finish", std::string(kNames[i]) + " " + std::to_string(results[i]) + " (expected 0)");
    FOpen = false;
    FFingerInit = FPalmInit = false;
}

// ---- Pictures -----------------------------------------------------------------

// Success beeps in the journal text: KLIX_SetBeeper(device, 0, 2, 4, 0, 0).
int SuccessBeeps(const std::string& journal) {
    // The device handle in args[0] and the last two arguments are not compared.
    int n = 0;
    for (const klixjournal::Call& c : klixjournal::Named(klixjournal::Parse(journal), "IBSU_SetBeeper"))
        if (c.args.size() == 6 && c.args[1] == "0" && c.args[2] == "2" && c.args[3] == "4") ++n;
    return n;
}

// Works in phases: build the plan, record the state, make the blocking call while timers run the
// plan, let the rest of the plan and the late events finish, move the model on, then choose the
// expectation and check result, buffer, message boxes, beeps and messages.
void PdLayer::StepPicture(const Step& s, Verdict& v) {
    const int routine = std::clamp(s.Arg(0), 0, kRoutines - 1);
    const bool atOnce = s.Arg(1) == 0;
    const int status = kStatuses[std::clamp(s.Arg(2), 0, kStatusCount - 1)];
    std::vector<ActionRun> plan;
    // Takes at most four actions from the token and drops unknown ones, so an altered replay line
    // still runs. kFreezeIfWaiting is dropped too, as it belongs at the end of the plan.
    for (size_t i = 3; i < s.a.size() && i < 7; ++i)
        if (s.a[i] > kNoAction && s.a[i] < kActions && s.a[i] != kFreezeIfWaiting) plan.push_back({s.a[i]});
    // Every wait ends, whatever a shrunk sequence made of the plan.
    plan.push_back({kFreezeIfWaiting});

    // The state when the call starts.
    const bool open = FOpen;
    const int slot = FOpenSlot;
    const bool palmRoutine = routine == kPalm;
    const bool old = routine == kFingerOld;
    // The older finger routine accepts either family. kPalmOld falls to the last case and is
    // judged by the FINGER family's flag.
    const bool familyOk = routine == kPalm ? FPalmInit : old ? (FFingerInit || FPalmInit) : FFingerInit;
    const bool running = CaptureRunning();
    const bool kojak = Kojak();
    const bool rolled = RolledCanvas();
    const int canvasBytes = rolled ? NTGTEN_ROLL_IMAGE_BYTES : NTGTEN_FLAT_IMAGE_BYTES;
    const int familyWhite = palmRoutine ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES;
    // The canvas follows the job, the whitening follows the routine's family. Taking the smaller
    // keeps the check within the buffer when the two differ, as for a palm picture with a rolled
    // job.
    const int whiteBytes = std::min(familyWhite, canvasBytes);
    const int person = FPerson;
    const bool fault = FFault;
    const Shape shape = kShapes[FShape];
    const int captureType = FCaptureType;
    const bool slapJob = FImageType == 4 || FImageType == 0;
    // The older routine first waits for the finger count to be right: goes
    // on at once with the finger down (or a slap with a finger missing);
    // with nothing on the platen it may wait too.
    const bool countOk = person == kDown || (FImageType != 1 && person == kFewer);

    if (open && slot >= 0) Sim().SetResultDelivery(slot, atOnce ? IBSIM_RESULT_AT_ONCE : IBSIM_RESULT_MANUAL, 0);
    // Exactly as large as the canvas, so that a write sized for the other canvas does not fit
    // unnoticed.
    TGuardedBuffer image(static_cast<size_t>(canvasBytes), kUntouched);

    // The plan runs from the thread's timers, each action 20 ms after the
    // one before. What the wait must see before a result may come (the
    // finger lifted, something not a finger, the finger placed for the
    // older routine's count) is given longer: the wait looks between its
    // pauses, and a result handled in the same pause would come first.
    bool inCall = false;
    size_t next = 0;
    // Each action queues the next one after it has finished, so actions do not overlap. The lambda
    // refers to this method's locals, which is why the timers must be cancelled before the method
    // returns.
    std::function<void()> runNext;
    runNext = [&]() {
        if (next >= plan.size()) return;
        ActionRun& a = plan[next++];
        a.ran = true;
        a.inCall = inCall;
        DWORD gap = 20;
        switch (a.action) {
        case kDeliver:
            // FOpen is still true after a kMainExit action in the same plan, since that effect is
            // applied after the call. A result can thus also be delivered for a scanner the client
            // has just closed.
            if (FOpen && FOpenSlot >= 0) {
                Sim().DeliverResult(FOpenSlot, status);
                Sim().WaitIdle(3000);
            }
            break;
        case kFreeze: FPd.GRABBER_freeze(); break;
        case kOwnExit:
        case kOtherExit: {
            // The family the picture runs in (the older routine: FINGER when
            // initialised, else PALM), or the other one.
            const bool ownFinger = routine == kFingerOld ? FFingerInit : !palmRoutine;
            const bool finger = a.action == kOwnExit ? ownFinger : !ownFinger;
            // The family flags change here and not after the call, because a later kNested or exit
            // action in the same plan reads them.
            a.familyWasInit = finger ? FFingerInit : FPalmInit;
            if (finger) {
                FPd.FINGER_exit();
                FFingerInit = false;
            } else {
                FPd.PALM_exit();
                FPalmInit = false;
            }
            break;
        }
        case kMainExit: FPd.MAIN_Exit(); break;
        case kPost: PostMessageW(MessageWindow(), kPostedMessage, 0, 0); break;
        // The wait must leave this message for the client's own loop; that is checked once the
        // call has returned.
        case kQuit: PostQuitMessage(0); break;
        case kUnplug:
            if (FOpenSlot >= 0) {
                Sim().Plug(FOpenSlot, FALSE);
                Sim().WaitIdle(3000);
            }
            break;
        case kLift:
            ShowPerson(kUp);
            gap = kSeenGapMs * klixtest::TimeScale();
            break;
        case kNotFinger:
            ShowPerson(kNonFinger);
            gap = kSeenGapMs * klixtest::TimeScale();
            break;
        case kPlaceFinger:
            ShowPerson(kDown);
            gap = kSeenGapMs / 2 * klixtest::TimeScale();
            break;
        case kNested:
            // Asks for a picture from inside the wait. It must be refused, and the separate buffer
            // shows whether anything was written. Outside the call there is nothing to refuse, so
            // the picture is not asked for.
            a.familyWasInit = FFingerInit;
            if (inCall) {
                TGuardedBuffer inner(NTGTEN_MAX_IMAGE_BYTES, kUntouched);
                a.result = FPd.FINGER_takePicture(inner.Data(), 0);
                a.innerUntouched = inner.AllEqual(kUntouched);
            }
            break;
        // Changes to the other kind of canvas: job 13 during a rolled picture, job 1 during a flat
        // one. The picture under way is still checked against the canvas it started with.
        case kJobChange: FPd.GRABBER_JobKind(rolled ? 13 : 1); break;
        case kFreezeIfWaiting:
            // Ends a wait that nothing else in the plan ended, for example when a replay line has
            // no action that delivers a result.
            if (inCall) FPd.GRABBER_freeze();
            break;
        case kDeliverHoldingBeep:
            if (FOpen && FOpenSlot >= 0) {
                // Not waited for: the held beeper keeps the event thread.
                Sim3().AtNextCall("IBSU_SetBeeper", IBSIM_AT_CALL_HOLD, 0, FALSE);
                Sim().DeliverResult(FOpenSlot, status);
            }
            break;
        }
        // The closing freeze must not beat the result it stands in for. After other actions 250 ms
        // are allowed; after a pull 4000 ms, so that the library's own end of the wait comes
        // first.
        if (next < plan.size() && plan[next].action == kFreezeIfWaiting)
            gap = (a.action == kUnplug ? 4000 : 250) * klixtest::TimeScale();  // a pulled scanner's wait gives up after 3 s
        if (next < plan.size()) klixtest::After(gap, runNext);
    };
    if (!plan.empty()) klixtest::After(20, runNext);
    // The counters and the cleared journal limit the later checks to this step.
    const long postedBefore = PostedHandled();
    const long boxesBefore = MessageBoxesRefused();
    ClearJournal();

    // A held beeper call is let go 100 ms after it began, from a thread of
    // its own (whichever thread beeps, nothing waits for this one).
    BeeperRelease release;
    for (const ActionRun& a : plan)
        if (a.action == kDeliverHoldingBeep) release.Start();
    // Actions run by timers during the call see true here; those that run in the pumping
    // afterwards see false, and the checks for nested pictures and WM_QUIT then leave them out.
    inCall = true;
    short r = 0;
    switch (routine) {
    case kFinger: r = FPd.FINGER_takePicture(image.Data(), 1); break;
    case kPalm: r = FPd.PALM_takePicture(image.Data(), 0); break;
    case kFingerOld: r = FPd.FINGER_takePicture_Old(image.Data(), 0); break;
    case kPalmOld: r = FPd.PALM_takePicture_Old(image.Data(), 0); break;
    }
    inCall = false;
    // Taken before any further pumping, so that beeps made before the return can be told from
    // later ones.
    const std::string atReturn = Journal();
    MSG quitMsg;
    // Looks without removing, and before the pumping below, which could take the message from the
    // queue.
    const bool quitPending = PeekMessageW(&quitMsg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
    // The rest of the plan, then every event of the scanner.
    const ULONGLONG until = GetTickCount64() + 5000ull * klixtest::TimeScale();
    // Actions that had no turn during the call run now. The deadline ends the loop if a timer
    // never fires, and the action left over is reported at the end of the method.
    while (next < plan.size() && GetTickCount64() < until) {
        // Nothing is left to end once the call has returned.
        if (plan[next].action == kFreezeIfWaiting) {
            // Marked as run so that the last check does not count the skipped freeze as a lost
            // timer.
            plan[next++].ran = true;
            continue;
        }
        PumpFor(10);
    }
    klixtest::CancelTimerActions();
    PumpFor(5);
    WaitIdlePumping(3000);
    if (release.Started()) {
        // The thread is joined before the faults are cleared, so a beep it found held is released
        // first.
        release.Stop();
        Sim().ClearFaults();  // disarms a hold that no beep met
        WaitIdlePumping(3000);
    }
    const std::string wholeStep = Journal();

    // The model's state after the step: the effects of every action.
    for (const ActionRun& a : plan) {
        if (!a.ran) continue;
        switch (a.action) {
        case kFreeze: break;
        case kMainExit: FOpen = false; break;
        case kUnplug:
            if (slot >= 0) Pulled(slot);
            break;
        case kJobChange: ChangeJob(rolled ? 13 : 1); break;
        default: break;
        }
    }

    const std::string what = std::string(kRoutineNames[routine]) + " (" + kPersonNames[person] + ", " +
                             (rolled ? "rolled canvas" : "flat canvas") + ")";
    // What the result must be.
    PictureExpect e;
    // The first matching case wins, so the order is part of the rule: a refused call comes before
    // a fault, a fault before the person's state, and the plan counts last, when a capture runs
    // and the person's state allows a picture. A boxes value of -1 leaves the number of message
    // boxes unchecked.
    if (!open || !familyOk) {
        e = ExpectExact(kNotReady, false, open ? "the family is not initialised" : "no scanner open");
    } else if (fault) {
        e = ExpectEither(!old, "a library call fails");
    } else if (!old && person == kNonFinger) {
        e = ExpectExact(NTGTEN_NOT_A_FINGER, true, "something not a finger on the platen");
        e.boxes = 1;
    } else if (!old && (person == kNone || person == kUp) && running) {
        e = ExpectExact(NTGTEN_NOT_A_FINGER, true, "no finger on the platen in this capture");
        e.boxes = 1;
    } else if (!old && (person == kNone || person == kUp)) {
        // Refused, or the request fails: no capture runs.
        e = ExpectNonZero(true, "no finger on the platen and no capture running");
        e.boxes = -1;
    } else if (!old && person == kFewer && !slapJob) {
        e = ExpectEither(true, "fingers missing outside a slap");
    } else if (old && !countOk) {
        e = ExpectEither(false, "the older routine waits for the finger count first");
    } else if (!running) {
        // The request fails, or the picture is refused as no capture reports a finger now.
        e = ExpectNonZero(!old, "no capture running");
        e.boxes = -1;
    } else {
        e = ExpectFromPlan(plan, routine, atOnce, status, rolled, shape.segments > 0);
    }
    CheckPicture(e, r, image, whiteBytes, what, v);
    const long boxes = MessageBoxesRefused() - boxesBefore;
    if (e.boxes >= 0 && boxes != e.boxes && !v.failed)
        v.Fail("guidance-box", what + " " + std::to_string(r) + " showed the guidance message " + std::to_string(boxes) +
                                   " times (expected " + std::to_string(e.boxes) + ")");
    if (r == 0 && !v.failed) {
        // The rolled result is the first segment, every other the whole image.
        const bool big = captureType == 4;
        const SourceImage src = rolled ? SourceImage{shape.segWidth, shape.segHeight, shape.bottomUp}
                                       : SourceImage{shape.width ? shape.width : (big ? 1600 : 800),
                                                     shape.height ? shape.height : (big ? 1500 : 750), shape.bottomUp};
        if (!IsScannersImage(image.Data(), rolled, src))
            v.Fail("image-not-the-scanners", what + " 0, but the buffer is not the scanner's image centred on the canvas");
    }
    // The newer routines must have beeped exactly once by the time they return 0, the older one at
    // least once. For a failed picture the whole step is searched, so a success beep from a late
    // event counts against it too.
    if (kojak) {
        const int beepsAtReturn = SuccessBeeps(atReturn);
        const int beepsInStep = SuccessBeeps(wholeStep);
        if (r == 0 && !old && beepsAtReturn != 1)
            v.Fail("success-beep", what + " 0 with " + std::to_string(beepsAtReturn) + " success beeps when it returned (expected 1)");
        if (r == 0 && old && beepsAtReturn < 1)
            v.Fail("success-beep", what + " 0 without a success beep when it returned");
        if (r != 0 && beepsInStep != 0)
            v.Fail("success-beep", what + " " + std::to_string(r) + " with " + std::to_string(beepsInStep) + " success beeps");
    }
    int posted = 0;
    for (const ActionRun& a : plan) {
        if (!a.ran) continue;
        if (a.action == kPost) ++posted;
        // Refused as busy, or (its family not initialised) as not ready; never written.
        const bool refused = a.result == NTGTEN_ERR_BUSY || (!a.familyWasInit && a.result == kNotReady);
        if (a.action == kNested && a.inCall && (!refused || !a.innerUntouched))
            v.Fail("nested-picture", what + ": a picture asked for during the wait gave " + std::to_string(a.result) +
                                         (a.innerUntouched ? "" : " and wrote its buffer") +
                                         (a.familyWasInit ? " (expected 995, nothing written)" : " (expected 995 or -204, nothing written)"));
        if (a.action == kQuit && a.inCall && !quitPending)
            v.Fail("quit-lost", what + ": a WM_QUIT posted during the wait is not in the queue afterwards");
    }
    // Counts over the whole step, so a message posted after the return must be handled as well.
    // Both a lost message and one handled twice show up here.
    if (PostedHandled() - postedBefore != posted)
        v.Fail("posted-message", what + ": " + std::to_string(posted) + " messages posted, " +
                                     std::to_string(PostedHandled() - postedBefore) + " handled");
    for (const ActionRun& a : plan)
        if (!a.ran) v.Fail("timers-stopped", what + ": the client's timer action \"" + kActionNames[a.action] + "\" never ran");
}

// Carries out one step and moves the model on, also when the result was wrong. An operation it
// does not know does nothing.
void PdLayer::Apply(const Step& s, Verdict& v) {
    // Read before the step, because a "fault" step sets the flag at its end for the next one. In
    // "fault:0:1 init init" the first init may fail, and the second is checked in full.
    const bool faultNow = FFault;
    if (s.op == "cfg") {
        // Ignored while a scanner is open, since the model's slots would no longer match the open
        // handle.
        if (!FOpen) Configure(s.Arg(0), s.Arg(1), s.Arg(2));
        FConfigured = true;
    } else if (s.op == "check") {
        int attached = 0;
        for (int i = 0; i < FSlots; ++i) attached += FAttached[i] ? 1 : 0;
        const short r = FPd.MAIN_CheckDevice(TRUE);
        const short want = attached ? 0 : NTGTEN_ERR_NO_DEVICE;
        // A fault may have kept the library from reading the list, so the list then still counts
        // as old.
        if (!FFault) FListStale = false;  // the list was read again
        if (r != want && !FFault)
            v.Fail("check", "NTGTEN_MAIN_CheckDevice " + std::to_string(r) + " with " + std::to_string(attached) +
                                " scanners attached (expected " + std::to_string(want) + ")");
    } else if (s.op == "init") {
        StepInit(v);
    } else if (s.op == "finit" || s.op == "pinit") {
        StepFamilyInit(s.op == "pinit", s.Arg(0) != 0, v);
    } else if (s.op == "job") {
        const short r = FPd.GRABBER_JobKind(static_cast<unsigned short>(s.Arg(0)));
        if (r != 0) v.Fail("job", "NTGTEN_GRABBER_JobKind " + std::to_string(r) + " (expected 0)");
        ChangeJob(s.Arg(0));
    } else if (s.op == "live") {
        StepLive(v);
    } else if (s.op == "person") {
        // The lower bound is 1: "nothing reported" is a state of the model, not something a person
        // can show.
        ShowPerson(std::clamp(s.Arg(0), 1, 4));
    } else if (s.op == "shape") {
        FShape = std::clamp(s.Arg(0), 0, kShapeCount - 1);
        ApplyShape();
    } else if (s.op == "take") {
        StepPicture(s, v);
    } else if (s.op == "freeze") {
        const short r = FPd.GRABBER_freeze();
        if (r != 0) v.Fail("freeze", "NTGTEN_GRABBER_freeze " + std::to_string(r) + " (expected 0)");
    } else if (s.op == "fexit" || s.op == "pexit") {
        const short r = s.op == "fexit" ? FPd.FINGER_exit() : FPd.PALM_exit();
        if (r != 0) v.Fail("exit", s.op + " " + std::to_string(r) + " (expected 0)");
        (s.op == "fexit" ? FFingerInit : FPalmInit) = false;
    } else if (s.op == "exit") {
        const short r = FPd.MAIN_Exit();
        if (r != 0) v.Fail("exit", "NTGTEN_MAIN_Exit " + std::to_string(r) + " (expected 0)");
        // Closes the scanner only; the family flags stay, unlike in Finish, which leaves both
        // families as well.
        FOpen = false;
    } else if (s.op == "unplug" || s.op == "plug") {
        // Limited to the scanners in use, so "unplug:1" with one scanner pulls slot 0.
        const int slot = std::clamp(s.Arg(0), 0, FSlots - 1);
        Sim().Plug(slot, s.op == "plug");
        WaitIdlePumping(3000);
        if (s.op == "plug") FAttached[slot] = true;
        else Pulled(slot);
        FListStale = true;
    } else if (s.op == "fault") {
        Sim3().FailNextCalls(kFaultEntries[std::clamp(s.Arg(0), 0, kFaultEntryCount - 1)],
                             kFaultStatuses[std::clamp(s.Arg(1), 0, 2)], 1);
    } else if (s.op == "finish") {
        Finish(v);
    }
    // The armed error is taken back even if no call met it. Otherwise it could strike in a later
    // step whose checks no longer allow for it.
    if (faultNow) {
        Sim().ClearFaults();
        FFault = false;
    }
    if (s.op == "fault") FFault = true;
}

// ---- Generation ---------------------------------------------------------------

Step PdLayer::Generate(Rng& rng) {
    if (!FConfigured) {
        FConfigured = true;
        // Slot 0 is a KOJAK in about 80 of 100 sequences: 70 directly and a third of the other 30.
        // One in four sequences has two scanners.
        return {"cfg", {rng.Chance(70) ? 0 : rng.Below(kProductCount), rng.Below(kProductCount), rng.Chance(25) ? 2 : 1}};
    }
    const bool family = FFingerInit || FPalmInit;
    const bool running = CaptureRunning();
    enum Kind { gCheck, gInit, gFInit, gPInit, gJob, gLive, gPerson, gShape, gTake, gFreeze, gFExit, gPExit, gExit,
                gUnplug, gPlug, gFault, gFinish, gKinds };
    // Starts every kind at weight 1, so none is ruled out in any state.
    std::vector<int> w(gKinds, 1);
    w[gCheck] = 3;
    // With nothing open or initialised and all scanners attached the weights add up to 49, so
    // about two steps in five are an init.
    w[gInit] = FOpen ? 1 : 20;
    w[gFInit] = FOpen && !FFingerInit ? 12 : 1;
    w[gPInit] = FOpen && !FPalmInit ? 5 : 1;
    w[gJob] = family ? 6 : 2;
    w[gLive] = family && !running ? 16 : 2;
    w[gPerson] = running ? 10 : 2;
    w[gShape] = 2;
    w[gTake] = family ? (running ? 24 : 6) : 2;
    w[gFreeze] = running ? 4 : 2;
    w[gFExit] = 2;
    w[gPExit] = 2;
    w[gExit] = 2;
    w[gUnplug] = 1;
    w[gPlug] = 1;
    for (int s = 0; s < FSlots; ++s)
        if (!FAttached[s]) w[gPlug] = 8;
    w[gFault] = 3;
    w[gFinish] = 1;
    switch (rng.Weighted(w)) {
    case gCheck: return {"check", {}};
    case gInit: return {"init", {}};
    case gFInit: return {"finit", {rng.Chance(25) ? 1 : 0}};
    case gPInit: return {"pinit", {rng.Chance(25) ? 1 : 0}};
    case gJob: {
        // The values 0, 15 and 300 are outside the kinds ChangeJob knows and test that the
        // previous job stays.
        static const int kKindsOfJob[] = {0, 1, 2, 5, 7, 10, 11, 12, 13, 14, 15, 300};
        return {"job", {kKindsOfJob[rng.Below(sizeof kKindsOfJob / sizeof kKindsOfJob[0])]}};
    }
    case gLive: return {"live", {}};
    case gPerson: {
        const bool slap = FImageType == 4 || FImageType == 0;
        // Indexed by Person. Weight 0 keeps kNone from being drawn, and a slap with a finger
        // missing is drawn only for a slap job.
        std::vector<int> pw = {0, 10, 3, 2, slap ? 3 : 0};
        return {"person", {rng.Weighted(pw)}};
    }
    case gShape: return {"shape", {rng.Below(kShapeCount)}};
    case gTake: {
        // In the order of the routine numbers. A routine whose family is not initialised keeps a
        // small weight, so that the refusal is tested too.
        std::vector<int> rw = {FFingerInit ? 8 : 1, FPalmInit ? 6 : 1, 2, 1};
        const int routine = rng.Weighted(rw);
        const bool old = routine == kFingerOld;
        const bool atOnce = rng.Chance(old ? 80 : 40);
        const int status = rng.Chance(70) ? 0 : 1 + rng.Below(kStatusCount - 1);
        std::vector<int> actions;
        // The older routine first waits for the finger count.
        const bool countOk = FPerson == kDown || (FImageType != 1 && FPerson == kFewer);
        // Without this the older routine would wait for a count that never comes right, so the
        // plan begins by placing the finger or by freezing.
        if (old && !countOk) actions.push_back(rng.Chance(80) ? kPlaceFinger : kFreeze);
        // Things that happen during any wait.
        const int noise = old ? rng.Below(2) : rng.Below(3);
        for (int i = 0; i < noise; ++i) {
            std::vector<int> nw(kActions, 0);
            nw[kPost] = 4;
            nw[kQuit] = 3;
            nw[kJobChange] = 2;
            nw[kNested] = 3;
            nw[kOtherExit] = 1;
            // Left out for the older routine, whose wait for the finger count these two would
            // disturb.
            nw[kLift] = old ? 0 : 2;
            nw[kNotFinger] = old ? 0 : 2;
            nw[kPlaceFinger] = 1;
            actions.push_back(rng.Weighted(nw));
        }
        // Whatever else happens, the wait ends.
        std::vector<int> tw(kActions, 0);
        tw[kDeliver] = atOnce ? 2 : 20;
        tw[kDeliverHoldingBeep] = atOnce || !Kojak() ? 0 : 5;
        tw[kFreeze] = 4;
        tw[kOwnExit] = 2;
        tw[kMainExit] = 2;
        tw[kUnplug] = 1;
        actions.push_back(rng.Weighted(tw));
        while (actions.size() > 3) actions.erase(actions.begin() + 1);
        // At most three actions arrive here, with the ending last, which is within the four that
        // StepPicture reads.
        Step s{"take", {routine, atOnce ? 0 : 1, status}};
        for (int a : actions) s.a.push_back(a);
        return s;
    }
    case gFreeze: return {"freeze", {}};
    case gFExit: return {"fexit", {}};
    case gPExit: return {"pexit", {}};
    case gExit: return {"exit", {}};
    case gUnplug: return {"unplug", {rng.Below(FSlots)}};
    case gPlug: {
        // Prefers a scanner that was pulled. When none is missing, slot 0 is plugged in although
        // it is attached already.
        for (int s = 0; s < FSlots; ++s)
            if (!FAttached[s]) return {"plug", {s}};
        return {"plug", {0}};
    }
    case gFault: return {"fault", {rng.Below(kFaultEntryCount), rng.Below(3)}};
    case gFinish: return {"finish", {}};
    default: return {"check", {}};
    }
}

// Puts a step into words for the report. It applies the same clamps as the step itself for
// scanners, person, shape, routine, status and fault, so an out-of-range token is described by the
// value that is really used.
std::string PdLayer::Describe(const Step& s) const {
    if (s.op == "cfg") {
        const int n = std::clamp(s.Arg(2), 1, kSlots);
        std::string t = std::string("scanners: ") + kProducts[std::clamp(s.Arg(0), 0, kProductCount - 1)].name;
        if (n > 1) t += std::string(", ") + kProducts[std::clamp(s.Arg(1), 0, kProductCount - 1)].name;
        return t;
    }
    if (s.op == "check") return "NTGTEN_MAIN_CheckDevice";
    if (s.op == "init") return "NTGTEN_MAIN_Init";
    if (s.op == "finit") return std::string("NTGTEN_FINGER_Init") + (s.Arg(0) ? " with a preview window" : " without a window");
    if (s.op == "pinit") return std::string("NTGTEN_PALM_Init") + (s.Arg(0) ? " with a preview window" : " without a window");
    if (s.op == "job") return "NTGTEN_GRABBER_JobKind(" + std::to_string(s.Arg(0)) + ")";
    if (s.op == "live") return "NTGTEN_GRABBER_live";
    if (s.op == "person") return std::string("the person: ") + kPersonNames[std::clamp(s.Arg(0), 1, 4)];
    if (s.op == "shape") return std::string("results from now on: ") + kShapes[std::clamp(s.Arg(0), 0, kShapeCount - 1)].name;
    if (s.op == "take") {
        std::string t = std::string(kRoutineNames[std::clamp(s.Arg(0), 0, kRoutines - 1)]) +
                        (s.Arg(1) == 0 ? ", the result comes with the request"
                                       : ", results with status " + std::to_string(kStatuses[std::clamp(s.Arg(2), 0, kStatusCount - 1)]));
        std::string during;
        // Skips numbers that are no action, as StepPicture does when it builds the plan.
        for (size_t i = 3; i < s.a.size(); ++i) {
            if (s.a[i] <= kNoAction || s.a[i] >= kActions) continue;
            during += during.empty() ? "" : ", then ";
            during += kActionNames[s.a[i]];
        }
        if (!during.empty()) t += "; timers: " + during;
        return t;
    }
    if (s.op == "freeze") return "NTGTEN_GRABBER_freeze";
    if (s.op == "fexit") return "NTGTEN_FINGER_exit";
    if (s.op == "pexit") return "NTGTEN_PALM_exit";
    if (s.op == "exit") return "NTGTEN_MAIN_Exit";
    if (s.op == "unplug") return "pull scanner " + std::to_string(s.Arg(0));
    if (s.op == "plug") return "plug scanner " + std::to_string(s.Arg(0)) + " in";
    if (s.op == "fault")
        return std::string("the next call of ") + kFaultEntries[std::clamp(s.Arg(0), 0, kFaultEntryCount - 1)] +
               " fails with " + std::to_string(kFaultStatuses[std::clamp(s.Arg(1), 0, 2)]);
    if (s.op == "finish") return "freeze, FINGER_exit, PALM_exit, MAIN_Exit";
    // An unknown operation is shown by its bare name.
    return s.op;
}

}  // namespace

std::unique_ptr<Layer> NewPdLayer() { return std::unique_ptr<Layer>(new PdLayer()); }

}  // namespace model
