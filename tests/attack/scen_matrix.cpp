// The fault matrix and its soak, child side (see unit_runner.h for what
// every cell checks besides its own cycle).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "attack_sim.h"
#include "child_guard.h"
#include "cycle.h"
#include "matrix_cells.h"
#include "pd_api.h"
#include "process_counters.h"
#include "scenario_child.h"
#include "unit_runner.h"

namespace {

using namespace attack;

// How the scanners deliver the results asked for: at once, or as
// ConfigureScanners sets it (20 ms after the request).
void DeliverResults(int how) {
    for (int slot = 0; slot < 2; ++slot) Sim().SetResultDelivery(slot, how, how == IBSIM_RESULT_ASYNC ? 20 : 0);
}

void WarmUp() {
    BeginUnit("warm-up", 60000);
    const UnitOutcome warm = RunUnit(nullptr);
    EndUnit();
    if (!warm.ok) std::printf("WARMUP %s\n", warm.why.c_str());
    const ProcessCounters c = ProcessCounters::Now();
    std::printf("COUNTERS handles %lu GDI %lu USER %lu windows %lu%s\n", c.handles, c.gdi, c.user, c.windows,
                c.gdi == 0 && c.user == 0 ? " (GetGuiResources gives 0 here: GDI and USER objects are not counted by "
                                            "this system; windows are counted one by one)"
                                          : "");
}

}  // namespace

// matrix <group> <first cell index>: one ROW line per cell of the group.
SCENARIO(matrix) {
    StartChildGuard();
    const std::string group = args.empty() ? "" : args[0];
    const size_t first = args.size() > 1 ? static_cast<size_t>(std::atoi(args[1].c_str())) : 0;
    WarmUp();
    std::printf("EXTENT %s\n", MatrixExtent());
    const std::vector<Cell>& cells = MatrixCells();
    for (size_t i = first; i < cells.size(); ++i) {
        const Cell& cell = cells[i];
        if (cell.group != group) continue;
        PrintStart(i);
        BeginUnit("cell " + std::to_string(i), 60000);
        const UnitOutcome o = RunUnit([&](PdApi& pd, HWND parent, UnitOutcome& out) {
            cell.Apply();
            // The window and overlay cells show the preview; the others
            // run without it (a preview costs Wine more than the rest of a
            // cycle, and the window paths are those cells' business).
            const CycleResult a = RunCycle(pd, cell.window ? parent : nullptr);
            bool v[kStepCount];
            const std::string why = Judge(a, cell.caps, v);
            out.results = ResultText(a, v);
            if (!why.empty()) out.Fail(why);
            if (cell.otherScannerKept && !a.otherSlotOpen) out.Fail("the other scanner was closed");
        }, cell.window);
        EndUnit();
        PrintRow(i, cell.entry, cell.FaultText(), o);
    }
    std::printf("MATRIX DONE\n");
    std::fflush(stdout);
    EndChild();
}

// soak <fault cycles> [without-events]: the quick cells of the matrix in
// turn, a clean cycle after every fourth; KLIX_PD reloaded every 100 fault
// cycles, when the detach reports must show no tracked block and the object
// counts must be those of the start. Private memory stays flat. The cycles
// run without a preview window (the matrix covers the windows cell by cell):
// a window costs more than everything else of a cycle under Wine. The fault
// cycles get their results at once (the picture waits are the matrix's and
// the clean cycles' business: they take the 20 ms delivery and the wait);
// what the soak looks for is what stays behind cycle after cycle.
// "without-events" leaves out the garbage events (for a run on a build
// whose event handlers do not yet guard their arguments).
SCENARIO(soak) {
    StartChildGuard();
    const int cycles = args.empty() ? 1000 : std::atoi(args[0].c_str());
    const bool withoutEvents = args.size() > 1 && args[1] == "without-events";
    std::vector<const Cell*> quick;
    for (const Cell& c : MatrixCells())
        if (c.quick && !(withoutEvents && c.kind == Cell::EventGarbage)) quick.push_back(&c);
    WarmUp();
    ResetSimulator();
    ConfigureScanners();
    NewLogText();
    const ProcessCounters base = ProcessCounters::Now();
    std::vector<size_t> memory;
    HWND parent = nullptr;
    PdApi pd;
    CHECK(pd.Load());
    int violations = 0, clean = 0;
    const ULONGLONG start = GetTickCount64();
    for (int i = 1; i <= cycles; ++i) {
        const Cell& cell = *quick[static_cast<size_t>(i) * 7 % quick.size()];
        BeginUnit("cycle " + std::to_string(i) + " (" + cell.entry + " " + cell.FaultText() + ")", 60000);
        cell.Apply();
        DeliverResults(IBSIM_RESULT_AT_ONCE);
        const CycleResult a = RunCycle(pd, parent);
        DeliverResults(IBSIM_RESULT_ASYNC);
        Sim2().ClearGarbage();
        Sim().ClearFaults();
        bool v[kStepCount];
        const std::string why = Judge(a, cell.caps, v);
        if (!why.empty() && ++violations <= 20)
            std::printf("FAIL cycle %d %s %s: %s\n", i, cell.entry.c_str(), cell.FaultText().c_str(), why.c_str());
        if (i % 4 == 0) {
            const CycleResult b = RunCycle(pd, parent);
            const std::string whyB = Judge(b, Capabilities(), v);
            ++clean;
            if (!whyB.empty() && ++violations <= 20) std::printf("FAIL clean cycle after %d: %s\n", i, whyB.c_str());
        }
        EndUnit();
        if (i % 100 == 0 || i == cycles) {
            BeginUnit("reload after cycle " + std::to_string(i), 60000);
            pd.Unload();
            PumpMessagesFor(50);
            ResetSimulator();
            const ProcessCounters now = ProcessCounters::Now();
            int reports = 0;
            bool zero = false;
            const std::string counts = TrackerCounts(NewLogText(), &reports, &zero);
            const std::string diff = base.DifferenceTo(now);
            memory.push_back(now.privateBytes);
            std::printf("cycle %4d: tracked %s, private %.1f KiB, %s, %llu ms\n", i, counts.c_str(),
                        now.privateBytes / 1024.0, diff.empty() ? "objects as at the start" : diff.c_str(),
                        GetTickCount64() - start);
            std::fflush(stdout);
            CHECK(reports >= 2);
            CHECK(zero);
            CHECK(diff.empty());
            if (i < cycles) {
                ConfigureScanners();
                CHECK(pd.Load());
            }
            EndUnit();
        }
    }
    CHECK_EQ(violations, 0);
    // Flat: the second reload and the last differ by well under one held
    // four-finger image (2.4 MB).
    if (memory.size() >= 3) {
        const double growth = (static_cast<double>(memory.back()) - static_cast<double>(memory[1])) / 1024.0;
        std::printf("private memory growth from reload 2 to the last: %.1f KiB\n", growth);
        CHECK(growth < 1024.0);
    }
    std::printf("soak: %d fault cycles (%zu kinds), %d clean cycles, %d violation(s), %llu ms\n", cycles, quick.size(),
                clean, violations, GetTickCount64() - start);
}
