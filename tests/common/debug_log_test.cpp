// Debug log, in process: filter, daily file name and text mode, midnight,
// cut messages, folder creation, and lines dropped without blocking.
#include "common_test_util.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

using namespace commontest;

namespace {

// The name follows from SetUp's date and the tag LogScope sets: 2026, 12, 14 and "KLIX" give
// 20261214_KLIX.log. If either changes, this constant must change with it.
const char kDayFile[] = "20261214_KLIX.log";

struct FilterCase {
    bool on;
    int threshold;
    int level;
    bool written;
};

// Nothing is written while the log is off. A threshold of 999 is special: it lets levels 1 and 3
// through, though both are far below it, but not 0 or -1. The other thresholds act as a plain
// minimum: 4 drops level 3 and keeps 5, -5 keeps 3 and drops -6, and the neighbours 998 and 1000
// both drop 3.
const FilterCase kFilterCases[] = {
    {false, 999, 1, false}, {false, 999, 3, false}, {false, 1, 1, false},
    {true, 999, 0, false},  {true, 999, -1, false}, {true, 999, 1, true},  {true, 999, 3, true},
    {true, 1, 1, true},     {true, 1, 3, true},     {true, 0, 1, true},    {true, -5, 3, true},
    {true, 1, 0, false},    {true, -5, -6, false},
    {true, 2, 1, false},    {true, 2, 3, true},     {true, 3, 1, false},   {true, 3, 3, true},
    {true, 4, 3, false},    {true, 998, 3, false},  {true, 1000, 3, false}, {true, 4, 5, true},
};

// The clock is set before each test body, so a line logged through FixedClock is stamped
// [09:05:03:007]. Folder() names a subfolder the fixture does not create; the log has to make it.
// As a member, dir outlives the LogScope inside a test body.
class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override { SetFixedTime(2026, 12, 14, 9, 5, 3, 7); }
    klixtest::ScenarioDir dir{EmptyFolder()};
    std::string Folder() const { return dir.Path() + "log"; }
    std::string DayFile(const char* name = kDayFile) const { return Folder() + "\\" + name; }
};

TEST_F(DebugLogTest, LevelFilterTable) {
    int row = 0;
    std::vector<std::string> expected;
    for (const FilterCase& c : kFilterCases) {
        {
            // Each row has its own LogScope, which resets the log at both ends, so no setting
            // reaches the next row. The file stays, and the written rows append to it in order.
            LogScope log(c.on, c.threshold, Folder());
            DebugPrint(c.level, "row %d\n", row);
        }
        if (c.written) expected.push_back("[09:05:03:007] row " + std::to_string(row) + "\r\n");
        ++row;
    }
    std::string all;
    for (const std::string& line : expected) all += line;
    EXPECT_EQ(ReadLogFile(DayFile()), all);
}

TEST_F(DebugLogTest, DailyFileNameStampAndCrLf) {
    LogScope log(true, 999, Folder());
    DebugPrint(1, "[KLIX] first ----<< %s %d\n", "arg", 42);
    DebugPrint(1, "two\nlines\n");
    // Without a line end the next call's text follows on the same line, with its own stamp in the
    // middle.
    DebugPrint(3, "no line end, ");
    DebugPrint(3, "continued %u %x\n", 7u, 255u);
    EXPECT_EQ(ReadLogFile(DayFile()),
              "[09:05:03:007] [KLIX] first ----<< arg 42\r\n"
              "[09:05:03:007] two\r\nlines\r\n"
              "[09:05:03:007] no line end, [09:05:03:007] continued 7 ff\r\n");
}

