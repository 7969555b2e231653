// Runs a program as its debugger and collects what it sends to the debugger
// output (OutputDebugStringA), the only place the log writes when no log
// folder is configured.
#pragma once
#include <string>
#include <vector>

struct DebugCapture {
    bool started = false;
    bool timedOut = false;
    unsigned long exitCode = 0;
    std::vector<std::string> strings;
};

DebugCapture RunUnderDebugger(const std::string& folder, const std::string& commandLine, int timeoutMs);
