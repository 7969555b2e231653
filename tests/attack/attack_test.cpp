// Unplug at every step, re-entrant calls from every wait, bad input to both
// libraries (each a table printed with its outcome), the host's exit with
// calls under way, and FreeLibrary with events flowing.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "attack_run.h"

namespace {

// Runs a batch scenario and expects every row to be sound.
void ExpectAllRows(const std::string& title, const std::string& scenario, const std::string& arg,
                   const std::string& done) {
    klixtest::ScenarioDir dir(attacktest::AttackSetup());
    attacktest::WriteTrackerLogSettings(dir);
    std::string output;
    const std::vector<attacktest::Row> rows = attacktest::RunBatches(dir, scenario, arg, done, 600000, &output);
    std::printf("%s (%zu cases)\n%s", title.c_str(), rows.size(), attacktest::Table(rows).c_str());
    ASSERT_FALSE(rows.empty()) << output;
    int bad = 0;
    for (const attacktest::Row& r : rows) {
        if (r.ok) continue;
        ++bad;
        ADD_FAILURE() << r.Field(1) << " / " << r.Field(2) << ": " << r.Field(8) << " [" << r.Field(3) << "]";
    }
    std::printf("%s: %zu cases, %d failed\n", title.c_str(), rows.size(), bad);
}

// Long real time (about 30-40 s): 21 units, and each unplug inside a wait
// lasts until KLIX_PD gives the picture up, 3 s after the capture stopped
// (the time KLIX_PD allows a result; that wait is what is tested).
TEST(Unplug, AtEveryStepInsideEveryWaitAndDuringExit) {
    ExpectAllRows("unplug, then plug in again and a clean cycle", "unplug", "-", "UNPLUG DONE");
}

// Long real time (about 25-45 s each): 24 calls per wait, each made from a
// timer 100 ms into the wait, the result 400 ms in, then the timers left are
// let run out; the waits' message handling in real time is what is tested.
class Reentry : public ::testing::TestWithParam<int> {};

TEST_P(Reentry, EveryCallFromTheWait) {
    ExpectAllRows("re-entrant calls from wait " + std::to_string(GetParam()), "reentry", std::to_string(GetParam()),
                  "REENTRY DONE");
}

const char* const kWaitNames[] = {"FingerPicture", "PalmPicture", "OldCountWait", "OldResultWait", "MainExit"};

INSTANTIATE_TEST_SUITE_P(Waits, Reentry, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kWaitNames[info.param]); });

// Each tracked allocation of both libraries in a client cycle fails in turn
// (the rows: the cycle's step results, then the clean cycle after it).
TEST(NoMemory, AtEachTrackedAllocationOfACycle) {
    ExpectAllRows("no memory at each tracked allocation of a cycle", "alloc", "-", "ALLOC DONE");
}

TEST(BadInput, KlixPdTable) { ExpectAllRows("bad input to KLIX_PD", "badinput_pd", "-", "BADINPUT DONE"); }

TEST(BadInput, KlixuTable) { ExpectAllRows("bad input to KLIXu", "badinput_klixu", "-", "BADINPUT DONE"); }

// The log's settings of each exit run.
struct ExitLog {
    const char* name;
    int kind;  // 0 off, 1 on into a folder, 2 on without a folder
};

void PrintTo(const ExitLog& log, std::ostream* os) { *os << log.name; }

class ProcessExit : public ::testing::TestWithParam<ExitLog> {};

TEST_P(ProcessExit, EndsWithThreadsInsideCalls) {
    klixtest::ScenarioDir dir(attacktest::AttackSetup());
    if (GetParam().kind == 1) dir.WriteFile("KLIX.env", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=999\r\nDEBUGPATH=" + dir.Path() + "log\r\n");
    if (GetParam().kind == 2) dir.WriteFile("KLIX.env", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=999\r\n");
    // The hang this guards against came in 4 of 10 runs with a log folder.
    for (int run = 0; run < 5; ++run) {
        const klixtest::RunResult r = dir.Run("attack_child.exe", "exit_in_calls", 30000);
        std::printf("run %d: exit %d%s; %s", run, r.exitCode, r.timedOut ? " (hung, killed)" : "", r.output.c_str());
        EXPECT_FALSE(r.timedOut) << "run " << run;
        EXPECT_EQ(r.exitCode, 7) << "run " << run << ": " << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Logs, ProcessExit,
                         ::testing::Values(ExitLog{"LogOff", 0}, ExitLog{"LogIntoFolder", 1},
                                           ExitLog{"LogWithoutFolder", 2}),
                         [](const ::testing::TestParamInfo<ExitLog>& info) { return std::string(info.param.name); });

TEST(Unload, FreeLibraryWhileEventsFlow) {
    klixtest::ScenarioDir dir(attacktest::AttackSetup());
    const klixtest::RunResult r = dir.Run("attack_child.exe", "unload_during_events 10", 120000);
    std::printf("%s", r.output.c_str());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("UNLOAD DONE"), std::string::npos);
}

}  // namespace

namespace {

// The instruments themselves: they see a leak and an overrun.
TEST(AttackHarness, CountersSeeALeakedHandleAndWindow) {
    klixtest::ScenarioDir dir(attacktest::AttackSetup());
    const klixtest::RunResult r = dir.Run("attack_child.exe", "counters_see_a_leak", 60000);
    std::printf("%s", r.output.c_str());
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(AttackHarness, GuardPageCatchesAnOverrunByOneByte) {
    klixtest::ScenarioDir dir(attacktest::AttackSetup());
    const klixtest::RunResult r = dir.Run("attack_child.exe", "guard_page_catches_an_overrun", 60000);
    std::printf("%s", r.output.c_str());
    EXPECT_NE(r.output.find("last byte written"), std::string::npos);
    EXPECT_NE(r.output.find("CRASH overrun by one byte"), std::string::npos);
    EXPECT_EQ(r.output.find("NOT CAUGHT"), std::string::npos);
}

}  // namespace