// As stored, each line ends with the date and the writer's process and
// thread; the stamp and tag still start it. A message of several lines is
// marked once, at its end; a full-length message keeps all its characters.
TEST_F(DebugLogTest, LinesAsStoredCarryDateProcessAndThread) {
    LogScope log(true, 999, Folder());
    DebugPrint(1, "[KLIX] first\n");
    DebugPrint(1, "two\nlines\n");
    DebugPrint(1, "begun, ");
    DebugPrint(1, "ended\n");
    std::string other;
    std::thread([&] {
        DebugPrint(1, "[KLIX] other thread\n");
        other = std::to_string(GetCurrentThreadId());
    }).join();
    // 4094 letters and the line end make 4095 characters, the longest message kept whole; the
    // marks come on top of that.
    const std::string full(4094, 'z');
    DebugPrint(1, "%s\n", full.c_str());
    const std::string marks =
        " {2026-12-14 pid " + std::to_string(GetCurrentProcessId()) + " tid " + std::to_string(GetCurrentThreadId()) + "}";
    const std::string otherMarks = " {2026-12-14 pid " + std::to_string(GetCurrentProcessId()) + " tid " + other + "}";
    // If the two ids were equal, the comparison below could not show that a mark names the thread
    // that wrote the line.
    ASSERT_NE(other, std::to_string(GetCurrentThreadId()));
    const std::string stored = ReadBinary(DayFile());
    EXPECT_EQ(stored, "[09:05:03:007] [KLIX] first" + marks + "\r\n" +
                          "[09:05:03:007] two\r\nlines" + marks + "\r\n" +
                          "[09:05:03:007] begun, [09:05:03:007] ended" + marks + "\r\n" +
                          "[09:05:03:007] [KLIX] other thread" + otherMarks + "\r\n" +
                          "[09:05:03:007] " + full + marks + "\r\n");
    EXPECT_EQ(klixtest::WithoutLineMarks(stored), "[09:05:03:007] [KLIX] first\r\n[09:05:03:007] two\r\nlines\r\n"
                                                  "[09:05:03:007] begun, [09:05:03:007] ended\r\n"
                                                  "[09:05:03:007] [KLIX] other thread\r\n"
                                                  "[09:05:03:007] " + full + "\r\n");
}

// The date of the file and the stamp in it come from the second clock
// reading of a line: a line begun at 23:59:59.999 and written at midnight
// goes into the new day's file.
int g_clockCalls = 0;
// Replays one row per call and repeats the last row from the sixth call on. The rows pair up as
// the two readings of each line, so one reading more or less in DebugPrint would shift all the
// lines after it.
void MidnightClock(SYSTEMTIME* now) {
    static const WORD kTimes[][7] = {
        {2026, 12, 31, 23, 59, 59, 998}, {2026, 12, 31, 23, 59, 59, 998},  // line 1, both readings
        {2026, 12, 31, 23, 59, 59, 999}, {2027, 1, 1, 0, 0, 0, 0},         // line 2 crosses midnight
        {2027, 1, 1, 0, 0, 0, 1},        {2027, 1, 1, 0, 0, 0, 1},         // line 3
    };
    const WORD* t = kTimes[g_clockCalls < 5 ? g_clockCalls : 5];
    ++g_clockCalls;
    *now = SYSTEMTIME{};
    now->wYear = t[0]; now->wMonth = t[1]; now->wDay = t[2];
    now->wHour = t[3]; now->wMinute = t[4]; now->wSecond = t[5]; now->wMilliseconds = t[6];
}

TEST_F(DebugLogTest, MidnightStartsTheNextDaysFile) {
    // The counter outlives the test, so a repeated run in the same process would otherwise start
    // at the last row.
    g_clockCalls = 0;
    LogScope log(true, 999, Folder(), MidnightClock);
    DebugPrint(1, "old day\n");
    DebugPrint(1, "crossing\n");
    DebugPrint(1, "new day\n");
    EXPECT_EQ(ReadLogFile(DayFile("20261231_KLIX.log")), "[23:59:59:998] old day\r\n");
    EXPECT_EQ(ReadLogFile(DayFile("20270101_KLIX.log")), "[00:00:00:000] crossing\r\n[00:00:00:001] new day\r\n");
}

// Of 5000 letters the last 905 are cut, while 4095 just fit. Neither message ends its line, so the
// second stamp directly follows the last x.
TEST_F(DebugLogTest, LongMessageIsCutTo4095Characters) {
    LogScope log(true, 999, Folder());
    std::string big(5000, 'x');
    DebugPrint(1, "%s", big.c_str());
    std::string exact(4095, 'y');
    DebugPrint(1, "%s", exact.c_str());
    EXPECT_EQ(ReadLogFile(DayFile()), "[09:05:03:007] " + std::string(4095, 'x') + "[09:05:03:007] " + exact);
}

TEST_F(DebugLogTest, MissingFolderIsCreatedOneLevelOnly) {
    LogScope log(true, 999, Folder());
    DebugPrint(1, "kept\n");
    EXPECT_EQ(ReadLogFile(DayFile()), "[09:05:03:007] kept\r\n");
}

// Places no line can be written to: the line is dropped and the caller goes
// on at once.
struct Unwritable {
    const char* name;
    const char* folder;                          // under the test folder
    void (*prepare)(const std::string& base);    // makes the obstacle
};

