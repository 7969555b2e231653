// Parent side of the capture scenarios: run one scenario of the child
// program in a fresh folder and read back its log lines and journal.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal.h"
#include "scenario.h"

namespace capturetest {

struct Outcome {
    klixtest::RunResult run;
    std::vector<std::string> lines;    // log lines without their time stamps
    std::vector<long> stampsMs;        // each line's time stamp, ms of the day (-1: none)
    std::vector<klixjournal::Call> journal;
    std::vector<std::string> debugStrings;  // with Request::underDebugger: the debugger output
    std::string Output() const { return run.output; }
};

struct Request {
    std::string scenario;
    std::string args;
    std::string simIni;      // extra lines of the simulator's [Simulator] section
    std::string options;     // lines of KLIX.env's [OPTION] section
    std::string program = "capture_scenarios.exe";
    int timeoutMs = 60000;
    // The scanner library: the simulator when empty, else this file (a full
    // path) copied as IBScanUltimate.dll, or none at all for "-".
    std::string vendorFile;
    bool log = true;             // false: KLIX.env without the log (the default, off)
    bool underDebugger = false;  // run as its debugger, collecting its debugger output
};

Outcome RunScenario(const Request& request);

// Exact line (as written after the stamp) present / how often / where.
bool HasLine(const Outcome& o, const std::string& line);
int CountLines(const Outcome& o, const std::string& line);
int CountLinesStarting(const Outcome& o, const std::string& prefix);
int IndexOfLine(const Outcome& o, const std::string& line, int from = 0);

// Milliseconds from log line `from` to log line `to` (indices into lines),
// by their stamps; a day's end in between is allowed for.
long MsBetween(const Outcome& o, int from, int to);

// Arguments `index` of every journal call `name`, in order.
std::vector<std::string> ArgOf(const Outcome& o, const std::string& name, size_t index);
// Event numbers of the per-device (un)registrations, in order.
std::vector<std::string> DeviceEvents(const Outcome& o, const std::string& name);

}  // namespace capturetest

// The child must have run to its end without a failed CHECK.
#define EXPECT_CHILD_OK(o)                                                                  \
    do {                                                                                    \
        EXPECT_FALSE((o).run.timedOut) << (o).Output();                                     \
        EXPECT_EQ((o).run.exitCode, 0) << (o).Output();                                     \
    } while (0)
