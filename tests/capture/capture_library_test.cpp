// No scanner can be used at all: the scanner library missing, of the other
// width, lacking entry points, not loadable, or refusing the scanners'
// information, and no scanner attached. Each reaches the client as its own
// result from NTGTEN_MAIN_CheckDevice and NTGTEN_MAIN_Init, with a line that
// names the cause; with the log off (the default) that line still reaches
// the debugger output, once however often the client asks.
#include "capture_test_support.h"

#include <windows.h>

using namespace capturetest;

namespace {

// The simulated library of the other build width, from the other build tree.
std::string OtherWidthSimulator() {
    const std::string other = sizeof(void*) == 8 ? "i686" : "x86_64";
    return klixtest::BinDir() + "..\\..\\" + other + "\\bin\\IBScanUltimate.dll";
}

// A file named like the library that is no DLL, removed when the tests end.
struct TJunkFile {
    std::string path;
    TJunkFile() {
        char tmp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, tmp);
        path = std::string(tmp) + "klix-junk-vendor-" + std::to_string(GetCurrentProcessId()) + ".dll";
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        const char text[] = "MZ this is no library";
        DWORD n = 0;
        WriteFile(h, text, sizeof text, &n, nullptr);
        CloseHandle(h);
    }
    ~TJunkFile() { DeleteFileA(path.c_str()); }
};

std::string JunkFile() {
    static const TJunkFile junk;
    return junk.path;
}