const Unwritable kUnwritable[] = {
    {"parent folder missing", "missing\\deeper", [](const std::string&) {}},
    {"folder is a file", "plain", [](const std::string& base) { WriteBinary(base + "plain", "x"); }},
    {"day file name is a folder", "dirfile",
     [](const std::string& base) {
         CreateDirectoryA((base + "dirfile").c_str(), nullptr);
         // The obstacle works only while its name equals the day file for the fixed date and tag.
         // Its parent is made first because CreateDirectoryA creates a single level.
         CreateDirectoryA((base + "dirfile\\" + kDayFile).c_str(), nullptr);
     }},
};

TEST_F(DebugLogTest, UnwritablePlacesDropTheLine) {
    for (const Unwritable& u : kUnwritable) {
        u.prepare(dir.Path());
        LogScope log(true, 999, dir.Path() + u.folder);
        // The lines are logged on another thread so that a blocked call shows up as a timeout.
        // Since done is declared after log, its destructor waits for that thread before the log
        // settings are reset.
        auto done = std::async(std::launch::async, [] {
            for (int i = 0; i < 50; ++i) DebugPrint(1, "dropped %d\n", i);
        });
        EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready) << u.name;
    }
    EXPECT_FALSE(Exists(dir.Path() + "missing"));
    EXPECT_EQ(ReadBinary(dir.Path() + "plain"), "x");
}

TEST_F(DebugLogTest, RelativeFolderIsUnderTheCurrentDirectory) {
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
    {
        LogScope log(true, 999, "rel");
        DebugPrint(1, "relative\n");
    }
    // The old directory comes back before dir is destroyed, since Windows does not remove a folder
    // that is a process's current directory.
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(ReadLogFile(dir.Path() + "rel\\" + kDayFile), "[09:05:03:007] relative\r\n");
}

TEST_F(DebugLogTest, FolderOfFewerThanTwoCharactersWritesNoFile) {
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.Path().c_str()));
    for (const char* folder : {"", "C"}) {
        LogScope log(true, 999, folder);
        // LogScope leaves the tag alone when the folder is empty, so it is set here for both rows.
        // A file written after all would then carry the name checked below.
        std::strcpy(g_szDebugTag, "KLIX");
        DebugPrint(1, "debugger only\n");
    }
    SetCurrentDirectoryA(previous);
    EXPECT_FALSE(Exists(dir.Path() + "C"));
    EXPECT_FALSE(Exists(dir.Path() + kDayFile));
}

// A file held open without sharing drops the line at once; the next line
// after the holder lets go is appended.
TEST_F(DebugLogTest, FileHeldWithoutSharingDropsTheLine) {
    LogScope log(true, 999, Folder());
    DebugPrint(1, "before\n");
    // A share mode of 0 makes other opens for reading or writing fail until the handle is closed.
    // This open itself succeeds only if the log has closed the file again after writing "before".
    HANDLE held = CreateFileA(DayFile().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto done = std::async(std::launch::async, [] {
        for (int i = 0; i < 100; ++i) DebugPrint(1, "while held %d\n", i);
    });
    EXPECT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    CloseHandle(held);
    DebugPrint(1, "after\n");
    EXPECT_EQ(ReadLogFile(DayFile()), "[09:05:03:007] before\r\n[09:05:03:007] after\r\n");
}

// Lines of one library never interleave: every line arrives whole, once.
TEST_F(DebugLogTest, ThreadsOfOneLibraryWriteWholeLines) {
    LogScope log(true, 999, Folder());
    const int kThreads = 4, kLines = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t] {
            std::string filler(150, static_cast<char>('a' + t));
            for (int n = 0; n < kLines; ++n) DebugPrint(1, "t%d n%04d %s\n", t, n, filler.c_str());
        });
    for (auto& w : workers) w.join();
    std::istringstream in(ReadLogFile(DayFile()));
    std::set<std::string> seen;
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        // 15 characters of stamp, 8 of "t0 n0000", a space, 150 letters and the \r that getline
        // leaves make 175. The length is checked first because the fixed positions below depend on
        // it.
        ASSERT_EQ(line.size(), 15u + 8u + 1u + 150u + 1u) << line;
        ASSERT_EQ(line.back(), '\r');
        // Position 16 holds the digit after the t, so a line of t2 must carry 150 times the letter
        // c; another letter would mean two threads' lines were mixed.
        const char letter = static_cast<char>('a' + (line[16] - '0'));
        ASSERT_EQ(line.substr(24, 150), std::string(150, letter)) << line;
        seen.insert(line.substr(15, 8));
    }
    // 1200 lines with 1200 different "tN nNNNN" keys mean that none was lost and none written
    // twice.
    EXPECT_EQ(count, kThreads * kLines);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
