// The soak run: 1,000 full capture cycles in one process (fewer where the
// machine is slower, see scale.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "scale.h"
#include "scenario.h"

TEST(CaptureSoak, ThousandCyclesStayCorrectAndFlat) {
    const int cycles = klixtest::ScaledRounds("soak", 1000, 40);
    klixtest::ScenarioSetup setup;
    setup.files = {"KLIXu.dll", "capture_soak.exe"};
    setup.log = false;
    setup.simIni = "[Simulator]\r\nJournalFile=\r\n";
    klixtest::ScenarioDir dir(setup);
    const klixtest::RunResult r = dir.Run("capture_soak.exe", std::to_string(cycles), 1500000);
    std::printf("%s", r.output.c_str());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("soak: " + std::to_string(cycles) + " cycles, 0 failure(s)"), std::string::npos);
}
