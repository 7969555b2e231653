// Helpers of the in-process common-support tests: a fresh folder, the log
// set up for one test, a settable clock, and whole-file reads and writes.
#pragma once
#include "debug_log.h"
#include "scenario.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace commontest {

// A fresh folder holding nothing of the system (removed afterwards).
inline klixtest::ScenarioSetup EmptyFolder() {
    klixtest::ScenarioSetup setup;
    setup.files = {};
    setup.vendor = klixtest::Vendor::None;
    setup.log = false;
    return setup;
}

inline std::string ReadBinary(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A log file's text without the marks the log adds before each line end
// (" {date pid N tid N}"): what the lines' messages said.
inline std::string ReadLogFile(const std::string& path) { return klixtest::WithoutLineMarks(ReadBinary(path)); }

inline void WriteBinary(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// A fresh folder for a test's files, each written under a new name, so that
// no cached copy of an older file is ever read.
class FreshFilesTest : public ::testing::Test {
protected:
    klixtest::ScenarioDir dir{EmptyFolder()};
    std::string Write(const std::string& contents) {
        std::string path = dir.Path() + "KLIX" + std::to_string(files++) + ".env";
        WriteBinary(path, contents);
        return path;
    }

private:
    int files = 0;
};

// The log's folder in the system's code page.
inline std::string DebugFolder() {
    char text[1024] = {};
    WideCharToMultiByte(CP_ACP, 0, g_wszDebugPath, -1, text, sizeof text - 1, nullptr, nullptr);
    return text;
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The time every reading of the log's clock returns while a test runs.
inline SYSTEMTIME& FixedTime() {
    static SYSTEMTIME t = {};
    return t;
}
inline void SetFixedTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms) {
    SYSTEMTIME& t = FixedTime();
    t = SYSTEMTIME{};
    t.wYear = year; t.wMonth = month; t.wDay = day;
    t.wHour = hour; t.wMinute = minute; t.wSecond = second; t.wMilliseconds = ms;
}
inline void FixedClock(SYSTEMTIME* now) { *now = FixedTime(); }

// The log switched on with a level threshold and a folder (tag "KLIX") for
// one test; the load-time defaults and the system clock come back after.
class LogScope {
public:
    LogScope(bool on, int level, const std::string& folder, DebugClockFn clock = FixedClock) {
        ResetDebugLog();
        g_bDebugPrint = on;
        g_nDebugLevel = level;
        MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, g_wszDebugPath,
                            sizeof g_wszDebugPath / sizeof g_wszDebugPath[0] - 1);
        if (!folder.empty()) std::strcpy(g_szDebugTag, "KLIX");
        SetDebugClock(clock);
    }
    ~LogScope() {
        ResetDebugLog();
        SetDebugClock(nullptr);
    }
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;
};

}  // namespace commontest
