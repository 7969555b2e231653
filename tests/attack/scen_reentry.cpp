// Re-entrant calls: from a message handler (a thread timer of the client)
// during every wait of KLIX_PD, each NTGTEN function is called once. The
// outcome of the outer call and of the inner one is defined per case
// (reentry_cases below); never a crash, an overrun or an endless wait.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "attack_sim.h"
#include "child_guard.h"
#include "cycle.h"
#include "guarded_buffer.h"
#include "scenario_child.h"
#include "unit_runner.h"

namespace {

using namespace attack;

enum Wait { kFingerWait, kPalmWait, kOldCountWait, kOldResultWait, kExitWait, kWaitCount };
const char* const kWaitNames[kWaitCount] = {"FINGER_takePicture", "PALM_takePicture",
                                            "FINGER_takePicture_Old count wait",
                                            "FINGER_takePicture_Old result wait", "MAIN_Exit"};

// Buffers of a nested picture (never the outer one's).
struct Inner {
    TGuardedBuffer rolled{NTGTEN_ROLL_IMAGE_BYTES};
    TGuardedBuffer flat{NTGTEN_FLAT_IMAGE_BYTES};
};

struct Call {
    const char* name;
    std::function<short(const PdApi&, HWND, Inner&, Wait)> run;
    // Kind of call, for the expected outcome.
    enum Kind { Plain, EndsFinger, EndsPalm, EndsAll, Picture, ChangesJob } kind;
};

NTGTEN_TEXT_BLOCK TextBlock() {
    NTGTEN_TEXT_BLOCK b = {};
    b.x = 5;
    b.y = 5;
    std::strcpy(b.text, "inner");
    b.fontSize = 10;
    std::strcpy(b.fontName, "Arial");
    b.visible = 1;
    return b;
}

const std::vector<Call>& Calls() {
    static const std::vector<Call> calls = {
        {"MAIN_Init", [](const PdApi& pd, HWND, Inner&, Wait) { return pd.MAIN_Init(nullptr, 0); }, Call::Plain},
        {"MAIN_Exit", [](const PdApi& pd, HWND, Inner&, Wait) { return pd.MAIN_Exit(); }, Call::EndsAll},
        {"MAIN_CheckDevice", [](const PdApi& pd, HWND, Inner&, Wait) { return pd.MAIN_CheckDevice(0); }, Call::Plain},
        {"FINGER_Init",
         [](const PdApi& pd, HWND parent, Inner&, Wait) {
             short h, w, rh, rw;
             return pd.FINGER_Init(parent, 0, 0, 300, 300, &h, &w, &rh, &rw);
         },
         Call::ChangesJob},
        {"FINGER_takePicture",
         [](const PdApi& pd, HWND, Inner& in, Wait) { return pd.FINGER_takePicture(in.rolled.Data(), 0); },
         Call::Picture},
        {"FINGER_takePicture_Old",
         [](const PdApi& pd, HWND, Inner& in, Wait) { return pd.FINGER_takePicture_Old(in.rolled.Data(), 0); },
         Call::Picture},
        {"FINGER_exit", [](const PdApi& pd, HWND, Inner&, Wait) { return pd.FINGER_exit(); }, Call::EndsFinger},
        {"FINGER_setDisplayScalFactors",
         [](const PdApi& pd, HWND, Inner&, Wait) { return pd.FINGER_setDisplayScalFactors(1.5, 0.5); }, Call::Plain},
        {"FINGER_optimizeContrast",
         [](const PdApi& pd, HWND, Inner&, Wait) { return pd.FINGER_optimizeContrast(20); }, Call::Plain},
        {"PALM_Init",
         [](const PdApi& pd, HWND parent, Inner&, Wait) {
             short h, w, rh, rw;
             return pd.PALM_Init(parent, 0, 0, 300, 300, &h, &w, &rh, &rw);
         },
         Call::ChangesJob},
        {"PALM_takePicture_Old",
         [](const PdApi& pd, HWND, Inner& in, Wait) { return pd.PALM_takePicture_Old(in.flat.Data(), 0); },
         Call::Picture},
        {"PALM_takePicture",
         [](const PdApi& pd, HWND, Inner& in, Wait) { return pd.PALM_takePicture(in.flat.Data(), 0); },
         Call::Picture},
        {"PALM_exit", [](const PdApi& pd, HWND, Inner&, Wait) { return pd.PALM_exit(); }, Call::EndsPalm},
        {"PALM_setDisplayScalFactors",
         [](const PdApi& pd, HWND, Inner&, Wait) { return pd.PALM_setDisplayScalFactors(2.0, 2.0); }, Call::Plain},
        {"PALM_optimizeContrast", [](const PdApi& pd, HWND, Inner&, Wait) { return pd.PALM_optimizeContrast(2); },
         Call::Plain},
        {"GRABBER_live", [](const PdApi& pd, HWND, Inner&, Wait) { return pd.GRABBER_live(); }, Call::Plain},
        {"GRABBER_freeze", [](const PdApi& pd, HWND, Inner&, Wait) { return pd.GRABBER_freeze(); }, Call::EndsAll},
        {"GRABBER_JobKind (the other shape)",
         [](const PdApi& pd, HWND, Inner&, Wait w) { return pd.GRABBER_JobKind(w == kPalmWait ? 1 : 13); },
         Call::ChangesJob},
        {"GRABBER_overlayCross",
         [](const PdApi& pd, HWND, Inner&, Wait) { return pd.GRABBER_overlayCross(50, 50, 10, 10, 1, 0xFF, 1); },
         Call::Plain},
        {"GRABBER_overlayQuadrangle",
         [](const PdApi& pd, HWND, Inner&, Wait) {
             return pd.GRABBER_overlayQuadrangle(1, 1, 9, 1, 9, 9, 1, 9, 1, 0xFF, 1);
         },
         Call::Plain},
        {"GRABBER_overlayText", [](const PdApi& pd, HWND, Inner&, Wait) { return pd.GRABBER_overlayText(TextBlock()); },
         Call::Plain},
        {"GRABBER_overlayLine",
         [](const PdApi& pd, HWND, Inner&, Wait) { return pd.GRABBER_overlayLine(0, 0, 9, 9, 1, 0xFF, 1); },
         Call::Plain},
        {"KEYPAD_setActiveKey", [](const PdApi& pd, HWND, Inner&, Wait) { return pd.KEYPAD_setActiveKey(7); },
         Call::Plain},
        {"KEYPAD_getActualState",
         [](const PdApi& pd, HWND, Inner&, Wait) {
             unsigned char key = 0;
             return pd.KEYPAD_getActualState(&key);
         },
         Call::Plain},
    };
    return calls;
}

// Expected outcome of the outer call ('0' the picture, 'F' none and a
// non-zero result, '?' either, consistently) and of the inner one.
struct Expect {
    char outer, inner;
};

Expect Expected(Wait w, const Call& call) {
    const Call::Kind k = call.kind;
    if (w == kExitWait) return {'0', '?'};  // MAIN_Exit itself always closes and reports 0
    const bool palm = w == kPalmWait;
    // The older routine gives up (999) when an Init clears the request
    // flag it watches; FINGER_Init of an initialised family returns first.
    const bool old = w == kOldCountWait || w == kOldResultWait;
    if (old && std::strcmp(call.name, "PALM_Init") == 0) return {'F', '0'};
    switch (k) {
    case Call::Plain: return {'0', '0'};
    case Call::EndsAll: return {'F', '0'};
    case Call::EndsFinger: return {palm ? '0' : 'F', '0'};
    case Call::EndsPalm: return {palm ? 'F' : '0', '0'};
    // The canvas is the one of the job when the picture began.
    case Call::ChangesJob: return {'0', '0'};
    // A picture inside a picture: either refused or served, never both images.
    case Call::Picture: return {'?', '?'};
    }
    return {'?', '?'};
}

// Opens, initialises the family of the wait and starts the capture.
void Prepare(const PdApi& pd, HWND parent, Wait w) {
    short h, wd, rh, rw;
    pd.MAIN_Init(nullptr, 0);
    if (w == kPalmWait) {
        pd.PALM_Init(parent, 0, 0, 320, 360, &h, &wd, &rh, &rw);
        pd.GRABBER_JobKind(13);
    } else {
        pd.FINGER_Init(parent, 0, 0, 320, 360, &h, &wd, &rh, &rw);
        pd.GRABBER_JobKind(1);
    }
    pd.GRABBER_live();
    Sim().FireFingerCount(0, w == kOldCountWait ? 2 : 0);
    Sim().SetResultDelivery(0, w == kOldCountWait ? IBSIM_RESULT_ASYNC : IBSIM_RESULT_MANUAL, 20);
    Sim().WaitIdle(3000);
}

void RunCase(const PdApi& pd, HWND parent, Wait w, const Call& call, UnitOutcome& out) {
    Prepare(pd, parent, w);
    Inner inner;
    short innerResult = 12345;
    After(100, [&] { innerResult = call.run(pd, parent, inner, w); });
    if (w == kOldCountWait) After(450, [] { Sim().FireFingerCount(0, 0); });
    else After(400, [] { Sim().DeliverResult(0, 0); });
    const bool palm = w == kPalmWait;
    TGuardedBuffer image(palm ? NTGTEN_FLAT_IMAGE_BYTES : NTGTEN_ROLL_IMAGE_BYTES);
    short outer = 0;
    switch (w) {
    case kFingerWait: outer = pd.FINGER_takePicture(image.Data(), 0); break;
    case kPalmWait: outer = pd.PALM_takePicture(image.Data(), 0); break;
    case kOldCountWait:
    case kOldResultWait: outer = pd.FINGER_takePicture_Old(image.Data(), 0); break;
    case kExitWait: outer = pd.MAIN_Exit(); break;
    case kWaitCount: break;
    }
    // The inner call runs only if the wait processed messages for 100 ms.
    if (innerResult == 12345) PumpMessagesFor(150);
    PumpMessagesFor(450);  // the remaining timers, then nothing more is pending
    CancelTimerActions();
    const Expect e = Expected(w, call);
    out.results = "outer " + std::to_string(outer) + ", inner " +
                  (innerResult == 12345 ? std::string("not run") : std::to_string(innerResult));
    const bool picture = w != kExitWait;
    const bool got = picture && (palm ? IsFlatPicture(image.Data()) : IsRolledPicture(image.Data()));
    if (innerResult == 12345) out.Fail("the inner call never ran");
    if (picture) {
        if (outer == 0 && !got) out.Fail("outer 0 without the picture");
        if (outer != 0 && got) out.Fail("outer " + std::to_string(outer) + " with the picture");
        if (e.outer == '0' && outer != 0) out.Fail("outer must deliver the picture");
        if (e.outer == 'F' && outer == 0) out.Fail("outer must end without a picture");
    } else if (outer != 0) {
        out.Fail("MAIN_Exit " + std::to_string(outer));
    }
    if (e.inner == '0' && innerResult != 0 && innerResult != 12345) out.Fail("inner must report 0");
    // Leave nothing running for the clean cycle after.
    pd.GRABBER_freeze();
    pd.FINGER_exit();
    pd.PALM_exit();
    pd.MAIN_Exit();
}

}  // namespace

