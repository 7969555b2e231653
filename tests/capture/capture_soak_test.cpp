// The soak run: 1,000 full capture cycles in one process.
#include <gtest/gtest.h>

#include <cstdio>

#include "scenario.h"

TEST(CaptureSoak, ThousandCyclesStayCorrectAndFlat) {
    klixtest::ScenarioSetup setup;
    setup.files = {"KLIXu.dll", "capture_soak.exe"};
    setup.log = false;
    setup.simIni = "[Simulator]\r\nJournalFile=\r\n";
    klixtest::ScenarioDir dir(setup);
    const klixtest::RunResult r = dir.Run("capture_soak.exe", "1000", 1500000);
    std::printf("%s", r.output.c_str());
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("soak: 1000 cycles, 0 failure(s)"), std::string::npos);
}
