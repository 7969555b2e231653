// Process-level scenarios of the common support, with the test libraries
// common_log_a.dll and common_log_b.dll that each embed their own copy (as
// KLIXu and KLIX_PD do) and the child program common_child.exe.
#include "common_test_util.h"
#include "debugger_capture.h"
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>

using namespace commontest;
using klixtest::CountOf;
using klixtest::ScenarioDir;
using klixtest::ScenarioSetup;

namespace {

ScenarioSetup Libraries(const std::string& env, bool log) {
    ScenarioSetup setup;
    setup.files = {"common_log_a.dll", "common_log_b.dll", "common_child.exe"};
    setup.vendor = klixtest::Vendor::None;
    setup.env = env;
    setup.log = log;
    return setup;
}

std::string TodaysLogName() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[32];
    std::snprintf(name, sizeof name, "%04d%02d%02d_KLIX.log", now.wYear, now.wMonth, now.wDay);
    return name;
}

// Both libraries log from four threads each at once into the same daily file
// with their own locks: every line arrives once and whole.
TEST(CommonScenarioTest, TwoLibrariesAppendToOneFileWithoutLosingLines) {
    ScenarioDir dir(Libraries("", true));
    const int kThreads = 4, kLines = 250, kPayload = 120;
    auto run = dir.Run("common_child.exe", "append 4 250 120", 120000);
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const std::regex shape(R"(\[\d\d:\d\d:\d\d:\d\d\d\] \[([AB])\] t(\d\d) n(\d{5}) ([a-z]+)\r)");
    std::istringstream in(dir.ReadLog());
    std::string line;
    std::set<std::string> seen;
    int ours = 0, torn = 0;
    while (std::getline(in, line)) {
        if (line.find("DllMain()") != std::string::npos || line.find("[DYN_MEM_MGR]") != std::string::npos) continue;
        std::smatch m;
        if (!std::regex_match(line, m, shape) || m[4].length() != kPayload ||
            m[4].str() != std::string(kPayload, static_cast<char>('a' + std::stoi(m[2].str())))) {
            if (++torn <= 5) ADD_FAILURE() << "torn line: " << line;
            continue;
        }
        ++ours;
        seen.insert(m[1].str() + m[2].str() + m[3].str());
    }
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(ours, 2 * kThreads * kLines);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(2 * kThreads * kLines));
}

// Both libraries append across the day file's cap (DEBUGMAXMB=1 in their
// KLIX.env) from four threads each: exactly one of them writes the note, it
// is the file's last line, and the file stops within a line of the cap.
TEST(CommonScenarioTest, TwoLibrariesStopAtTheCapWithOneNote) {
    ScenarioDir dir(Libraries("", false));
    dir.WriteFile("KLIX.env", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGMAXMB=1\r\nDEBUGPATH=" + dir.Path() + "log\r\n");
    ASSERT_TRUE(CreateDirectoryA((dir.Path() + "log").c_str(), nullptr));
    const std::size_t kMB = 1048576, kHeadroom = 20000;
    const std::string file = dir.Path() + "log\\" + TodaysLogName();
    WriteBinary(file, std::string(kMB - kHeadroom, 'f'));
    auto run = dir.Run("common_child.exe", "append 4 250 120", 120000);
    ASSERT_FALSE(run.timedOut);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string stored = ReadBinary(file);
    const std::string log = ReadLogFile(file);
    const std::string note = "] DebugPrint() : " + TodaysLogName() + " reached DEBUGMAXMB=1 -> the day's further lines dropped\r\n";
    EXPECT_EQ(CountOf(log, note), 1);
    EXPECT_EQ(log.size() - log.rfind(note), note.size()) << "the note ends the file";
    EXPECT_GE(stored.size(), kMB);
    EXPECT_LT(stored.size(), kMB + 2 * 200) << "at most the crossing line and the note beyond the cap";
    // Every line before the note arrived whole: stamp, tag, thread, number, payload.
    const std::regex shape(R"(\[\d\d:\d\d:\d\d:\d\d\d\] \[[AB]\] t\d\d n\d{5} [a-z]{120}\r)");
    std::istringstream in(log.substr(kMB - kHeadroom, log.rfind(note) - 13 - (kMB - kHeadroom)));
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        if (line.find("DllMain()") != std::string::npos) continue;
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        ++lines;
    }
    EXPECT_GT(lines, 100);
}

// KLIX.env files that must not stop a library from attaching; the log
// settings keep their defaults.
struct EnvCase {
    const char* name;
    std::string env;
};

