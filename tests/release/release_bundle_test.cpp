// The release bundle as an integrator receives it. scripts/release-check.sh
// unpacks the bundle of this build's width into <bin>/bundle/ and builds the
// sample clients and bundle_probe.exe there from the bundle alone (its include
// and lib folders); these tests run them against the bundle's DLLs, its
// sample KLIX.env and its simulated scanner library.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "debugger_capture.h"
#include "scale.h"
#include "scenario.h"

namespace {

using klixtest::ReadWholeFile;
using klixtest::RunResult;
using klixtest::ScenarioDir;
using klixtest::ScenarioSetup;
using klixtest::TimeScale;

std::string Bundle() { return klixtest::BinDir() + "bundle\\"; }

// A fresh folder with the bundle's files (bundle-relative path -> name in
// the folder; a name may lie in a subfolder, which is made). The simulated
// scanner runs in the mode of the bundle's sample IBScanUltimate.ini, with
// its call journal switched on and `simExtra` added; `log` writes a KLIX.env
// that logs into the folder (instead of the bundle's, which is off).
class BundleDir {
public:
    explicit BundleDir(const std::vector<std::pair<std::string, std::string>>& files, bool log = false,
                       const std::string& simExtra = "")
        : dir_(Setup(log, simExtra)) {
        for (const auto& f : files) {
            const std::string from = (f.first.find(':') == std::string::npos ? Bundle() : "") + f.first;
            const size_t slash = f.second.rfind('\\');
            if (slash != std::string::npos) CreateDirectoryA((dir_.Path() + f.second.substr(0, slash)).c_str(), nullptr);
            copied_ = copied_ && CopyFileA(from.c_str(), (dir_.Path() + f.second).c_str(), FALSE);
            if (!copied_) missing_ = from;
        }
    }
    const ScenarioDir& Dir() const { return dir_; }
    // Why the folder is incomplete, or empty.
    std::string Problem() const {
        if (copied_) return std::string();
        return "no " + missing_ +
               ": the unpacked bundle is placed by scripts/release-check.sh (a stage of scripts/test.sh)";
    }

private:
    static ScenarioSetup Setup(bool log, const std::string& simExtra) {
        ScenarioSetup s;
        s.files = {};
        s.vendor = klixtest::Vendor::None;
        s.log = log;
        s.simIni = ReadWholeFile(Bundle() + "simulator\\IBScanUltimate.ini") + "JournalFile=journal.txt\r\n" + simExtra;
        // In the emulated machine drawing 16 live frames a second would take
        // the time the finger needs: 4 a second there.
        if (TimeScale() > 1) s.simIni += "FrameIntervalMs=250\r\n";
        return s;
    }
    ScenarioDir dir_;
    bool copied_ = true;
    std::string missing_;
};

// A headless run has no operator to close KLIX_PD's guidance message box:
// while this lives, message boxes of programs started from `folder` are
// answered with OK (the sample then asks for the picture again).
class BoxCloser {
public:
    explicit BoxCloser(const std::string& folder) : folder_(folder), thread_([this] { Run(); }) {}
    ~BoxCloser() {
        stop_ = true;
        thread_.join();
    }
    int Closed() const { return closed_; }

private:
    struct Search {
        BoxCloser* self;
    };
    static BOOL CALLBACK OnWindow(HWND w, LPARAM p) {
        BoxCloser* self = reinterpret_cast<Search*>(p)->self;
        char cls[16] = {};
        GetClassNameA(w, cls, sizeof cls);
        if (std::string(cls) != "#32770" || !IsWindowVisible(w)) return TRUE;
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
        if (!h) return TRUE;
        char image[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        const bool ours = QueryFullProcessImageNameA(h, 0, image, &size) &&
                          _strnicmp(image, self->folder_.c_str(), self->folder_.size()) == 0;
        CloseHandle(h);
        if (ours) {
            PostMessageA(w, WM_COMMAND, IDOK, 0);
            ++self->closed_;
        }
        return TRUE;
    }
    void Run() {
        while (!stop_) {
            Search s{this};
            EnumWindows(OnWindow, reinterpret_cast<LPARAM>(&s));
            Sleep(200);
        }
    }
    std::string folder_;
    std::atomic<bool> stop_{false};
    std::atomic<int> closed_{0};
    std::thread thread_;
};

// The last `lines` lines of a text.
std::string Tail(const std::string& text, int lines) {
    size_t at = text.size();
    for (int n = 0; n <= lines && at > 0; ++n) {
        const size_t nl = text.rfind('\n', at - 1);
        if (nl == std::string::npos) return text;
        at = nl;
    }
    return text.substr(at);
}

uint32_t BigEndian(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// A sample client prints each call as "<call, 44 wide> -> <result>" and a
// line end.
std::string CallLine(const char* call, int result) {
    char text[160];
    std::snprintf(text, sizeof text, "%-44s -> %d\r\n", call, result);
    return std::string(text);
}

// An 8-bit grey PNG file of the size.
void ExpectGreyPng(const std::string& png, uint32_t width, uint32_t height) {
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian(png, 16), width);
    EXPECT_EQ(BigEndian(png, 20), height);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 0);  // grey
}

// The settle time a sample client gives the simulated finger: `ms` here, a
// share of the machine's time scale where code runs slower.
int Settle(int ms) { return ms * (TimeScale() > 4 ? TimeScale() / 4 : 1); }

// The sample, as BUILD.txt says to run it: a rolled right thumb from the
// simulated scanner, written as a 600 x 600 grey PNG through KLIXu.
TEST(ReleaseBundle, SampleTakesARolledPicture) {
    // With the log on, so that a failed run shows where the time went.
    BundleDir b({{"bin\\KLIXu.dll", "KLIXu.dll"},
                 {"bin\\KLIX_PD.dll", "KLIX_PD.dll"},
                 {"simulator\\IBScanUltimate.dll", "IBScanUltimate.dll"},
                 {"sample\\klix_sample.exe", "klix_sample.exe"}},
                true);
    ASSERT_EQ(b.Problem(), "");
    // The finger lands about a second after the first live frame and rolls
    // for two; slower machines get longer. A picture asked for before the
    // finger was seen is refused with the guidance message (closed here), and
    // the sample starts live capture again.
    const int settleMs = Settle(6000);
    // Run() multiplies its limit by the time scale: 2 minutes here, 5 in the
    // emulated machine (within the suite's limit, so the output is seen).
    const int limitMs = TimeScale() > 1 ? 300000 / TimeScale() : 120000;
    RunResult r;
    int boxesClosed = 0;
    {
        BoxCloser boxes(b.Dir().Path());
        r = b.Dir().Run("klix_sample.exe", "rolled.png " + std::to_string(settleMs), limitMs);
        boxesClosed = boxes.Closed();
    }
    std::printf("%s(guidance messages closed: %d)\n", r.output.c_str(), boxesClosed);
    if (r.timedOut || r.exitCode != 0)
        std::printf("the end of the log:\n%s\nthe end of the simulator's journal:\n%s\n",
                    Tail(b.Dir().ReadLog(), 80).c_str(), Tail(b.Dir().ReadJournal(), 30).c_str());
    ASSERT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const auto line = CallLine;
    for (const std::string& expected :
         {line("NTGTEN_MAIN_CheckDevice(TRUE)", 0), line("NTGTEN_MAIN_Init(NULL, 0)", 0),
          line("NTGTEN_FINGER_Init(window, ...)", 0), line("NTGTEN_GRABBER_JobKind(1)", 0),
          line("NTGTEN_GRABBER_live()", 0), line("NTGTEN_FINGER_takePicture(image, FALSE)", 0),
          line("KLIX_SavePngImage(path, image, 600, 600, ...)", 0), line("NTGTEN_GRABBER_freeze()", 0),
          line("NTGTEN_FINGER_exit()", 0), line("NTGTEN_MAIN_Exit()", 0),
          std::string("image: 600 x 600 pixels, 8-bit grey, 500 ppi -> ")})
        EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
    ExpectGreyPng(b.Dir().ReadFile("rolled.png"), 600, 600);
    const std::string journal = b.Dir().ReadJournal();
    for (const char* call : {"IBSU_BeginCaptureImage", "IBSU_TakeResultImageManually", "IBSU_SavePngImage"})
        EXPECT_NE(journal.find(call), std::string::npos) << call;
}

// The bundle probe with both DLLs, their module definitions and the
// bundle's simulator.
std::vector<std::pair<std::string, std::string>> ProbeFiles() {
    return {{"bin\\KLIXu.dll", "KLIXu.dll"},
            {"bin\\KLIX_PD.dll", "KLIX_PD.dll"},
            {"simulator\\IBScanUltimate.dll", "IBScanUltimate.dll"},
            {"lib\\KLIX_PD.def", "KLIX_PD.def"},
            {"lib\\KLIXu.def", "KLIXu.def"},
            {"sample\\bundle_probe.exe", "bundle_probe.exe"}};
}

// What the header and the module definitions promise a client that loads
// KLIX_PD.dll itself: every name plain at its ordinal, and the two older
// picture routines under their literal names (bundle_probe.c).
TEST(ReleaseBundle, ExportsAndOldRoutinesAreFoundByName) {
    BundleDir b(ProbeFiles());
    ASSERT_EQ(b.Problem(), "");
    const RunResult r = b.Dir().Run("bundle_probe.exe", "", 60000);
    ASSERT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("bundle probe: 92 names checked, 0 fault(s)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("@NTGTEN_FINGER_takePicture_Old$qqspuci (ordinal 5) -> -204"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("@NTGTEN_PALM_takePicture_Old$qqspuci (ordinal 11) -> -204"), std::string::npos)
        << r.output;
}

// The bundle's KLIX.env is read and has the log off: with only its folder
// filled in nothing is logged; with DEBUGPRINT=1 as well both DLLs log there.
TEST(ReleaseBundle, SampleSettingsFileHasTheLogOff) {
    const std::string env = ReadWholeFile(Bundle() + "bin\\KLIX.env");
    ASSERT_NE(env.find("\r\nDEBUGPRINT=0\r\n"), std::string::npos) << env;
    ASSERT_NE(env.find("\r\nDEBUGPATH=\r\n"), std::string::npos) << env;
    for (const bool on : {false, true}) {
        BundleDir b(ProbeFiles());
        ASSERT_EQ(b.Problem(), "");
        std::string edited = env;
        edited.replace(edited.find("\r\nDEBUGPATH=\r\n"), 14, "\r\nDEBUGPATH=" + b.Dir().Path() + "log\r\n");
        if (on) edited.replace(edited.find("\r\nDEBUGPRINT=0\r\n"), 16, "\r\nDEBUGPRINT=1\r\n");
        b.Dir().WriteFile("KLIX.env", edited);
        const RunResult r = b.Dir().Run("bundle_probe.exe", "", 60000);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::string log = b.Dir().ReadLog();
        if (on) {
            EXPECT_NE(log.find("[KLIX] "), std::string::npos) << log;
            EXPECT_NE(log.find("[KLIX_PD] "), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

// The other sample clients, as BUILD.txt says to run them, each against the
// simulated scanner set up for what it shows: the finger lands at once, and
// the time limit's picture gets no result (ResultDelivery=manual), so that
// only the timer ends its wait.
struct ExampleCase {
    const char* name;
    bool usesCapture;          // KLIX_PD.dll beside it (else KLIXu.dll alone)
    std::string (*args)();     // its command line
    const char* simExtra;      // settings of the simulated scanner
    std::vector<std::string> lines;
    const char* png;           // the file it writes, or null
    uint32_t width, height;
};

std::ostream& operator<<(std::ostream& os, const ExampleCase& c) { return os << c.name; }

const ExampleCase kExamples[] = {
    {"klix_timer_abandon", true, [] { return std::to_string(1000) + " " + std::to_string(Settle(1500)); },
     "FingerArriveMs=0\r\nResultDelivery=manual\r\n",
     {CallLine("NTGTEN_GRABBER_live()", 0), "  the time limit is up: the timer abandons the picture\r\n",
      CallLine("NTGTEN_GRABBER_freeze() (in WM_TIMER)", 0), CallLine("NTGTEN_FINGER_takePicture(image, FALSE)", 999),
      "picture abandoned by the timer after ", CallLine("NTGTEN_MAIN_Exit()", 0)},
     nullptr, 0, 0},
    {"klix_palm", true, [] { return "palm.png " + std::to_string(Settle(2500)); },
     "FingerArriveMs=0\r\nFlatContent=palm\r\n",
     {CallLine("NTGTEN_PALM_Init(window, ...)", 0), "  palm image 1576 x 1572\r\n",
      CallLine("NTGTEN_PALM_takePicture(image, FALSE)", 0), CallLine("NTGTEN_PALM_exit()", 0),
      "image: 1576 x 1572 pixels, 8-bit grey, 500 ppi -> "},
     "palm.png", 1576, 1572},
    {"klix_direct", false, [] { return "direct.png " + std::to_string(Settle(1500)); }, "FingerArriveMs=0\r\n",
     {"  scanner 0: Quillomark_KJ_SIM1001\r\n", CallLine("KLIX_OpenDeviceSerial(serial, &device)", 0),
      CallLine("KLIX_TakeResultImageManually(device)", 0), "  event 12: status 0, image 800 x 750\r\n",
      CallLine("KLIX_CloseDevice(device)", 0), CallLine("KLIX_UnloadLibrary()", 0)},
     "direct.png", 800, 750},
    {"klix_device_left", false, [] { return std::to_string(20000); }, "",
     {CallLine("KLIX_OpenDevice(0, &device)", 0), "  the simulated scanner library unplugs scanner 0\r\n",
      "  event 0: scanner 0 left, 0 scanner(s) attached\r\n", CallLine("KLIX_CloseDevice(handle that left)", 0),
      CallLine("KLIX_UnloadLibrary()", 0)},
     nullptr, 0, 0},
};

class ReleaseBundleSample : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ReleaseBundleSample, RunsAsBuildTxtSays) {
    const ExampleCase& c = GetParam();
    std::vector<std::pair<std::string, std::string>> files = {
        {"bin\\KLIXu.dll", "KLIXu.dll"},
        {"simulator\\IBScanUltimate.dll", "IBScanUltimate.dll"},
        {std::string("sample\\") + c.name + ".exe", std::string(c.name) + ".exe"}};
    if (c.usesCapture) files.push_back({"bin\\KLIX_PD.dll", "KLIX_PD.dll"});
    BundleDir b(files, true, c.simExtra);
    ASSERT_EQ(b.Problem(), "");
    RunResult r;
    {
        BoxCloser boxes(b.Dir().Path());
        r = b.Dir().Run(std::string(c.name) + ".exe", c.args(), 60000);
    }
    std::printf("%s", r.output.c_str());
    if (r.timedOut || r.exitCode != 0)
        std::printf("the end of the log:\n%s\n", Tail(b.Dir().ReadLog(), 60).c_str());
    ASSERT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const std::string& expected : c.lines)
        EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
    if (c.png) ExpectGreyPng(b.Dir().ReadFile(c.png), c.width, c.height);
}

INSTANTIATE_TEST_SUITE_P(Clients, ReleaseBundleSample, ::testing::ValuesIn(kExamples),
                         [](const ::testing::TestParamInfo<ExampleCase>& info) { return std::string(info.param.name); });

// The bundle's DLLs have no test hooks: with KLIX.env asking the first
// tracked allocation of each to fail, they load and work, and no hook line
// is written; the test build's DLLs, given the same file, do fail it (so
// that the first half can fail).
TEST(ReleaseBundle, ShippedDllsIgnoreTheTestSection) {
    struct Case {
        const char* from;  // where KLIXu.dll and KLIX_PD.dll come from
        bool hooked;
    };
    const std::string build = klixtest::BinDir();
    for (const Case& c : {Case{"bundle", false}, Case{"test build", true}}) {
        SCOPED_TRACE(c.from);
        const std::string at = c.hooked ? build : std::string("bin\\");
        std::vector<std::pair<std::string, std::string>> files = ProbeFiles();
        files[0].first = at + "KLIXu.dll";
        files[1].first = at + "KLIX_PD.dll";
        BundleDir b(files);
        ASSERT_EQ(b.Problem(), "");
        b.Dir().WriteFile("KLIX.env", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=999\r\nDEBUGPATH=" + b.Dir().Path() +
                                          "log\r\n[TEST]\r\nFAILALLOC=1\r\nFAILALLOCCOUNT=1\r\n");
        const RunResult r = b.Dir().Run("bundle_probe.exe", "", 60000);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const std::string log = b.Dir().ReadLog();
        ASSERT_NE(log.find("[KLIX_PD] "), std::string::npos) << log;
        EXPECT_EQ(log.find("[DYN_MEM_MGR][TEST] FAILALLOC") != std::string::npos, c.hooked) << log;
        EXPECT_EQ(log.find("I have no more HEAP") != std::string::npos, c.hooked) << log;
        if (!c.hooked) {
            EXPECT_NE(log.find("LoadLibraryModule() : new TIBScanDeviceInfo()"), std::string::npos) << log;
        }
    }
}

// The README for integrators' way of loading the DLLs from a subfolder of
// the program: KLIX_PD.dll by its full path with the altered search order
// brings KLIXu.dll from the same folder, which finds its scanner library and
// KLIX.env there.
TEST(ReleaseBundle, LoadsFromAnApplicationSubfolder) {
    std::vector<std::pair<std::string, std::string>> files = ProbeFiles();
    for (auto& f : files)
        if (f.second != "bundle_probe.exe") f.second = "klix\\" + f.second;
    BundleDir b(files);
    ASSERT_EQ(b.Problem(), "");
    b.Dir().WriteFile("klix\\IBScanUltimate.ini", b.Dir().ReadFile("IBScanUltimate.ini"));
    b.Dir().WriteFile("klix\\KLIX.env",
                      "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=999\r\nDEBUGPATH=" + b.Dir().Path() + "log\r\n");
    const RunResult r = b.Dir().Run("bundle_probe.exe", "klix", 60000);
    ASSERT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("NTGTEN_MAIN_CheckDevice(TRUE) -> 0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\\klix\\KLIXu.dll"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("bundle probe: 93 names checked, 0 fault(s)"), std::string::npos) << r.output;
    // Both DLLs read the subfolder's KLIX.env.
    const std::string log = b.Dir().ReadLog();
    EXPECT_NE(log.find("[KLIX] "), std::string::npos) << log;
    EXPECT_NE(log.find("[KLIX_PD] "), std::string::npos) << log;
}

}  // namespace

// The bundle's sample, with the bundle's KLIX.env (log off), against a
// scanner library that cannot be used: each cause is its own result of
// NTGTEN_MAIN_CheckDevice, the sample says which, and the cause reaches the
// debugger output although the log is off. (Not in the emulated 32-bit
// machine's share: the other width's bundle is built on the host only.)
TEST(ReleaseSample, TellsWhyNoScannerCanBeUsed) {
    const std::string other = sizeof(void*) == 8 ? "i686" : "x86_64";
    struct Case {
        const char* name;
        std::string library;  // copied as IBScanUltimate.dll; empty: none
        std::string simExtra;
        int check;
        const char* words;    // the sample's line
        const char* debugLine;  // KLIX_PD's line in the debugger output
    };
    const Case cases[] = {
        {"missing", "", "", -10, "capture failed: no scanner library IBScanUltimate.dll beside KLIXu.dll",
         "[KLIX_PD] NTGTEN_MAIN_CheckDevice : no scanner library IBScanUltimate.dll beside KLIXu.dll (-10)\n"},
        {"other width", klixtest::BinDir() + "..\\..\\" + other + "\\bin\\bundle\\simulator\\IBScanUltimate.dll", "",
         -252, "capture failed: the scanner library is a DLL of the other width (32/64-bit)",
         "[KLIX_PD] NTGTEN_MAIN_CheckDevice : the scanner library IBScanUltimate.dll is a DLL of the other width "
         "(-252)\n"},
        {"refusing", "simulator\\IBScanUltimate.dll", "DeviceInfoAccessText=NOT-THE-ISSUED-TEXT\r\n", -255,
         "capture failed: the scanner library refused the scanners' information (DEVICEINFOACCESS)",
         "[KLIX_PD] NTGTEN_MAIN_CheckDevice : the scanner library refused the scanners' information (access text "
         "DEVICEINFOACCESS) (-255)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> files = {{"bin\\KLIXu.dll", "KLIXu.dll"},
                                                                  {"bin\\KLIX_PD.dll", "KLIX_PD.dll"},
                                                                  {"bin\\KLIX.env", "KLIX.env"},
                                                                  {"sample\\klix_sample.exe", "klix_sample.exe"}};
        if (!c.library.empty()) files.push_back({c.library, "IBScanUltimate.dll"});
        BundleDir b(files, false, c.simExtra);
        ASSERT_EQ(b.Problem(), "");
        const RunResult r = b.Dir().Run("klix_sample.exe", "rolled.png 0", 60000);
        ASSERT_FALSE(r.timedOut) << r.output;
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(CallLine("NTGTEN_MAIN_CheckDevice(TRUE)", c.check)), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(std::string(c.words) + "\r\n"), std::string::npos) << r.output;
        EXPECT_EQ(b.Dir().ReadLog(), "");  // the shipped settings: the log is off
        const DebugCapture cap =
            RunUnderDebugger(b.Dir().Path(), "\"" + b.Dir().Path() + "klix_sample.exe\" rolled.png 0", 60000);
        ASSERT_TRUE(cap.started);
        EXPECT_FALSE(cap.timedOut);
        EXPECT_EQ(std::count(cap.strings.begin(), cap.strings.end(), std::string(c.debugLine)), 1);
    }
}
