#include "attack_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace attacktest {
namespace {

// Empty fields are kept, so "a||b" gives three fields and an empty line gives one empty field.
// That keeps the field indexes fixed when the child leaves a column blank.
std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : line) {
        if (ch == sep) {
            out.push_back(cur);
            cur.clear();
        } else if (ch != '\r') {
            cur += ch;
        }
    }
    out.push_back(cur);
    return out;
}

// A text that fills or exceeds the width still gets one space, so neighbouring columns don't run
// together.
std::string Pad(const std::string& s, size_t width) { return s.size() >= width ? s + " " : s + std::string(width - s.size(), ' '); }

}  // namespace

klixtest::ScenarioSetup AttackSetup() {
    klixtest::ScenarioSetup setup;
    setup.files = {"KLIXu.dll", "KLIX_PD.dll", "attack_child.exe"};
    setup.log = false;
    return setup;
}

void WriteTrackerLogSettings(const klixtest::ScenarioDir& dir) {
    dir.WriteFile("KLIX.env", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=3\r\nDEBUGPATH=" + dir.Path() + "log\r\n");
}

std::vector<Row> RunBatches(const klixtest::ScenarioDir& dir, const std::string& scenario, const std::string& arg,
                            const std::string& done, int timeoutMs, std::string* log) {
    std::vector<Row> rows;
    // Example: the child prints START 0, a ROW, START 1 and then a CRASH line. Cell 1 gets a FAIL
    // row, and the next run starts at 2.
    int first = 0;
    for (int run = 0; run < 400; ++run) {
        const klixtest::RunResult r =
            dir.Run("attack_child.exe", scenario + " " + arg + " " + std::to_string(first), timeoutMs);
        if (log) *log += r.output;
        int lastStart = -1;
        bool finished = false;
        std::string ending;
        std::istringstream lines(r.output);
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("START ", 0) == 0) lastStart = std::atoi(line.c_str() + 6);
            if (line.rfind("ROW|", 0) == 0) {
                Row row;
                row.fields = Split(line.substr(4), '|');
                // Field gives an empty string for a missing index, so a row cut short counts as
                // failed.
                row.ok = row.Field(7) == "ok";
                rows.push_back(row);
                // The cell has reported, so an end of the child from here to the next START is not
                // blamed on it.
                lastStart = -1;
            }
            if (line.rfind("CRASH ", 0) == 0 || line.rfind("HANG ", 0) == 0) ending = line;
            if (line == done) finished = true;
        }
        if (finished) break;
        // Without a running cell there is no index to go on from, and another run could end the
        // same way, so the batch stops with one FAIL row.
        if (lastStart < 0) {
            Row row;
            row.fields = {"?", scenario, arg, "", "", "", "", "FAIL",
                          "child ended outside a cell (exit " + std::to_string(r.exitCode) +
                              (r.timedOut ? ", timed out" : "") + ") " + ending};
            rows.push_back(row);
            break;
        }
        // The cell that was running when the child ended: recorded, skipped.
        Row row;
        // Same nine-field layout as a ROW line: the verdict sits at index 7 and the reason at 8,
        // where Table and the tests read them.
        row.fields = {std::to_string(lastStart), "(cell " + std::to_string(lastStart) + ")", "", "", "", "", "",
                      "FAIL", ending.empty() ? "child ended (exit " + std::to_string(r.exitCode) + ")" : ending};
        rows.push_back(row);
        first = lastStart + 1;
    }
    return rows;
}

bool FullAttack() {
    const char* full = std::getenv("KLIX_ATTACK_FULL");
    return full && std::strcmp(full, "1") == 0;
}

std::string Table(const std::vector<Row>& rows) {
    size_t wName = 11, wVariant = 5;
    for (const Row& r : rows) {
        wName = std::max(wName, r.Field(1).size());
        wVariant = std::max(wVariant, r.Field(2).size());
    }
    // The caps bound the column width, not the text: a longer name is printed whole and pushes its
    // line to the right.
    wName = std::min<size_t>(wName, 48);
    wVariant = std::min<size_t>(wVariant, 64);
    const size_t indent = 5 + wName + 1 + wVariant + 1;
    std::string out = Pad("#", 5) + Pad("entry point", wName) + Pad("fault / case", wVariant) +
                      "results (cycles: Check Init FInit Contr Job1 Live1 Ovl Take1 Frz1 FExit PInit Job13 Live2 "
                      "Take2 Frz2 PExit Exit; ! = wrong)\n";
    out += std::string(indent, ' ') + "clean cycle afterwards | tracked blocks at the detaches | objects | verdict\n";
    for (const Row& r : rows) {
        out += Pad(r.Field(0), 5) + Pad(r.Field(1), wName) + Pad(r.Field(2), wVariant) + r.Field(3) + "\n";
        out += std::string(indent, ' ') + r.Field(4) + " | " + r.Field(5) + " | " + r.Field(6) + " | " + r.Field(7);
        if (!r.ok) out += " | " + r.Field(8);
        out += "\n";
    }
    return out;
}

}  // namespace attacktest
