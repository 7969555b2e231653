// Tracked memory manager, in process: this test program embeds the common
// objects, so its own operator delete is the tracker's. The report is read
// back from the day's log file.
#include "common_test_util.h"
#include "mem_mgr.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <set>
#include <thread>
#include <vector>

// The tests compare the addresses of released blocks with the report on
// purpose; the addresses are never dereferenced.
#pragma GCC diagnostic ignored "-Wuse-after-free"

using namespace commontest;
using klixtest::CountOf;

namespace {

// One live block as its report line gives it. After the head, a line reads like "2026-12-14
// 10:00:00:000]alpha.cpp (10)=0x00A0 (100)": time, source file, line, address and size.
struct Entry {
    std::string time;
    std::string file;
    int line = 0;
    std::uintptr_t address = 0;
    unsigned size = 0;
};

// The count starts at -1 so that an unfilled report cannot pass for an empty one, whose count is
// 0.
struct Report {
    int count = -1;
    std::vector<Entry> entries;
};

// Reports written with `prefix`, in file order; an entry line that does not
// parse fails the test.
std::vector<Report> ParseReports(const std::string& log, const std::string& prefix) {
    std::vector<Report> reports;
    const std::string countHead = prefix + "[DYN_MEM_MGR][PRINT] CurMemAllocationCount=";
    const std::string entryHead = prefix + "[DYN_MEM_MGR][PRINT][";
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // A line needs the 15-character stamp and the CR, 16 in all, or the cut below would not
        // fit; one of 20 characters leaves 4.
        if (line.size() < 16 || line.back() != '\r') continue;
        line = line.substr(15, line.size() - 16);  // stamp and CR off
        if (line.compare(0, countHead.size(), countHead) == 0) {
            // Each count line opens a new report and later entries go to the newest, so several
            // reports may share one prefix.
            reports.emplace_back();
            reports.back().count = std::atoi(line.c_str() + countHead.size());
        } else if (line.compare(0, entryHead.size(), entryHead) == 0) {
            EXPECT_FALSE(reports.empty()) << line;
            if (reports.empty()) continue;
            Entry e;
            std::string rest = line.substr(entryHead.size());
            // The time has a fixed width, so its bracket is looked for from the left. The other
            // marks are looked for from the right, each before the last one found, because a file
            // name may itself contain " (" or ")=0x".
            std::size_t close = rest.find(']');
            std::size_t sizeOpen = rest.rfind(" (");
            std::size_t hex = rest.rfind(")=0x", sizeOpen);
            std::size_t lineOpen = rest.rfind(" (", hex);
            EXPECT_TRUE(close == 23 && sizeOpen != std::string::npos && hex != std::string::npos &&
                        lineOpen != std::string::npos && lineOpen >= close && rest.back() == ')')
                << line;
            // EXPECT_TRUE records the failure but does not leave the function, so the same test is
            // made again to keep bad offsets out of substr.
            if (close != 23 || sizeOpen == std::string::npos || hex == std::string::npos ||
                lineOpen == std::string::npos || lineOpen < close)
                continue;
            e.time = rest.substr(0, close);
            e.file = rest.substr(close + 1, lineOpen - close - 1);
            e.line = std::atoi(rest.c_str() + lineOpen + 2);
            e.address = static_cast<std::uintptr_t>(std::strtoull(rest.c_str() + hex + 4, nullptr, 16));
            e.size = static_cast<unsigned>(std::strtoul(rest.c_str() + sizeOpen + 2, nullptr, 10));
            reports.back().entries.push_back(e);
        }
    }
    return reports;
}

// Taken while a block lives, the number can still be compared after the release, with no use of
// the dead pointer.
std::uintptr_t Address(const void* block) { return reinterpret_cast<std::uintptr_t>(block); }

// The result points into r.entries, so r must outlive it; null means the block is not listed.
const Entry* Find(const Report& r, std::uintptr_t address) {
    for (const Entry& e : r.entries)
        if (e.address == address) return &e;
    return nullptr;
}

class MemMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetFixedTime(2026, 12, 14, 10, 0, 0, 0);
        // Every test leaves the registry as it found it: empty.
        ASSERT_EQ(CurMemAllocationCount, 0);
    }
    void TearDown() override { EXPECT_EQ(CurMemAllocationCount, 0); }
    klixtest::ScenarioDir dir{EmptyFolder()};
    std::string Folder() const { return dir.Path() + "log"; }
    std::string Log() const { return ReadLogFile(Folder() + "\\20261214_KLIX.log"); }
};

TEST_F(MemMgrTest, ReportListsLiveBlocksOnly) {
    LogScope log(true, 999, Folder());
    char* alpha = new ("alpha.cpp", 10) char[100];
    int* beta = new ("src\\beta.cpp", 20) int(5);
    const std::uintptr_t alphaAt = Address(alpha), betaAt = Address(beta);
    // Each report carries its own name, so the three can be parsed apart from one log. They see
    // two live blocks, then one, then none.
    DynMemPrint("one.dll");
    delete[] alpha;
    DynMemPrint("two.dll");
    delete beta;
    DynMemPrint("three.dll");

    auto one = ParseReports(Log(), "[one.dll]");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].count, 2);
    ASSERT_EQ(one[0].entries.size(), 2u);
    const Entry* a = Find(one[0], alphaAt);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->file, "alpha.cpp");
    EXPECT_EQ(a->line, 10);
    EXPECT_EQ(a->size, 100u);
    const Entry* b = Find(one[0], betaAt);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->file, "src\\beta.cpp");
    EXPECT_EQ(b->size, sizeof(int));

    auto two = ParseReports(Log(), "[two.dll]");
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].count, 1);
    ASSERT_EQ(two[0].entries.size(), 1u);
    EXPECT_EQ(Find(two[0], alphaAt), nullptr);

    auto three = ParseReports(Log(), "[three.dll]");
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0].count, 0);
    EXPECT_TRUE(three[0].entries.empty());
}

TEST_F(MemMgrTest, EntryLineLayout) {
    LogScope log(true, 999, Folder());
    // The time in an entry comes from the system clock, not from the log's fixed one, so the
    // expected date is read here.
    SYSTEMTIME before;
    GetLocalTime(&before);
    // Calling the operator directly registers exactly 77 bytes and runs no constructor.
    void* block = operator new[](77, "layout.cpp", 1234);
    const std::uintptr_t blockAt = Address(block);
    DynMemPrint("KLIXu.dll");
    operator delete[](block);
    auto reports = ParseReports(Log(), "[KLIXu.dll]");
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].entries.size(), 1u);
    const Entry& e = reports[0].entries[0];
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d ", before.wYear, before.wMonth, before.wDay);
    EXPECT_EQ(e.time.substr(0, 11), date);
    EXPECT_EQ(e.time.size(), 23u);  // "yyyy-mm-dd hh:mm:ss:mmm"
    EXPECT_EQ(e.file, "layout.cpp");
    EXPECT_EQ(e.line, 1234);
    EXPECT_EQ(e.size, 77u);
    EXPECT_EQ(e.address, blockAt);
    // "=0x" and then the address alone: hex digits of the pointer's width.
    const std::string text = Log();
    const std::size_t at = text.find(")=0x");
    ASSERT_NE(at, std::string::npos);
    const std::string digits = text.substr(at + 4, text.find(" (", at) - at - 4);
    // 16 digits for a 64-bit pointer and 8 for a 32-bit one, so leading zeros must be printed.
    EXPECT_EQ(digits.size(), 2 * sizeof(void*)) << digits;
    EXPECT_EQ(digits.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos) << digits;
}

TEST_F(MemMgrTest, NamePrefixForms) {
    LogScope log(true, 999, Folder());
    // A null name leaves the bracketed prefix out, an empty one prints "[]".
    DynMemPrint(nullptr);
    DynMemPrint("");
    EXPECT_EQ(Log(), "[10:00:00:000] [DYN_MEM_MGR][PRINT] CurMemAllocationCount=0\r\n"
                     "[10:00:00:000] [][DYN_MEM_MGR][PRINT] CurMemAllocationCount=0\r\n");
}

