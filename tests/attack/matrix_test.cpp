// The fault matrix: every scanner-library entry point of the client cycle
// failing with each status, garbage outputs and garbage events. For each
// cell: no crash, no hang, no write outside the client's buffers (guard
// pages), each step's result non-zero exactly when the step could not work,
// a clean cycle afterwards, no tracked block left at the detach, and the
// process's handle, GDI, USER and window counts back where they were.
#include <gtest/gtest.h>

#include <cstdio>

#include "attack_run.h"
#include "scale.h"

namespace {

class FaultMatrix : public ::testing::TestWithParam<const char*> {};

TEST_P(FaultMatrix, EveryCellStaysSound) {
    klixtest::ScenarioDir dir(attacktest::AttackSetup());
    attacktest::WriteTrackerLogSettings(dir);
    std::string output;
    const std::vector<attacktest::Row> rows =
        attacktest::RunBatches(dir, "matrix", GetParam(), "MATRIX DONE", 600000, &output);
    std::printf("fault matrix, group %s (%zu cells)\n%s", GetParam(), rows.size(), attacktest::Table(rows).c_str());
    const size_t extent = output.find("EXTENT ");
    if (extent != std::string::npos) std::printf("%s\n", output.substr(extent, output.find('\n', extent) - extent).c_str());
    const size_t counters = output.find("COUNTERS ");
    if (counters != std::string::npos) std::printf("%s\n", output.substr(counters, output.find('\n', counters) - counters).c_str());
    ASSERT_FALSE(rows.empty()) << output;
    int bad = 0;
    for (const attacktest::Row& r : rows) {
        if (r.ok) continue;
        ++bad;
        ADD_FAILURE() << r.Field(1) << " " << r.Field(2) << ": " << r.Field(8);
    }
    std::printf("group %s: %zu cells, %d failed\n", GetParam(), rows.size(), bad);
}

INSTANTIATE_TEST_SUITE_P(Groups, FaultMatrix,
                         ::testing::Values("library", "device", "capture", "window", "overlay", "junk", "events"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// 400 fault cycles in the test command (four reloads: the level from the
// second on must stay flat), 1,000 in the long run (KLIX_ATTACK_FULL=1,
// scripts/test.sh --long).
TEST(FaultMatrixSoak, FaultCyclesStayFlat) {
    klixtest::ScenarioDir dir(attacktest::AttackSetup());
    attacktest::WriteTrackerLogSettings(dir);
    const int cycles = klixtest::ScaledRounds("fault cycles of the soak", attacktest::FullAttack() ? 1000 : 400, 100);
    const klixtest::RunResult r = dir.Run("attack_child.exe", "soak " + std::to_string(cycles), 1700000);
    std::printf("%s", r.output.c_str());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("soak: " + std::to_string(cycles) + " fault cycles"), std::string::npos);
}

}  // namespace
