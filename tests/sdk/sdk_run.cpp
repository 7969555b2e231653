/*
 * Turns a ChildSetup into a scenario folder, runs the child in it and copies its results into a
 * ChildOutcome. The chosen vendor DLL is copied in after the folder is made and before the child
 * starts. The log and journal are read while the folder object is still alive, so tests work on
 * plain strings afterwards. The text helpers at the end search those strings by line, by position
 * or by order.
 */
#include "sdk_run.h"
#include <gtest/gtest.h>
#include <windows.h>

ChildOutcome RunChild(const std::string& scenario, const ChildSetup& setup) {
    klixtest::ScenarioSetup s;
    s.files = {"KLIXu.dll", "klixu_scenarios.exe"};
    s.vendor = setup.vendor;
    s.log = false;
    // Relative to the child's current folder, which is the scenario folder.
    std::string env = setup.log ? "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=999\r\nDEBUGPATH=log\r\n" : "";
    env += setup.options;
    s.env = env;
    s.simIni = setup.simIni.empty() ? std::string() : "[Simulator]\r\n" + setup.simIni;
    klixtest::ScenarioDir dir(s);
    if (!setup.vendorDll.empty())
        CopyFileA((klixtest::BinDir() + setup.vendorDll).c_str(), (dir.Path() + "IBScanUltimate.dll").c_str(), FALSE);
    const klixtest::RunResult run = dir.Run("klixu_scenarios.exe", scenario + " " + setup.args, setup.timeoutMs);
    ChildOutcome out;
    out.exitCode = run.exitCode;
    out.timedOut = run.timedOut;
    out.folder = dir.Path();
    out.output = run.output;
    out.log = dir.ReadLog();
    out.journal = dir.ReadJournal();
    return out;
}

void ExpectPassed(const ChildOutcome& r) {
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& needle) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find(needle) != std::string::npos) lines.push_back(line);
        // When the last line has no newline, end equals text.size() and this step ends the loop.
        start = end + 1;
    }
    return lines;
}

size_t Find(const std::string& text, const std::string& needle, size_t from) { return text.find(needle, from); }

bool InOrder(const std::string& text, const std::vector<std::string>& needles) {
    size_t at = 0;
    for (const std::string& n : needles) {
        at = text.find(n, at);
        if (at == std::string::npos) return false;
        // Skips the whole match so that one piece of text can't serve two needles: {"ab", "b"} is
        // not found in "ab", but is in "abb".
        at += n.size();
    }
    return true;
}