TEST_F(MemMgrTest, ReleasingNullOrUntrackedBlocksKeepsTheCount) {
    // One block stays tracked throughout. With an empty registry a release sets the counter to 0,
    // which would hide a release that wrongly counted down.
    char* tracked = TRACKED_NEW char[8];
    EXPECT_EQ(CurMemAllocationCount, 1);
    delete static_cast<int*>(nullptr);
    delete[] static_cast<char*>(nullptr);
    operator delete(nullptr);
    int* plain = new int(1);
    delete plain;
    std::string* text = new std::string(1000, 's');  // its buffer and itself, untracked
    delete text;
    std::free(nullptr);
    EXPECT_EQ(CurMemAllocationCount, 1);
    delete[] tracked;
    EXPECT_EQ(CurMemAllocationCount, 0);
}

TEST_F(MemMgrTest, ReleaseWithAnEmptyRegistryResetsTheCounter) {
    // The counter is put out of step on purpose: nothing is registered, so releasing an untracked
    // block must bring 7 back to 0 rather than to 6.
    CurMemAllocationCount = 7;
    int* volatile plain = new int(3);  // volatile: the pair is really made
    delete plain;
    EXPECT_EQ(CurMemAllocationCount, 0);
}

TEST_F(MemMgrTest, LogOffStillTracks) {
    LogScope log(false, 999, Folder());
    char* block = TRACKED_NEW char[16];
    EXPECT_EQ(CurMemAllocationCount, 1);
    DynMemPrint("quiet.dll");
    delete[] block;
    EXPECT_EQ(CurMemAllocationCount, 0);
    // The report leaves no trace on disk, not even the folder, while the counter above still goes
    // to 1 and back to 0.
    EXPECT_FALSE(Exists(Folder()));
}

TEST_F(MemMgrTest, SourceNamesAreCutAt255Characters) {
    struct Case { std::size_t length; bool warned; };
    const Case cases[] = {{0, false}, {1, false}, {254, false}, {255, false}, {256, true}, {1000, true}};
    for (const Case& c : cases) {
        // Each row starts with an empty log, since the counts below cover the whole file.
        dir.WriteFile("log\\20261214_KLIX.log", "");
        // Threshold 3 drops levels 1 and 2, so the warning and the report must be logged at 3 or
        // higher to be found.
        LogScope log(true, 3, Folder());
        // The letter follows from the length, 'v' for 255 and 'w' for 256, so the name of one row
        // does not match that of the next.
        std::string name(c.length, static_cast<char>('a' + c.length % 26));
        char* block = new (name.c_str(), 5) char[3];
        DynMemPrint("cut");
        delete[] block;
        const std::string text = Log();
        const std::string warning =
            "[DYN_MEM_MGR][WARNING] File length over 255. (length:" + std::to_string(c.length) + ")\r\n";
        EXPECT_EQ(text.find(warning) != std::string::npos, c.warned) << c.length;
        EXPECT_EQ(CountOf(text, "[WARNING]"), c.warned ? 1 : 0) << c.length;
        auto reports = ParseReports(text, "[cut]");
        ASSERT_EQ(reports.size(), 1u) << c.length;
        ASSERT_EQ(reports[0].entries.size(), 1u) << c.length;
        EXPECT_EQ(reports[0].entries[0].file, name.substr(0, 255)) << c.length;
    }
}

