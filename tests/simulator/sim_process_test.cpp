// Process-level: a capture DLL unloaded (or a process ending) while its
// scanner is open and callbacks run must neither hang nor crash.
#include <gtest/gtest.h>

#include "scenario.h"

namespace {

klixtest::ScenarioSetup ProbeSetup() {
    klixtest::ScenarioSetup s;
    s.files = {"sim_child.exe", "sim_probe.dll"};
    s.log = false;
    return s;
}

TEST(SimProcess, FreeLibraryOfTheCaptureDllWhileCallbacksRunDoesNotHang) {
    klixtest::ScenarioDir dir(ProbeSetup());
    const klixtest::RunResult r = dir.Run("sim_child.exe", "free_probe", 60000);
    ASSERT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The "(free)" tag means DllMain got a null reserved pointer, as it does for FreeLibrary. Five
    // such lines show that each round released both callbacks and closed its device from inside
    // the detach.
    EXPECT_EQ(klixtest::CountOf(r.output, "probe detach (free): release 0 0, close 0"), 5) << r.output;
    const std::string journal = dir.ReadJournal();
    // The library's own journal must agree with the probe: handles 1 to 5, each closed
    // successfully exactly once.
    for (int h = 1; h <= 5; ++h)
        EXPECT_EQ(klixtest::CountOf(journal, "IBSU_CloseDevice(" + std::to_string(h) + ") = 0\n"), 1) << journal;
}

TEST(SimProcess, ExitWithTheScannerOpenDoesNotHang) {
    klixtest::ScenarioDir dir(ProbeSetup());
    const klixtest::RunResult r = dir.Run("sim_child.exe", "exit_open", 60000);
    ASSERT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // At process exit the reserved pointer is not null, hence "(exit)". The detach still has to
    // release both callbacks and close the device.
    EXPECT_EQ(klixtest::CountOf(r.output, "probe detach (exit): release 0 0, close 0"), 1) << r.output;
    EXPECT_EQ(klixtest::CountOf(dir.ReadJournal(), "IBSU_CloseDevice(1) = 0\n"), 1);
}

}  // namespace
