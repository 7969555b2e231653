/*
 * Runs one scenario program in a folder of its own and turns the files it leaves behind into data
 * that tests can query. RunScenario has to come first: it writes the settings, runs the program
 * and fills an Outcome. The other functions only search that Outcome, either its log lines or its
 * parsed journal calls. They report absence as false, 0, -1 or an empty vector and leave the
 * verdict to the test.
 */
#include "capture_test_support.h"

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

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(WithoutStamp(line));
        // Without a final newline eol is the text's size, so pos passes the end and the loop
        // stops. A text that does end in a newline yields no extra empty line.
        pos = eol + 1;
    }
    return lines;
}

}  // namespace

Outcome RunScenario(const Request& request) {
    ScenarioSetup setup;
    setup.files = {"KLIXu.dll", "KLIX_PD.dll", request.program};
    setup.simIni = "[Simulator]\r\n" + request.simIni;
    ScenarioDir dir(setup);
    std::string env = "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=999\r\nDEBUGPATH=" + dir.Path() + "log\r\n";
    if (!request.options.empty()) env += "[OPTION]\r\n" + request.options + "\r\n";
    dir.WriteFile("KLIX.env", env);
    Outcome o;
    o.run = dir.Run(request.program, request.scenario + " " + request.args, request.timeoutMs);
    // Log and journal are read after the program has ended and while dir still exists.
    o.lines = SplitLines(dir.ReadLog());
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