std::vector<EnvCase> BadEnvs() {
    std::string junk;
    for (int i = 0; i < 20000; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
    std::string huge = "[DEBUG]\r\n";
    while (huge.size() < 10u * 1024 * 1024) huge += "K" + std::to_string(huge.size()) + "=" + std::string(40, 'v') + "\r\n";
    return {
        {"empty", ""},
        {"binary junk", junk},
        {"10 MB", huge},
        {"5000-character line", "[DEBUG]\r\nDEBUGPRINT=" + std::string(5000, '1') + "\r\nDEBUGPATH=" +
                                    std::string(5000, 'p') + "\r\n" + std::string(5000, '[') + "\r\n"},
        {"keys without values", "[DEBUG]\r\nDEBUGPRINT=\r\nDEBUGLEVEL=\r\nDEBUGPATH=\r\nDEBUGPRINT\r\nDEBUGLEVEL\r\n"},
    };
}

TEST(CommonScenarioTest, BadSettingsFilesKeepDefaultsAndTheLibraryAttaches) {
    for (const EnvCase& c : BadEnvs()) {
        ScenarioDir dir(Libraries("", false));
        dir.WriteFile("KLIX.env", c.env);
        auto run = dir.Run("common_child.exe", "attach common_log_a.dll", 120000);
        EXPECT_FALSE(run.timedOut) << c.name;
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find("print=0 level=999 path=<> tag=<>"), std::string::npos) << c.name << "\n"
                                                                                         << run.output;
    }
}

// Each library reads only the file in its own folder.
TEST(CommonScenarioTest, EachLibraryReadsTheFileBesideIt) {
    ScenarioDir dir(Libraries("[debug]\r\ndebugprint=1\r\ndebuglevel=$3\r\n", false));
    ASSERT_TRUE(CreateDirectoryA((dir.Path() + "other").c_str(), nullptr));
    ASSERT_TRUE(CopyFileA((klixtest::BinDir() + "common_log_b.dll").c_str(),
                          (dir.Path() + "other\\common_log_b.dll").c_str(), FALSE));
    dir.WriteFile("other\\KLIX.env", "[DEBUG]\r\nDEBUGLEVEL=0x2\r\nDEBUGPATH=" + dir.Path() + "log\r\n");

    auto a = dir.Run("common_child.exe", "attach common_log_a.dll");
    EXPECT_NE(a.output.find("print=1 level=3 path=<> tag=<>"), std::string::npos) << a.output;
    auto b = dir.Run("common_child.exe", "attach other\\common_log_b.dll");
    EXPECT_NE(b.output.find("print=0 level=2 path=<" + dir.Path() + "log> tag=<KLIX>"), std::string::npos)
        << b.output;
}

// Another process holds the day's file without sharing: lines are dropped
// and the logging process is not held up.
TEST(CommonScenarioTest, FileHeldByAnotherProcessDropsLinesWithoutBlocking) {
    ScenarioDir dir(Libraries("", true));
    ASSERT_TRUE(CreateDirectoryA((dir.Path() + "log").c_str(), nullptr));
    const std::string file = dir.Path() + "log\\" + TodaysLogName();
    HANDLE held = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto run = dir.Run("common_child.exe", "log common_log_a.dll 200", 60000);
    CloseHandle(held);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadBinary(file), "");

    auto again = dir.Run("common_child.exe", "log common_log_a.dll 2", 60000);
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(CountOf(ReadBinary(file), "] child line "), 2);
}

// What reaches the debugger output, read by running the child as debugger.
struct DebuggerCase {
    const char* name;
    const char* env;   // KLIX.env of the folder
    bool lines;        // the child's level-1 lines reach the debugger
    bool report;       // the tracker's level-3 report at detach does
};