TEST_F(MemMgrTest, ReportIsInAscendingAddressOrder) {
    LogScope log(true, 999, Folder());
    // Mixed sizes until the heap has handed out a lower address after a
    // higher one, so allocation order and address order differ.
    std::vector<char*> blocks;
    bool inverted = false;
    static const std::size_t kSizes[] = {24, 200000, 40, 3000, 16, 1 << 20, 500};
    // At least 8 blocks are made, then more until one lies below the block before it, with 200 as
    // the limit.
    for (std::size_t i = 0; blocks.size() < 8 || (!inverted && i < 200); ++i) {
        blocks.push_back(new ("order.cpp", static_cast<int>(i)) char[kSizes[i % std::size(kSizes)]]);
        if (blocks.size() > 1 && blocks.back() < blocks[blocks.size() - 2]) inverted = true;
    }
    DynMemPrint("order");
    std::vector<std::uintptr_t> expected;
    for (char* b : blocks) expected.push_back(Address(b));
    for (char* b : blocks) delete[] b;
    // Checked only after the releases, because a failed ASSERT leaves the test and would leave the
    // blocks registered. Without an inversion, a report in allocation order would pass as well.
    ASSERT_TRUE(inverted);
    std::sort(expected.begin(), expected.end());

    auto reports = ParseReports(Log(), "[order]");
    ASSERT_EQ(reports.size(), 1u);
    std::vector<std::uintptr_t> listed;
    for (const Entry& e : reports[0].entries) listed.push_back(e.address);
    EXPECT_EQ(listed, expected);
}

// Logging inside the tracker (the warning of a long name, the report) frees
// its message buffer through the replaced operator delete[]: this must not
// re-enter the tracker lock. A deadlock shows as a timeout.
TEST_F(MemMgrTest, LoggingInsideTheTrackerDoesNotReEnterIt) {
    LogScope log(true, 3, Folder());
    auto done = std::async(std::launch::async, [] {
        std::string longName(300, 'n');
        std::vector<char*> blocks;
        // A name of 300 characters makes each allocation log its warning from inside the tracker,
        // 20 in all.
        for (int i = 0; i < 20; ++i) blocks.push_back(new (longName.c_str(), i) char[64]);
        DynMemPrint("reentry");
        for (char* b : blocks) delete[] b;
        DynMemPrint("reentry");
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto reports = ParseReports(Log(), "[reentry]");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].count, 20);
    EXPECT_EQ(reports[0].entries.size(), 20u);
    EXPECT_EQ(reports[1].count, 0);
    EXPECT_EQ(CountOf(Log(), "(length:300)"), 20);
}

// Reports taken while two threads allocate and release are each a
// consistent picture: the count matches the entries listed, in order.
TEST_F(MemMgrTest, ReportIsConsistentWhileThreadsAllocate) {
    LogScope log(true, 3, Folder());
    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    auto worker = [&](int seed) {
        std::vector<char*> live;
        for (unsigned i = 0; !stop.load(); ++i) {
            // Sizes vary from 16 to 527 bytes: for i = 2 and seed 1, 16 + 75 = 91.
            live.push_back(new ("worker.cpp", seed) char[16 + (i * 37 + seed) % 512]);
            // A thread holds 7 blocks at most, and 6 after a release. The index is the same in
            // both lines because the size changes only with erase; the first time, i = 6 gives 30
            // % 7 = 2.
            if (live.size() > 6) {
                delete[] live[(i * 5) % live.size()];
                live.erase(live.begin() + (i * 5) % live.size());
            }
            ++rounds;
        }
        // The rest goes back before the thread ends, which TearDown needs.
        for (char* b : live) delete[] b;
    };
    std::thread t1(worker, 1), t2(worker, 2);
    while (rounds.load() < 1000) Sleep(1);
    // Taken after at least 1000 rounds, so the registry is already in use.
    for (int i = 0; i < 40; ++i) DynMemPrint("snap");
    // The threads must be joined before a failing ASSERT can leave the test, since destroying a
    // joinable std::thread ends the program.
    stop = true;
    t1.join();
    t2.join();

    auto reports = ParseReports(Log(), "[snap]");
    ASSERT_EQ(reports.size(), 40u);
    for (const Report& r : reports) {
        ASSERT_EQ(static_cast<std::size_t>(r.count), r.entries.size());
        // Two threads of at most 7 blocks each.
        EXPECT_LE(r.count, 14);
        for (std::size_t i = 1; i < r.entries.size(); ++i)
            EXPECT_LT(r.entries[i - 1].address, r.entries[i].address);
        for (const Entry& e : r.entries) EXPECT_EQ(e.file, "worker.cpp");
    }
}

}  // namespace

