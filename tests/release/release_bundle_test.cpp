// The release bundle as an integrator receives it. scripts/release-check.sh
// unpacks the bundle of this build's width into <bin>/bundle/ and builds the
// sample client and bundle_probe.exe there from the bundle alone (its include
// and lib folders); these tests run them against the bundle's DLLs, its
// sample KLIX.env and its simulated scanner library.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scale.h"
#include "scenario.h"

namespace {

using klixtest::ReadWholeFile;
using klixtest::RunResult;
using klixtest::ScenarioDir;
using klixtest::ScenarioSetup;
using klixtest::TimeScale;

std::string Bundle() { return klixtest::BinDir() + "bundle\\"; }

// A fresh folder with the bundle's files (bundle-relative path -> name).
// The simulated scanner runs in the mode of the bundle's sample
// IBScanUltimate.ini, with its call journal switched on; `log` writes a
// KLIX.env that logs into the folder (instead of the bundle's, which is off).
class BundleDir {
public:
    explicit BundleDir(const std::vector<std::pair<std::string, std::string>>& files, bool log = false)
        : dir_(Setup(log)) {
        for (const auto& f : files) {
            const std::string from = Bundle() + f.first;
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
    static ScenarioSetup Setup(bool log) {
        ScenarioSetup s;
        s.files = {};
        s.vendor = klixtest::Vendor::None;
        s.log = log;
        s.simIni = ReadWholeFile(Bundle() + "simulator\\IBScanUltimate.ini") + "JournalFile=journal.txt\r\n";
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
    const int settleMs = 6000 * (TimeScale() > 4 ? TimeScale() / 4 : 1);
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
    // Each call is printed as "<call, 44 wide> -> <result>" and a line end.
    const auto line = [](const char* call, int result) {
        char text[128];
        std::snprintf(text, sizeof text, "%-44s -> %d\r\n", call, result);
        return std::string(text);
    };
    for (const std::string& expected :
         {line("NTGTEN_MAIN_CheckDevice(TRUE)", 0), line("NTGTEN_MAIN_Init(NULL, 0)", 0),
          line("NTGTEN_FINGER_Init(window, ...)", 0), line("NTGTEN_GRABBER_JobKind(1)", 0),
          line("NTGTEN_GRABBER_live()", 0), line("NTGTEN_FINGER_takePicture(image, FALSE)", 0),
          line("KLIX_SavePngImage(path, image, 600, 600, ...)", 0), line("NTGTEN_GRABBER_freeze()", 0),
          line("NTGTEN_FINGER_exit()", 0), line("NTGTEN_MAIN_Exit()", 0),
          std::string("image: 600 x 600 pixels, 8-bit grey, 500 ppi -> ")})
        EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;
    const std::string png = b.Dir().ReadFile("rolled.png");
    ASSERT_GT(png.size(), 33u) << r.output;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian(png, 16), 600u);
    EXPECT_EQ(BigEndian(png, 20), 600u);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 0);  // grey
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

}  // namespace
