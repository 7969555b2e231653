#include "capture_test_support.h"

#include <windows.h>

#include <cstdio>

#include "debugger_capture.h"

namespace capturetest {

using klixtest::ScenarioDir;
using klixtest::ScenarioSetup;

namespace {

// "[HH:MM:SS:mmm] " in front of every line of the file.
std::string WithoutStamp(const std::string& line) {
    // The stamp takes 15 characters: '[' at 0, twelve of time, ']' at 13 and a space at 14, so
    // "[12:34:56:789] abc" becomes "abc". A line of another shape is kept whole.
    if (line.size() >= 15 && line[0] == '[' && line[13] == ']' && line[14] == ' ') return line.substr(15);
    return line;
}

// "[HH:MM:SS:mmm] " as milliseconds of the day, -1 when the line has none.
long StampMs(const std::string& line) {
    int h, m, s, ms;
    if (line.size() < 15 || std::sscanf(line.c_str(), "[%2d:%2d:%2d:%3d] ", &h, &m, &s, &ms) != 4) return -1;
    return ((h * 60L + m) * 60L + s) * 1000L + ms;
}

std::vector<std::string> SplitLines(const std::string& text, std::vector<long>* stamps) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        stamps->push_back(StampMs(line));
        lines.push_back(WithoutStamp(line));
        pos = eol + 1;
    }
    return lines;
}

}  // namespace

Outcome RunScenario(const Request& request) {
    ScenarioSetup setup;
    setup.files = {"KLIXu.dll", "KLIX_PD.dll", request.program};
    setup.simIni = "[Simulator]\r\n" + request.simIni;
    if (!request.vendorFile.empty()) setup.vendor = klixtest::Vendor::None;
    ScenarioDir dir(setup);
    if (!request.vendorFile.empty() && request.vendorFile != "-") {
        EXPECT_TRUE(CopyFileA(request.vendorFile.c_str(), (dir.Path() + "IBScanUltimate.dll").c_str(), FALSE))
            << request.vendorFile;
    }
    std::string env;
    if (request.log) env = "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=999\r\nDEBUGPATH=" + dir.Path() + "log\r\n";
    if (!request.options.empty()) env += "[OPTION]\r\n" + request.options + "\r\n";
    dir.WriteFile("KLIX.env", env);
    Outcome o;
    if (request.underDebugger) {
        const DebugCapture cap = RunUnderDebugger(
            dir.Path(), "\"" + dir.Path() + request.program + "\" " + request.scenario + " " + request.args,
            request.timeoutMs);
        o.run.timedOut = cap.timedOut || !cap.started;
        o.run.exitCode = cap.started ? static_cast<int>(cap.exitCode) : -1;
        o.debugStrings = cap.strings;
    } else {
        o.run = dir.Run(request.program, request.scenario + " " + request.args, request.timeoutMs);
    }
    o.lines = SplitLines(dir.ReadLog(), &o.stampsMs);
    o.journal = klixjournal::Parse(dir.ReadJournal());
    return o;
}

bool HasLine(const Outcome& o, const std::string& line) { return IndexOfLine(o, line) >= 0; }

int CountLines(const Outcome& o, const std::string& line) {
    int n = 0;
    for (const std::string& l : o.lines)
        if (l == line) ++n;
    return n;
}

int CountLinesStarting(const Outcome& o, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : o.lines)
        if (l.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

int IndexOfLine(const Outcome& o, const std::string& line, int from) {
    // A negative from turns into a huge index, so nothing is found and the result is -1.
    for (size_t i = static_cast<size_t>(from); i < o.lines.size(); ++i)
        if (o.lines[i] == line) return static_cast<int>(i);
    return -1;
}

long MsBetween(const Outcome& o, int from, int to) {
    if (from < 0 || to < 0 || static_cast<size_t>(from) >= o.stampsMs.size() ||
        static_cast<size_t>(to) >= o.stampsMs.size())
        return -1;
    const long a = o.stampsMs[static_cast<size_t>(from)], b = o.stampsMs[static_cast<size_t>(to)];
    if (a < 0 || b < 0) return -1;
    constexpr long kDayMs = 24L * 3600 * 1000;
    return b >= a ? b - a : b + kDayMs - a;
}

std::vector<std::string> ArgOf(const Outcome& o, const std::string& name, size_t index) {
    std::vector<std::string> out;
    for (const klixjournal::Call& c : klixjournal::Named(o.journal, name))
        out.push_back(index < c.args.size() ? c.args[index] : "?");
    // The "?" keeps one entry per call, so positions still match the calls when an argument is
    // absent.
    return out;
}

std::vector<std::string> DeviceEvents(const Outcome& o, const std::string& name) {
    std::vector<std::string> out;
    for (const klixjournal::Call& c : klixjournal::Named(o.journal, name)) {
        if (c.args.size() < 2) continue;
        const std::string& e = c.args[1];
        // Events 0 and 8 and calls with fewer than two arguments are dropped, so the result can be
        // shorter than the number of calls.
        if (e != "0" && e != "8") out.push_back(e);
    }
    return out;
}

}  // namespace capturetest