const DebuggerCase kDebuggerCases[] = {
    {"log on, no folder", "[DEBUG]\r\nDEBUGPRINT=1\r\n", true, true},
    {"log on, one-character folder", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGPATH=C\r\n", true, true},
    {"log off", "[DEBUG]\r\nDEBUGPRINT=0\r\nDEBUGPATH=log\r\n", false, false},
    {"level 2", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=2\r\n", false, true},
};

TEST(CommonScenarioTest, DebuggerOutputCarriesStampedLines) {
    const std::regex stamped(R"(\[\d\d:\d\d:\d\d:\d\d\d\] child line (\d)\n)");
    for (const DebuggerCase& c : kDebuggerCases) {
        ScenarioDir dir(Libraries(c.env, false));
        DebugCapture cap = RunUnderDebugger(dir.Path(), "\"" + dir.Path() + "common_child.exe\" log common_log_a.dll 3", 60000);
        ASSERT_TRUE(cap.started) << c.name;
        EXPECT_FALSE(cap.timedOut) << c.name;
        EXPECT_EQ(cap.exitCode, 0u) << c.name;
        std::vector<std::string> lines;
        int reports = 0;
        for (const std::string& s : cap.strings) {
            if (s.find("child line") != std::string::npos) lines.push_back(s);
            if (s.find("] [common_log_a.dll][DYN_MEM_MGR][PRINT] CurMemAllocationCount=0\n") == 13) ++reports;
        }
        EXPECT_EQ(reports, c.report ? 1 : 0) << c.name;
        if (c.lines) {
            ASSERT_EQ(lines.size(), 3u) << c.name;
            for (int i = 0; i < 3; ++i) {
                std::smatch m;
                EXPECT_TRUE(std::regex_match(lines[i], m, stamped) && m[1].str() == std::to_string(i))
                    << c.name << ": " << lines[i];
            }
        } else {
            EXPECT_TRUE(lines.empty()) << c.name;
        }
        // None of these writes a file.
        EXPECT_FALSE(Exists(dir.Path() + "C")) << c.name;
        EXPECT_FALSE(Exists(dir.Path() + "log")) << c.name;
    }
}

// The heap cannot satisfy a tracked allocation: the CRITICAL line, null for
// the caller, and the process goes on (the next allocation works).
TEST(CommonScenarioTest, HeapExhaustedReturnsNullAndTheProcessGoesOn) {
    ScenarioDir dir(Libraries("", true));
    auto run = dir.Run("common_child.exe", "exhaust", 60000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("allocation returned null"), std::string::npos) << run.output;
    // The child asks for 2^60 + 4096 bytes on 64 bits (the line shows the low
    // 32 bits) and 0xFFFFF000 on 32 bits.
    const std::string size = sizeof(void*) == 8 ? "4096" : "4294963200";
    EXPECT_NE(dir.ReadLog().find("] [DYN_MEM_MGR][CRITICAL] I have no more HEAP. PROGRAM HALTED. - size:" + size + "\r\n"),
              std::string::npos)
        << dir.ReadLog();
}

// A thread of the library stays inside its log lock for ever (its clock
// never answers) when the process ends or the library is unloaded: the
// detach gives the lock up after a bounded wait and skips its lines, for a
// library that announces its detach (common_log_a, as KLIXu) and one that
// relies on the system's report of the ending process (common_log_b).
TEST(CommonScenarioTest, DetachDoesNotWaitForAnEndedLogHolder) {
    struct Case {
        const char* dll;
        const char* how;
        const char* env;
    };
    const Case cases[] = {
        {"common_log_a.dll", "exit", "[DEBUG]\r\nDEBUGPRINT=1\r\n"},
        {"common_log_a.dll", "exit", ""},  // with a folder
        {"common_log_b.dll", "exit", "[DEBUG]\r\nDEBUGPRINT=1\r\n"},
        {"common_log_a.dll", "unload", "[DEBUG]\r\nDEBUGPRINT=1\r\n"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.dll) + " " + c.how + (c.env[0] ? "" : " with a folder");
        ScenarioDir dir(Libraries(c.env, true));
        auto run = dir.Run("common_child.exe", std::string("stuck_log ") + c.dll + " " + c.how, 60000);
        EXPECT_FALSE(run.timedOut) << name;
        EXPECT_EQ(run.exitCode, 5) << name << ": " << run.output;
        if (std::string(c.how) == "unload") {
            EXPECT_NE(run.output.find("unloaded"), std::string::npos) << run.output;
        }
    }
}

// A static object of the library releases blocks after the tracker's own
// finaliser has run; the unload survives and the report listed the block.
TEST(CommonScenarioTest, ReleasesAfterTheTrackersFinaliserAreSafe) {
    ScenarioDir dir(Libraries("", true));
    auto run = dir.Run("common_child.exe", "late_release", 60000);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("unloaded"), std::string::npos) << run.output;
    const std::string log = dir.ReadLog();
    EXPECT_NE(log.find("] [common_log_a.dll][DYN_MEM_MGR][PRINT] CurMemAllocationCount=1\r\n"), std::string::npos)
        << log;
    EXPECT_EQ(CountOf(log, "log_dll.cpp ("), 1) << log;
}

}  // namespace