// reentry <wait number> <first case>: every call from that wait.
SCENARIO(reentry) {
    StartChildGuard();
    const size_t wait = args.empty() ? 0 : static_cast<size_t>(std::atoi(args[0].c_str()));
    const size_t first = args.size() > 1 ? static_cast<size_t>(std::atoi(args[1].c_str())) : 0;
    BeginUnit("warm-up", 60000);
    RunUnit(nullptr);
    EndUnit();
    const std::vector<Call>& calls = Calls();
    const size_t total = calls.size() * kWaitCount;
    for (size_t i = first; i < total; ++i) {
        const Wait w = static_cast<Wait>(i / calls.size());
        if (static_cast<size_t>(w) != wait) continue;
        const Call& call = calls[i % calls.size()];
        PrintStart(i);
        BeginUnit(std::string("reentry ") + kWaitNames[w] + " / " + call.name, 60000);
        // The case itself runs with the preview; the clean cycle after it
        // does without (the waits' re-entry is the case's business).
        const UnitOutcome o =
            RunUnit([&](PdApi& pd, HWND parent, UnitOutcome& out) { RunCase(pd, parent, w, call, out); }, false);
        EndUnit();
        const Expect e = Expected(w, call);
        PrintRow(i, kWaitNames[w], std::string(call.name) + " (expect outer " + e.outer + ", inner " + e.inner + ")", o);
    }
    std::printf("REENTRY DONE\n");
    std::fflush(stdout);
    EndChild();
}