struct CauseCase {
    const char* name;
    std::string vendorFile;  // as Request::vendorFile
    std::string simIni;
    int check;               // NTGTEN_MAIN_CheckDevice
    int open;                // NTGTEN_MAIN_Init
    std::string klixLine;    // the start of KLIXu's line naming the cause
    std::string pdLine;      // KLIX_PD's line of the check (none for "no scanner")
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

std::vector<CauseCase> Cases() {
    return {
        {"missing", "-", "", -10, -10, "[KLIX] LoadLibraryModule() : no ",
         "[KLIX_PD] NTGTEN_MAIN_CheckDevice : no scanner library IBScanUltimate.dll beside KLIXu.dll (-10)"},
        {"other_width", OtherWidthSimulator(), "", -252, -252, "[KLIX] TIBScanDeviceInfo::load() : ",
         "[KLIX_PD] NTGTEN_MAIN_CheckDevice : the scanner library IBScanUltimate.dll is a DLL of the other width (-252)"},
        {"incomplete", klixtest::BinDir() + "klixu_partial_vendor.dll", "", -253, -253,
         "[KLIX] TIBScanDeviceInfo::load() : ",
         "[KLIX_PD] NTGTEN_MAIN_CheckDevice : the scanner library IBScanUltimate.dll lacks entry points (-253)"},
        {"not_loadable", JunkFile(), "", -254, -254, "[KLIX] TIBScanDeviceInfo::load() : ",
         "[KLIX_PD] NTGTEN_MAIN_CheckDevice : the scanner library IBScanUltimate.dll cannot be loaded (-254)"},
        {"access_refused", "", "DeviceInfoAccessText=NOT-THE-ISSUED-TEXT\r\n", -255, -255,
         "[KLIX] TIBScanDeviceInfo::UpdateDeviceList() : the library refused the information of every scanner "
         "attached (1, status -17)",
         "[KLIX_PD] NTGTEN_MAIN_CheckDevice : the scanner library refused the scanners' information (access text "
         "DEVICEINFOACCESS) (-255)"},
        {"no_scanner", "", "DeviceCount=0\r\n", -201, -203, "", ""},
    };
}

// What each cause's KLIXu line says after its common start.
const char* CauseWords(const std::string& name) {
    if (name == "other_width") return sizeof(void*) == 8 ? "is a 32-bit DLL, KLIXu.dll a 64-bit one -> not loaded (-252)"
                                                         : "is a 64-bit DLL, KLIXu.dll a 32-bit one -> not loaded (-252)";
    if (name == "incomplete") return "lacks IBSU_OpenDevice, IBSU_CloseDevice -> not used (-253)";
    if (name == "not_loadable") return "cannot be loaded (no DLL of either width, system error ";
    if (name == "missing") return "IBScanUltimate.dll -> no scanner library (-10)";
    return "";
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int LinesWith(const std::vector<std::string>& lines, const std::string& start, const std::string& words) {
    int n = 0;
    for (const std::string& l : lines)
        if (l.compare(0, start.size(), start) == 0 && Contains(l, words)) ++n;
    return n;
}

class LibraryCause : public ::testing::TestWithParam<CauseCase> {};

}  // namespace

TEST_P(LibraryCause, CheckAndInitTellTheCause) {
    const CauseCase& c = GetParam();
    if (c.vendorFile != "-" && !c.vendorFile.empty()) {
        ASSERT_NE(GetFileAttributesA(c.vendorFile.c_str()), INVALID_FILE_ATTRIBUTES)
            << c.vendorFile << " (scripts/build.sh builds both widths)";
    }
    Request r{"library_cause", std::to_string(c.check) + " " + std::to_string(c.open), c.simIni};
    r.vendorFile = c.vendorFile;
    const Outcome o = RunScenario(r);
    EXPECT_CHILD_OK(o);
    if (c.pdLine.empty()) {
        // No scanner attached: the results a records client already tests for.
        EXPECT_EQ(CountLinesStarting(o, "[KLIX_PD] NTGTEN_MAIN_CheckDevice : no"), 0);
        EXPECT_EQ(CountLines(o, "[KLIX_PD] NTGTEN_MAIN_CheckDevice : Device count : 0"), 3);
        return;
    }
    // Every check names the cause in the log.
    EXPECT_EQ(CountLines(o, c.pdLine), 3);
    EXPECT_GE(LinesWith(o.lines, c.klixLine, CauseWords(c.name)), 1);
    EXPECT_EQ(CountLinesStarting(o, "[KLIX_PD] NTGTEN_MAIN_Init : no scanner opened (" + std::to_string(c.open) + "): "),
              1);
    // Nothing reached the scanner library's open.
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_OpenDevice"), 0);
}

// With the log off the cause reaches the debugger output: KLIXu's line once
// (the load is tried again by every call, the same cause is told once), and
// KLIX_PD's lines of the check (once) and of the failed open. No scanner
// attached is no fault of the installation: the check writes nothing there,
// the failed open its line.
TEST_P(LibraryCause, LogOffTheCauseReachesTheDebuggerOutputOnce) {
    const CauseCase& c = GetParam();
    Request r{"library_cause", std::to_string(c.check) + " " + std::to_string(c.open), c.simIni};
    r.vendorFile = c.vendorFile;
    r.log = false;
    r.underDebugger = true;
    const Outcome o = RunScenario(r);
    EXPECT_CHILD_OK(o);
    std::string all;
    for (const std::string& s : o.debugStrings) all += s;
    if (c.pdLine.empty()) {
        EXPECT_EQ(LinesWith(o.debugStrings, "[KLIX_PD] NTGTEN_MAIN_CheckDevice", ""), 0) << all;
    } else {
        EXPECT_EQ(LinesWith(o.debugStrings, c.klixLine, CauseWords(c.name)), 1) << all;
        EXPECT_EQ(std::count(o.debugStrings.begin(), o.debugStrings.end(), c.pdLine + "\n"), 1) << all;
    }
    EXPECT_EQ(LinesWith(o.debugStrings, "[KLIX_PD] NTGTEN_MAIN_Init : no scanner opened (" + std::to_string(c.open) + "): ",
                        ""),
              1)
        << all;
    // Only errors: no trace line of a call.
    EXPECT_FALSE(Contains(all, "----<<")) << all;
}

INSTANTIATE_TEST_SUITE_P(Causes, LibraryCause, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CauseCase>& i) { return std::string(i.param.name); });
