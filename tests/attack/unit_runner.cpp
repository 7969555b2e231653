/*
 * Runs one unit between two counts of the process's objects: KLIX_PD is loaded, the unit's body
 * called, the simulator put back in order, a clean cycle run and the DLL unloaded. Child windows,
 * tracked memory blocks and object counts are then checked for leftovers. Findings gather in one
 * UnitOutcome, so one unit can report several reasons. START and ROW lines are flushed as they are
 * printed.
 */
#include "unit_runner.h"

#include <cstdio>

#include "attack_sim.h"
#include "child_guard.h"
#include "process_counters.h"

namespace attack {
namespace {

BOOL CALLBACK CountChild(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

}  // namespace

// Reasons add up as "first; second", and ok stays false after the first one.
void UnitOutcome::Fail(const std::string& reason) {
    ok = false;
    if (!why.empty()) why += "; ";
    why += reason;
}

UnitOutcome RunUnit(const UnitBody& body, bool previewInRecovery) {
    UnitOutcome o;
    ResetSimulator();
    ConfigureScanners();
    NewLogText();
    // One client window serves every unit of the process: destroying a
    // top-level window costs Wine about 2 s. What a unit leaves in it shows
    // as child windows below.
    static const HWND parent = NewClientWindow();
    // Counted once the shared window exists and before the load, so that what the DLL leaves
    // behind shows as a difference.
    const ProcessCounters before = ProcessCounters::Now();
    PdApi pd;
    if (!pd.Load()) {
        o.Fail("KLIX_PD not loaded");
        return o;
    }
    if (body) body(pd, parent, o);
    // An unplug the body scheduled and that has not run yet must not hit the clean cycle.
    CancelTimerActions();
    Sim2().ClearGarbage();
    Sim().ClearFaults();
    for (int slot = 0; slot < 2; ++slot) Sim().Plug(slot, TRUE);
    ConfigureScanners();

    const CycleResult b = RunCycle(pd, previewInRecovery ? parent : nullptr);
    bool vb[kStepCount];
    const std::string whyB = Judge(b, Capabilities(), vb);
    o.recovery = ResultText(b, vb);
    if (!whyB.empty()) o.Fail("afterwards: " + whyB);

    pd.Unload();
    PumpMessagesFor(50);
    int children = 0;
    EnumChildWindows(parent, CountChild, reinterpret_cast<LPARAM>(&children));
    if (children != 0) o.Fail("child windows left in the client's window: " + std::to_string(children));
    ResetSimulator();
    const ProcessCounters after = ProcessCounters::Now();
    int reports = 0;
    bool zero = false;
    o.tracker = TrackerCounts(NewLogText(), &reports, &zero);
    // A zero block count proves little unless both reports came.
    if (reports < 2) o.Fail("detach reports: " + std::to_string(reports));
    if (!zero) o.Fail("tracked blocks left: " + o.tracker);
    o.objects = before.DifferenceTo(after);
    if (!o.objects.empty()) o.Fail("objects " + o.objects);
    return o;
}

void PrintStart(size_t index) {
    std::printf("START %zu\n", index);
    // If the unit ends the process, this flushed line still names it.
    std::fflush(stdout);
}

void PrintRow(size_t index, const std::string& name, const std::string& variant, const UnitOutcome& o) {
    std::printf("ROW|%zu|%s|%s|%s|%s|%s|%s|%s|%s\n", index, name.c_str(), variant.c_str(), o.results.c_str(),
                o.recovery.c_str(), o.tracker.c_str(), o.objects.empty() ? "same" : o.objects.c_str(),
                o.ok ? "ok" : "FAIL", o.why.c_str());
    std::fflush(stdout);
}

}  // namespace attack
