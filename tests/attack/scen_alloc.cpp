// No memory at each tracked allocation of a client cycle: KLIX.env's test
// key [TEST] FAILALLOC=n makes the n-th tracked allocation of each library
// (counted from its attach) fail as if the heap were exhausted, for
// n = 1, 2, ... until a cycle no longer reaches it. Each unit: the host
// lives on, a picture that reports 0 holds its image, the clean cycle after
// it works, no tracked block is left at the detaches and the process's
// counters are back where they were (unit_runner.h).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "child_guard.h"
#include "cycle.h"
#include "scenario_child.h"
#include "unit_runner.h"

namespace {

using namespace attack;

std::string EnvPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string p = path;
    return p.substr(0, p.find_last_of("\\/") + 1) + "KLIX.env";
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

const int kMostAllocations = 400;  // a cycle makes far fewer; a bound on the loop

}  // namespace

// alloc <unused> <first n>
SCENARIO(alloc) {
    StartChildGuard();
    const int first = args.size() > 1 ? std::atoi(args[1].c_str()) : 1;
    const std::string path = EnvPath();
    const std::string settings = ReadText(path);  // the test's log settings
    // The warm-up runs a failing picture once: its error beep sets up what
    // Wine keeps for the process's sounds (a thread and an event, for good),
    // which the counters of the units must not take for a leak.
    WriteText(path, settings + "[TEST]\r\nFAILALLOC=1\r\n");
    BeginUnit("warm-up", 60000);
    RunUnit([](PdApi& pd, HWND, UnitOutcome&) { RunCycle(pd, nullptr); }, false);
    EndUnit();
    NewLogText();
    for (int n = first < 1 ? 1 : first; n <= kMostAllocations; ++n) {
        WriteText(path, settings + "[TEST]\r\nFAILALLOC=" + std::to_string(n) + "\r\n");
        bool struck = false;
        PrintStart(static_cast<size_t>(n));
        BeginUnit("allocation " + std::to_string(n) + " fails", 60000);
        const UnitOutcome o = RunUnit(
            [&](PdApi& pd, HWND, UnitOutcome& out) {
                const CycleResult a = RunCycle(pd, nullptr);
                // Read before the detach reports, which the unit reads itself.
                struck = NewLogText().find("[DYN_MEM_MGR][TEST] FAILALLOC") != std::string::npos;
                std::string results;
                for (int s = 0; s < kStepCount; ++s) results += (s ? " " : "") + std::to_string(a.r[s]);
                out.results = results;
                if (a.r[kTake1] == 0 && !a.image[0]) out.Fail("rolled picture reported 0 without its image");
                if (a.r[kTake2] == 0 && !a.image[1]) out.Fail("four-finger picture reported 0 without its image");
            },
            false);
        EndUnit();
        // Past the cycle's last allocation the failure would strike in the
        // clean cycle instead: the sweep is complete.
        if (!struck) {
            std::printf("ALLOCATIONS %d\n", n - 1);
            break;
        }
        PrintRow(static_cast<size_t>(n), "allocation " + std::to_string(n), "fails", o);
    }
    WriteText(path, settings);
    std::printf("ALLOC DONE\n");
    std::fflush(stdout);
    EndChild();
}
