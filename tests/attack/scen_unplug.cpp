// Unplug at every step of the client cycle, inside each wait and during
// MAIN_Exit; then the scanner is plugged in again and a clean cycle must
// work (unit_runner.h). Steps that need the scanner after the unplug must
// fail, the others must still report success, no wait may last.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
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

void Unplug() { Sim().Plug(0, FALSE); }

// What the client can still do when the scanner goes before step `k`.
Capabilities LostBefore(Step k) {
    Capabilities c;
    if (k <= kCheck) {
        c.listing = 'F';
        return c;
    }
    if (k <= kMainInit) {
        c.open = 'F';
        return c;
    }
    // The family Init of an open scanner does not ask it whether it is there.
    if (k <= kFingerInit) c.fingerInit = '?';
    if (k <= kLive1) c.live = 'F';
    if (k <= kTake1) c.picture = 'F';
    if (k <= kPalmInit) c.palmAvail = 'F';
    if (k <= kLive2) c.live2 = 'F';
    if (k <= kTake2) c.palmPicture = 'F';
    return c;
}

void Judged(const CycleResult& a, const Capabilities& caps, UnitOutcome& out) {
    bool v[kStepCount];
    const std::string why = Judge(a, caps, v);
    out.results = ResultText(a, v);
    if (!why.empty()) out.Fail(why);
}

struct Variant {
    std::string name;
    UnitBody body;
};

// One scanner only: with a second one attached the client would simply
// list and open that one.
UnitBody OneScanner(UnitBody body) {
    return [body](PdApi& pd, HWND parent, UnitOutcome& out) {
        Sim().SetDeviceCount(1);
        body(pd, parent, out);
    };
}

// The older routine's waits and MAIN_Exit's wait, outside the cycle.
void OldRoutineUnplug(PdApi& pd, HWND parent, UnitOutcome& out, bool countWait) {
    short h, w, rh, rw;
    pd.MAIN_Init(nullptr, 0);
    pd.FINGER_Init(parent, 0, 0, 320, 360, &h, &w, &rh, &rw);
    pd.GRABBER_JobKind(1);
    pd.GRABBER_live();
    Sim().FireFingerCount(0, countWait ? 2 : 0);  // too few fingers: the count wait goes on
    Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
    Sim().WaitIdle(3000);
    TGuardedBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    After(250, Unplug);
    const short r = pd.FINGER_takePicture_Old(image.Data(), 0);
    out.results = "takePicture_Old " + std::to_string(r);
    if (r == 0) out.Fail("takePicture_Old 0 after the unplug");
    if (!image.AllEqual(0x11)) out.Fail("takePicture_Old wrote into the buffer");
    out.results += " freeze " + std::to_string(pd.GRABBER_freeze()) + " exit " + std::to_string(pd.FINGER_exit());
    const short e = pd.MAIN_Exit();
    out.results += " MAIN_Exit " + std::to_string(e);
    if (e != 0) out.Fail("MAIN_Exit " + std::to_string(e));
}

std::vector<Variant> Variants() {
    std::vector<Variant> v;
    for (int k = 0; k < kStepCount; ++k) {
        const Step step = static_cast<Step>(k);
        v.push_back({std::string("before ") + kStepNames[k], [step](PdApi& pd, HWND parent, UnitOutcome& out) {
                         const CycleResult a = RunCycle(pd, parent, [step](Step s) {
                             if (s == step) Unplug();
                         });
                         Judged(a, LostBefore(step), out);
                     }});
    }
    // Inside the picture waits: the result is never delivered, the scanner
    // goes 150 ms into the wait.
    const Step takes[2] = {kTake1, kTake2};
    for (Step take : takes) {
        v.push_back({std::string("inside the ") + kStepNames[take] + " wait", [take](PdApi& pd, HWND parent,
                                                                                     UnitOutcome& out) {
                         const CycleResult a = RunCycle(pd, parent, [take](Step s) {
                             if (s != take) return;
                             Sim().SetResultDelivery(0, IBSIM_RESULT_MANUAL, 0);
                             After(150, Unplug);
                         });
                         Capabilities caps = LostBefore(static_cast<Step>(take + 1));
                         if (take == kTake1) caps.picture = 'F';
                         else caps.palmPicture = 'F';
                         Judged(a, caps, out);
                     }});
    }
    v.push_back({"inside the older routine's finger-count wait",
                 [](PdApi& pd, HWND parent, UnitOutcome& out) { OldRoutineUnplug(pd, parent, out, true); }});
    v.push_back({"inside the older routine's result wait",
                 [](PdApi& pd, HWND parent, UnitOutcome& out) { OldRoutineUnplug(pd, parent, out, false); }});
    v.push_back({"inside MAIN_Exit with the capture running", [](PdApi& pd, HWND parent, UnitOutcome& out) {
                     short h, w, rh, rw;
                     pd.MAIN_Init(nullptr, 0);
                     pd.FINGER_Init(parent, 0, 0, 320, 360, &h, &w, &rh, &rw);
                     pd.GRABBER_JobKind(1);
                     const short live = pd.GRABBER_live();
                     After(20, Unplug);
                     const short e = pd.MAIN_Exit();
                     out.results = "live " + std::to_string(live) + " MAIN_Exit " + std::to_string(e);
                     if (live != 0) out.Fail("live " + std::to_string(live));
                     if (e != 0) out.Fail("MAIN_Exit " + std::to_string(e));
                 }});
    return v;
}

}  // namespace

// unplug <unused> <first variant>
SCENARIO(unplug) {
    StartChildGuard();
    const size_t first = args.size() > 1 ? static_cast<size_t>(std::atoi(args[1].c_str())) : 0;
    BeginUnit("warm-up", 60000);
    RunUnit(nullptr);
    EndUnit();
    std::vector<Variant> variants = Variants();
    for (Variant& v : variants) v.body = OneScanner(v.body);
    for (size_t i = first; i < variants.size(); ++i) {
        PrintStart(i);
        BeginUnit("unplug " + variants[i].name, 60000);
        const UnitOutcome o = RunUnit(variants[i].body);
        EndUnit();
        PrintRow(i, "unplug", variants[i].name, o);
    }
    std::printf("UNPLUG DONE\n");
    std::fflush(stdout);
    EndChild();
}
