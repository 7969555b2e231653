/*
 * Plays one complete client session against the simulated scanners and judges the outcome.
 * RunCycle performs the steps in enum order and stores each result, and compares both picture
 * buffers with the pattern the simulator should deliver. Judge then derives the expected outcome
 * from the cell's capabilities and from the results of earlier steps, and lists the
 * contradictions; ResultText prints the results with those marked. ConfigureScanners has to run
 * beforehand, because the expected pictures depend on the shapes set there.
 */
#include "cycle.h"

#include <atomic>
#include <cstring>

#include "attack_sim.h"
#include "guarded_buffer.h"

namespace attack {

// Indexed by Step, so the order must match the enum; these short names also appear in the heading
// of the parent's table.
const char* const kStepNames[kStepCount] = {
    "Check", "Init", "FInit", "Contr", "Job1", "Live1", "Ovl", "Take1", "Frz1", "FExit",
    "PInit", "Job13", "Live2", "Take2", "Frz2", "PExit", "Exit"};

namespace {

// Atomic because the watchdog thread reads it through CurrentStep while the cycle runs.
std::atomic<int> g_step{-1};

// Where the scanner's patterned image ((x + y) & 0xFF) lands on the canvas;
// white everywhere else.
struct Placement {
    // Source pixel (srcColumn, srcRow) lands on canvas pixel (left, top), and copyWidth by
    // copyHeight pixels follow from there.
    int canvasWidth, canvasHeight;
    int left, top, copyWidth, copyHeight, srcColumn, srcRow;
};
// The rolled result: the 500 x 700 segment centred on 600 x 600 (rows 50 on).
const Placement kRolled = {600, 600, 50, 0, 500, 600, 0, 50};
// The four-finger result: the 1600 x 1500 platen image on 1576 x 1572.
const Placement kFlat = {1576, 1572, 0, 36, 1576, 1500, 12, 0};

// Example for the rolled picture: canvas pixel (50, 0) shows source pixel (0, 50), so it must be
// 50, while (49, 0) lies outside the copy and must be 255. In the flat picture rows 0 to 35 are
// white and pixel (0, 36) must be 12.
bool IsExpectedPicture(const unsigned char* image, const Placement& p) {
    for (int y = 0; y < p.canvasHeight; ++y) {
        const unsigned char* row = image + static_cast<size_t>(y) * p.canvasWidth;
        for (int x = 0; x < p.canvasWidth; ++x) {
            const bool in = x >= p.left && x < p.left + p.copyWidth && y >= p.top && y < p.top + p.copyHeight;
            const int want = in ? ((x - p.left + p.srcColumn) + (y - p.top + p.srcRow)) & 0xFF : 255;
            if (row[x] != want) return false;
        }
    }
    return true;
}

// The slot whose scanner is capturing (the events go there), else 0.
int CapturingSlot() {
    for (int slot = 0; slot < 2; ++slot) {
        BOOL running = FALSE;
        if (Sim().IsCaptureRunning(slot, &running) == 0 && running) return slot;
    }
    return 0;
}

// What the scanner reports once a finger lies on it: count, qualities, a frame.
void FingerOnPlaten() {
    const int slot = CapturingSlot();
    const int qualities[4] = {1, 2, 0, 1};
    Sim().FireFingerCount(slot, 0);
    Sim().FireFingerQuality(slot, qualities, 4);
    Sim2().FirePreview(slot);
    Sim().WaitIdle(3000);
}

void Overlays(const PdApi& pd, short* r) {
    NTGTEN_TEXT_BLOCK block = {};
    block.x = 10;
    block.y = 20;
    std::strcpy(block.text, "attack");
    block.fontSize = 12;
    std::strcpy(block.fontName, "Arial");
    block.visible = 1;
    block.color = 0x0000FF;
    const short results[] = {pd.GRABBER_overlayCross(100, 100, 20, 20, 1, 0xFF, 2),
                             pd.GRABBER_overlayQuadrangle(10, 10, 90, 10, 90, 90, 10, 90, 1, 0xFF00, 1),
                             pd.GRABBER_overlayText(block),
                             pd.GRABBER_overlayLine(0, 0, 50, 50, 1, 0xFF0000, 3)};
    *r = 0;
    // All four overlay calls have been made by now; the first non-zero result stands for the step,
    // so 0, -5, 0, -7 gives -5.
    for (short x : results)
        if (x != 0 && *r == 0) *r = x;
}

}  // namespace

bool IsRolledPicture(const unsigned char* image) { return IsExpectedPicture(image, kRolled); }
bool IsFlatPicture(const unsigned char* image) { return IsExpectedPicture(image, kFlat); }

Step CurrentStep() { return static_cast<Step>(g_step.load()); }

void ConfigureScanners() {
    Sim().SetDeviceCount(2);
    Sim().SetDevice(0, "KOJAK", "K-0001", TRUE);
    Sim().SetDevice(1, "KOJAK", "K-0002", TRUE);
    for (int slot = 0; slot < 2; ++slot) {
        // The 500 x 700 size is the segment kRolled describes; change both together or the rolled
        // picture no longer matches.
        Sim().SetResultShape(slot, 0, 0, 1, 500, 700, FALSE, -2);
        Sim().SetResultDelivery(slot, IBSIM_RESULT_ASYNC, 20);
        Sim2().SetFlatContent(slot, IBSIM_CONTENT_FINGERS);
    }
}

HWND NewClientWindow() {
    // The static makes the class registration happen once per process, however many windows are
    // created.
    static const ATOM cls = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KlixAttackClient";
        return RegisterClassW(&wc);
    }();
    (void)cls;
    HWND w = CreateWindowW(L"KlixAttackClient", L"attack client", WS_OVERLAPPEDWINDOW, 0, 0, 400, 450, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
}

// A failed step does not stop the cycle: the later calls still run, which shows how the library
// behaves after the failure.
CycleResult RunCycle(const PdApi& pd, HWND parent, const std::function<void(Step)>& before) {
    CycleResult c;
    // The buffers start filled with 0x11, while the first pixel of both expected pictures is
    // white, so an untouched buffer cannot pass as a delivered picture.
    TGuardedBuffer rolled(NTGTEN_ROLL_IMAGE_BYTES);
    TGuardedBuffer flat(NTGTEN_FLAT_IMAGE_BYTES);
    short h = 0, w = 0, rh = 0, rw = 0;
    auto run = [&](Step s, const std::function<short()>& call) {
        // The hook runs before the step is set, so a hang inside it is reported with "-" instead
        // of a step name.
        if (before) before(s);
        g_step = s;
        c.r[s] = call();
        c.ran[s] = true;
        g_step = -1;
    };
    run(kCheck, [&] { return pd.MAIN_CheckDevice(TRUE); });
    run(kMainInit, [&] { return pd.MAIN_Init("attack.cfg", 1); });
    // Opened during MAIN_Init as "another scanner": it must still be open.
    const int otherAfter = Sim2().GetOpenHandle(1);
    c.otherSlotOpen = otherAfter != -1;
    run(kFingerInit, [&] { return pd.FINGER_Init(parent, 0, 0, 320, 360, &h, &w, &rh, &rw); });
    run(kContrast, [&] { return pd.FINGER_optimizeContrast(12); });
    run(kJob1, [&] { return pd.GRABBER_JobKind(1); });
    run(kLive1, [&] { return pd.GRABBER_live(); });
    // The finger events belong between live and takePicture, while a capture can be running; they
    // are fired outside a step.
    FingerOnPlaten();
    run(kOverlays, [&] {
        short r = 0;
        Overlays(pd, &r);
        return r;
    });
    run(kTake1, [&] { return pd.FINGER_takePicture(rolled.Data(), 1); });
    // Compared whatever the call returned, so that Judge can also catch an error code that came
    // with a complete picture.
    c.image[0] = IsExpectedPicture(rolled.Data(), kRolled);
    run(kFreeze1, [&] { return pd.GRABBER_freeze(); });
    run(kFingerExit, [&] { return pd.FINGER_exit(); });
    run(kPalmInit, [&] { return pd.PALM_Init(parent, 0, 0, 320, 360, &h, &w, &rh, &rw); });
    run(kJob2, [&] { return pd.GRABBER_JobKind(13); });
    run(kLive2, [&] { return pd.GRABBER_live(); });
    FingerOnPlaten();
    run(kTake2, [&] { return pd.PALM_takePicture(flat.Data(), 0); });
    c.image[1] = IsExpectedPicture(flat.Data(), kFlat);
    run(kFreeze2, [&] { return pd.GRABBER_freeze(); });
    run(kPalmExit, [&] { return pd.PALM_exit(); });
    run(kMainExit, [&] { return pd.MAIN_Exit(); });
    return c;
}

namespace {

// Expected outcome of each step: '0', 'F' or '?', from the capabilities
// and the outcome of the steps it depends on.
void Expected(const CycleResult& c, const Capabilities& caps, char* e) {
    for (int s = 0; s < kStepCount; ++s) e[s] = '0';
    e[kCheck] = caps.listing;
    e[kMainInit] = caps.listing == 'F' ? 'F' : caps.open;
    // Actual results, not capabilities, decide the dependent steps. An unexpected failure is then
    // flagged where it happened and not again at the steps that rely on it.
    const bool opened = c.r[kMainInit] == 0;
    if (!opened) {
        // The steps not listed here keep '0': contrast, job, overlays, freeze and the exits must
        // return 0 even when no scanner was opened.
        for (Step s : {kFingerInit, kLive1, kTake1, kPalmInit, kLive2, kTake2}) e[s] = 'F';
        return;
    }
    e[kFingerInit] = caps.fingerInit;
    // live without an initialised family only logs "Not init" and returns 0.
    e[kLive1] = c.r[kFingerInit] != 0 ? '0' : caps.live;
    // Example: with live at 'F' and a Live1 that failed as expected, Take1 must fail too, even if
    // picture is '0'.
    e[kTake1] = c.r[kFingerInit] != 0 || c.r[kLive1] != 0 ? 'F' : caps.picture;
    e[kPalmInit] = caps.palmAvail;
    e[kLive2] = c.r[kPalmInit] != 0 ? '0' : caps.live2 == '=' ? caps.live : caps.live2;
    e[kTake2] = c.r[kPalmInit] != 0 || c.r[kLive2] != 0 ? 'F' : caps.palmPicture;
}

}  // namespace

// `violated` must have room for kStepCount entries and is filled for all of them. A step expected
// as '?' passes with either result, but a take is still checked against its picture. Example:
// picture 'F' and a Take1 of 0 gives "Take1 0 where it cannot work".
std::string Judge(const CycleResult& c, const Capabilities& caps, bool* violated) {
    char e[kStepCount];
    Expected(c, caps, e);
    std::string why;
    auto add = [&](int s, const std::string& text) {
        violated[s] = true;
        if (!why.empty()) why += "; ";
        why += std::string(kStepNames[s]) + " " + text;
    };
    for (int s = 0; s < kStepCount; ++s) {
        violated[s] = false;
        if (!c.ran[s]) continue;
        if (e[s] == '0' && c.r[s] != 0) add(s, std::to_string(c.r[s]) + " where it must work");
        if (e[s] == 'F' && c.r[s] == 0) add(s, "0 where it cannot work");
    }
    const Step takes[2] = {kTake1, kTake2};
    for (int i = 0; i < 2; ++i) {
        const Step s = takes[i];
        // A take already flagged is skipped, so it gets one message and not two.
        if (!c.ran[s] || violated[s]) continue;
        if (c.r[s] == 0 && !c.image[i]) add(s, "0 without the scanner's image");
        if (c.r[s] != 0 && c.image[i]) add(s, std::to_string(c.r[s]) + " with the image delivered");
    }
    return why;
}

// A step that did not run prints "-". `violated` may be null, which leaves out the marks.
std::string ResultText(const CycleResult& c, const bool* violated) {
    std::string out;
    for (int s = 0; s < kStepCount; ++s) {
        if (s) out += ' ';
        out += c.ran[s] ? std::to_string(c.r[s]) : std::string("-");
        if (violated && violated[s]) out += '!';
    }
    return out;
}

}  // namespace attack
