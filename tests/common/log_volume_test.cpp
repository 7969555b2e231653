// What a station's log costs, in process: per-frame lines only on request,
// a day file that stops at its cap with one note, and old day files
// removed once a day.
#include "common_test_util.h"
#include "settings.h"
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>

using namespace commontest;

namespace {

const char kDayFile[] = "20261214_KLIX.log";
const char kStamp[] = "[08:00:00:000] ";

class LogVolume : public ::testing::Test {
protected:
    void SetUp() override { SetFixedTime(2026, 12, 14, 8, 0, 0, 0); }
    klixtest::ScenarioDir dir{EmptyFolder()};
    std::string Folder() const { return dir.Path() + "log"; }
    std::string File(const std::string& name = kDayFile) const { return Folder() + "\\" + name; }
};

// Which lines a log writes with per-frame lines off and on, at the levels
// that matter: a per-frame line counts as a level-1 line once it is written.
struct FrameCase {
    bool frames;
    int threshold;
    int level;
    bool inFrame;  // inside a TPerFrameLines of the writing thread
    bool written;
};

const FrameCase kFrameCases[] = {
    {false, 999, kDebugFrame, false, false}, {true, 999, kDebugFrame, false, true},
    {false, 999, kDebugCall, false, true},   {false, 999, kDebugCall, true, false},
    {true, 999, kDebugCall, true, true},     {false, 999, kDebugTrace, true, true},
    {true, 1, kDebugFrame, false, true},     {true, 2, kDebugFrame, false, false},
    {true, 3, kDebugCall, true, false},      {false, 2, kDebugCall, false, false},
    {false, 3, kDebugMemory, true, true},    {true, 4, kDebugFrame, false, false},
};

TEST_F(LogVolume, PerFrameLinesOnlyWhenAskedFor) {
    std::string expected;
    int row = 0;
    for (const FrameCase& c : kFrameCases) {
        {
            LogScope log(true, c.threshold, Folder());
            g_bDebugFrames = c.frames;
            TPerFrameLines frame(c.inFrame);
            DebugPrint(c.level, "row %d\n", row);
        }
        if (c.written) expected += kStamp + std::string("row ") + std::to_string(row) + "\r\n";
        ++row;
    }
    EXPECT_EQ(ReadLogFile(File()), expected);
}

// The per-frame mark belongs to the thread that opened it, nests, and ends
// with the outermost one.
TEST_F(LogVolume, FrameMarkIsPerThreadAndNests) {
    LogScope log(true, 999, Folder());
    {
        TPerFrameLines outer;
        {
            TPerFrameLines inner;
            DebugPrint(kDebugCall, "inner\n");
        }
        DebugPrint(kDebugCall, "outer\n");
        std::thread other([] { DebugPrint(kDebugCall, "other thread\n"); });
        other.join();
        TPerFrameLines off(false);
        DebugPrint(kDebugCall, "inactive mark inside\n");
    }
    DebugPrint(kDebugCall, "after\n");
    EXPECT_EQ(ReadLogFile(File()), std::string(kStamp) + "other thread\r\n" + kStamp + "after\r\n");
}

// A day file grows to DEBUGMAXMB: the line that reaches the cap is written,
// then one note, then nothing more that day; the next day's file starts
// afresh. A file already larger gets nothing; 0 is no cap.
TEST_F(LogVolume, DayFileStopsAtItsCapWithOneNote) {
    const std::size_t kMB = 1048576;
    ASSERT_TRUE(CreateDirectoryA(Folder().c_str(), nullptr));
    const std::string filler(kMB - 100, 'f');
    WriteBinary(File(), filler);
    {
        LogScope log(true, 999, Folder());
        SetDebugLogTag("[T] ");
        g_nDebugMaxMB = 1;
        for (int i = 0; i < 5; ++i) DebugPrint(1, "line %d %s\n", i, std::string(40, 'x').c_str());
        SetFixedTime(2026, 12, 15, 0, 0, 0, 5);
        DebugPrint(1, "next day\n");
    }
    const std::string line0 = std::string(kStamp) + "line 0 " + std::string(40, 'x') + "\r\n";
    const std::string line1 = std::string(kStamp) + "line 1 " + std::string(40, 'x') + "\r\n";
    EXPECT_EQ(ReadLogFile(File()), filler + line0 + line1 + kStamp +
                                      "[T] DebugPrint() : 20261214_KLIX.log reached DEBUGMAXMB=1 -> the day's further "
                                      "lines dropped\r\n");
    EXPECT_EQ(ReadLogFile(File("20261215_KLIX.log")), "[00:00:00:005] next day\r\n");

    const std::string big(2 * kMB, 'b');
    for (int cap : {1, 0}) {
        WriteBinary(File(), big);
        SetFixedTime(2026, 12, 14, 8, 0, 0, 0);
        LogScope log(true, 999, Folder());
        g_nDebugMaxMB = cap;
        DebugPrint(1, "over\n");
        EXPECT_EQ(ReadLogFile(File()), cap ? big : big + kStamp + "over\r\n") << "cap " << cap;
    }
}

// Day files dated DEBUGKEEPDAYS days or more before today go at the first
// line of each day; nothing else in the folder is touched.
TEST_F(LogVolume, OldDayFilesAreRemovedOnceADay) {
    ASSERT_TRUE(CreateDirectoryA(Folder().c_str(), nullptr));
    struct Present {
        const char* name;
        bool kept;
    };
    const Present files[] = {
        {"20261115_KLIX.log", true},   // 29 days before
        {"20261114_KLIX.log", false},  // 30 days before
        {"20250101_KLIX.log", false},
        {"20261213_KLIX.log", true},
        {"20261301_KLIX.log", true},   // no date
        {"2026111_KLIX.log", true},    // no date
        {"20261101_OTHER.log", true},  // another tag
        {"20261101_KLIX.txt", true},
        {"notes.txt", true},
    };
    for (const Present& f : files) WriteBinary(File(f.name), "old\r\n");
    ASSERT_TRUE(CreateDirectoryA(File("20200101_KLIX.log").c_str(), nullptr));
    {
        LogScope log(true, 999, Folder());
        SetDebugLogTag("[T] ");
        DebugPrint(1, "first\n");
        // Later the same day no second pass runs.
        WriteBinary(File("20200202_KLIX.log"), "old\r\n");
        DebugPrint(1, "second\n");
        EXPECT_TRUE(Exists(File("20200202_KLIX.log")));
        for (const Present& f : files) EXPECT_EQ(Exists(File(f.name)), f.kept) << f.name;
        EXPECT_TRUE(Exists(File("20200101_KLIX.log")));
        // The next day's first line removes it, and the file now 30 days old.
        SetFixedTime(2026, 12, 15, 0, 0, 1, 0);
        DebugPrint(1, "next day\n");
    }
    EXPECT_FALSE(Exists(File("20200202_KLIX.log")));
    EXPECT_FALSE(Exists(File("20261115_KLIX.log")));
    EXPECT_TRUE(Exists(File("20261213_KLIX.log")));
    EXPECT_EQ(ReadLogFile(File()), std::string(kStamp) +
                                      "[T] DebugPrint() : 2 day file(s) dated 30 days or more before today removed "
                                      "(DEBUGKEEPDAYS=30)\r\n" +
                                      kStamp + "first\r\n" + kStamp + "second\r\n");
    EXPECT_EQ(ReadLogFile(File("20261215_KLIX.log")),
              "[00:00:01:000] [T] DebugPrint() : 2 day file(s) dated 30 days or more before today removed "
              "(DEBUGKEEPDAYS=30)\r\n[00:00:01:000] next day\r\n");
}

// Retention counted in days across a leap day and a year's end; 0 keeps all.
TEST_F(LogVolume, RetentionCountsCalendarDays) {
    struct Case {
        WORD year, month, day;
        int keepDays;
        const char* name;
        bool kept;
    };
    const Case cases[] = {
        {2024, 3, 30, 30, "20240229_KLIX.log", false}, {2024, 3, 30, 30, "20240301_KLIX.log", true},
        {2025, 1, 1, 1, "20241231_KLIX.log", false},   {2025, 1, 1, 2, "20241231_KLIX.log", true},
        {2025, 1, 1, 0, "19991231_KLIX.log", true},    {2025, 1, 1, 3650, "20150104_KLIX.log", false},
        {2025, 1, 1, 3650, "20150105_KLIX.log", true},
    };
    ASSERT_TRUE(CreateDirectoryA(Folder().c_str(), nullptr));
    for (const Case& c : cases) {
        WriteBinary(File(c.name), "old\r\n");
        SetFixedTime(c.year, c.month, c.day, 8, 0, 0, 0);
        LogScope log(true, 999, Folder());
        g_nDebugKeepDays = c.keepDays;
        DebugPrint(1, "today\n");
        EXPECT_EQ(Exists(File(c.name)), c.kept) << c.name << " keep " << c.keepDays;
    }
}

// The log settings as read from a file: defaults without keys, and values
// outside their ranges refused or clamped, each with a line.
TEST_F(LogVolume, LogSettingsAndTheirRanges) {
    struct Case {
        const char* keys;
        bool frames;
        int level, maxMB, keepDays;
        const char* lines;
    };
    const Case cases[] = {
        {"", false, 999, 16, 30, ""},
        {"DEBUGFRAMES=1\r\nDEBUGMAXMB=0\r\nDEBUGKEEPDAYS=0\r\nDEBUGLEVEL=-4\r\n", true, -4, 0, 0, ""},
        {"DEBUGMAXMB=1024\r\nDEBUGKEEPDAYS=3650\r\nDEBUGLEVEL=3\r\n", false, 3, 1024, 3650, ""},
        {"DEBUGMAXMB=-1\r\nDEBUGKEEPDAYS=-2\r\nDEBUGLEVEL=4\r\n", false, 999, 16, 30,
         "[T] ReadDebugSettings() : DEBUGLEVEL=4 writes no level (3 or below, or 999) -> 999 used\r\n"
         "[T] ReadDebugSettings() : DEBUGMAXMB=-1 outside 0..1024 -> 16 used\r\n"
         "[T] ReadDebugSettings() : DEBUGKEEPDAYS=-2 outside 0..3650 -> 30 used\r\n"},
        {"DEBUGMAXMB=0x10000\r\nDEBUGKEEPDAYS=9999\r\nDEBUGLEVEL=0x10\r\n", false, 999, 1024, 3650,
         "[T] ReadDebugSettings() : DEBUGLEVEL=16 writes no level (3 or below, or 999) -> 999 used\r\n"
         "[T] ReadDebugSettings() : DEBUGMAXMB=65536 outside 0..1024 -> 1024 used\r\n"
         "[T] ReadDebugSettings() : DEBUGKEEPDAYS=9999 outside 0..3650 -> 3650 used\r\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string folder = Folder() + std::to_string(n);
        const std::string path = dir.Path() + "KLIX" + std::to_string(n++) + ".env";
        WriteBinary(path, "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGPATH=" + folder + "\r\n" + c.keys);
        ResetDebugLog();
        SetDebugClock(FixedClock);
        ReadDebugSettings(path, "[T] ");
        SetDebugClock(nullptr);
        EXPECT_EQ(g_bDebugFrames, c.frames) << c.keys;
        EXPECT_EQ(g_nDebugLevel, c.level) << c.keys;
        EXPECT_EQ(g_nDebugMaxMB, c.maxMB) << c.keys;
        EXPECT_EQ(g_nDebugKeepDays, c.keepDays) << c.keys;
        std::string expected;
        for (const char* p = c.lines; *p;) {
            const char* end = std::strstr(p, "\r\n") + 2;
            expected += kStamp + std::string(p, end);
            p = end;
        }
        EXPECT_EQ(ReadLogFile(folder + "\\" + kDayFile), expected) << c.keys;
    }
    ResetDebugLog();
}

}  // namespace