namespace {

// Counts its constructions: a new-expression on a null block must not run it.
struct Counted {
    // Shared by all objects, so each row of the hook test below sets it back to 0.
    static int constructed;
    int value;
    explicit Counted(int v) : value(v) { ++constructed; }
};
int Counted::constructed = 0;

}  // namespace

// The heap cannot satisfy a tracked allocation: the CRITICAL line, null for
// the caller (a new-expression then constructs nothing), nothing registered,
// and the next allocation works.
TEST_F(MemMgrTest, ExhaustedHeapGivesNullWithTheCriticalLine) {
    LogScope log(true, 3, Folder());
    // Read at run time, so the compiler cannot refuse the size.
    volatile std::size_t huge = sizeof(std::size_t) == 8 ? static_cast<std::size_t>((std::uint64_t(1) << 60) + 4096)
                                                         : static_cast<std::size_t>(0xFFFFF000u);
    char* block = new ("huge.cpp", 1) char[huge];
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(CurMemAllocationCount, 0);
    // The line shows the size in 32 bits: 2^60 + 4096 keeps only its low part, 4096, and
    // 0xFFFFF000 is 4294963200.
    const std::string size = sizeof(void*) == 8 ? "4096" : "4294963200";
    EXPECT_EQ(CountOf(Log(), "[DYN_MEM_MGR][CRITICAL] I have no more HEAP. PROGRAM HALTED. - size:" + size + "\r\n"), 1)
        << Log();
    char* small = new ("small.cpp", 2) char[32];
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(CurMemAllocationCount, 1);
    delete[] small;
}

// The test hook: allocations number `first` to `first + count - 1` counted
// from SetAllocationFailure fail as if the heap were exhausted.
TEST_F(MemMgrTest, AllocationFailureHookFailsTheChosenAllocations) {
    struct Case {
        int first, count;
        std::vector<bool> fails;  // of six allocations in a row
    };
    // Numbers count from 1, so {2, 3} fails allocations 2, 3 and 4 of the six. A first of 0 or
    // less fails none.
    const Case cases[] = {
        {0, 1, {false, false, false, false, false, false}},
        {1, 1, {true, false, false, false, false, false}},
        {3, 1, {false, false, true, false, false, false}},
        {2, 3, {false, true, true, true, false, false}},
        {5, 0, {false, false, false, false, true, false}},  // a count below 1 is 1
        {-4, 2, {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        dir.WriteFile("log\\20261214_KLIX.log", "");
        LogScope log(true, 3, Folder());
        // Sets the count of allocations back to the start, so numbering begins anew in each row.
        SetAllocationFailure(c.first, c.count);
        Counted::constructed = 0;
        int expectedConstructed = 0, failed = 0;
        for (std::size_t i = 0; i < c.fails.size(); ++i) {
            Counted* object = new ("hook.cpp", static_cast<int>(i)) Counted(static_cast<int>(i));
            EXPECT_EQ(object == nullptr, c.fails[i]) << c.first << "/" << c.count << " #" << i + 1;
            if (object) {
                ++expectedConstructed;
                EXPECT_EQ(object->value, static_cast<int>(i));
                delete object;
            } else {
                ++failed;
            }
        }
        // Switched off before the checks, so no later allocation or test meets a failure.
        SetAllocationFailure(0, 1);
        EXPECT_EQ(Counted::constructed, expectedConstructed) << c.first << "/" << c.count;
        const std::string text = Log();
        EXPECT_EQ(CountOf(text, "[DYN_MEM_MGR][TEST] FAILALLOC: tracked allocation "), failed) << text;
        EXPECT_EQ(CountOf(text, "[DYN_MEM_MGR][CRITICAL] I have no more HEAP."), failed) << text;
        if (c.first > 0) {
            // A row such as {2, 3} logs three failures, but the line naming its first number must
            // come exactly once.
            EXPECT_EQ(CountOf(text, "tracked allocation " + std::to_string(c.first) + " fails on purpose\r\n"), 1)
                << text;
        }
    }
    // Off again: nothing fails.
    char* block = TRACKED_NEW char[4];
    EXPECT_NE(block, nullptr);
    delete[] block;
}
