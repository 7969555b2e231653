// KLIX.env as the two libraries read it when they attach, in a process of
// their own: a folder outside the system's code page, the encodings a file
// may be saved in, values out of range, and a log file whose path is longer
// than MAX_PATH.
#include "common_test_util.h"
#include "../capture/journal.h"
#include <gtest/gtest.h>
#include <vector>

using klixtest::CountOf;
using klixtest::ReadDayFiles;
using klixtest::ScenarioDir;
using klixtest::ScenarioSetup;
using klixtest::Widen;

namespace {

// KLIXu, KLIX_PD and the child that loads them; `program` runs the case.
ScenarioSetup Libraries(const std::string& program = "common_child.exe", klixtest::Vendor vendor = klixtest::Vendor::None) {
    ScenarioSetup setup;
    setup.files = {"KLIXu.dll", "KLIX_PD.dll", program};
    setup.vendor = vendor;
    setup.log = false;
    return setup;
}

// The sub-folders of `folder` (with trailing backslash).
std::vector<std::wstring> SubFolders(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = fd.cFileName;
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

bool CopyInto(const std::string& file, const std::wstring& folder) {
    return CopyFileW(Widen(klixtest::BinDir() + file).c_str(), (folder + Widen(file)).c_str(), FALSE) != FALSE;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

// The ways Notepad and other editors save a text.
enum class Saved { Utf8, Utf8Bom, CodePage, Utf16Le, Utf16Be };

const char* NameOf(Saved how) {
    switch (how) {
    case Saved::Utf8: return "UTF-8 without mark";
    case Saved::Utf8Bom: return "UTF-8 with mark";
    case Saved::CodePage: return "code page 949";
    case Saved::Utf16Le: return "UTF-16 little-endian with mark";
    case Saved::Utf16Be: return "UTF-16 big-endian with mark";
    }
    return "?";
}

std::string Encode(const std::wstring& text, Saved how) {
    std::string out;
    if (how == Saved::Utf16Le || how == Saved::Utf16Be) {
        const bool little = how == Saved::Utf16Le;
        out = little ? "\xFF\xFE" : "\xFE\xFF";
        for (wchar_t c : text) {
            const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
            out += little ? lo : hi;
            out += little ? hi : lo;
        }
        return out;
    }
    const UINT codePage = how == Saved::CodePage ? 949u : static_cast<UINT>(CP_UTF8);
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    out.assign(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return how == Saved::Utf8Bom ? "\xEF\xBB\xBF" + out : out;
}

// Both libraries attached: each wrote its attach lines.
void ExpectBothAttached(const std::string& log, const std::string& what) {
    EXPECT_EQ(CountOf(log, "] [KLIX] Init() ---->>\r\n"), 1) << what << "\n" << log;
    EXPECT_EQ(CountOf(log, "] [KLIX_PD] Init() : call LoadLibraryModule()\r\n"), 1) << what << "\n" << log;
}

// A folder name with Thai and a-umlaut, neither of which code page 949 has:
// KLIX_PD finds the file beside it through its wide path, as KLIXu does.
TEST(SettingsScenarioTest, KlixPdReadsTheFileInAFolderOutsideTheCodePage) {
    ScenarioDir dir(Libraries());
    const std::wstring folder = Widen(dir.Path()) + L"KLIX \u0E01\u00E4\\";
    char ansi[8] = {};
    BOOL lossy = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"\u0E01\u00E4", 2, ansi, sizeof ansi, nullptr, &lossy);
    ASSERT_TRUE(lossy) << "the folder name must lie outside the system's code page";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    for (const char* file : {"KLIXu.dll", "KLIX_PD.dll", "common_child.exe"}) ASSERT_TRUE(CopyInto(file, folder)) << file;
    WriteBytes(folder + L"KLIX.env", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGPATH=" + dir.Path() + "log\r\n");
    const auto run = klixtest::RunProcess(L"\"" + folder + L"common_child.exe\" load KLIX_PD.dll", folder,
                                          folder + L"output.txt", 60000);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectBothAttached(dir.ReadLog(), "folder outside the code page");
}

// DEBUGPATH names a Hangul folder; the file is saved in each encoding an
// editor offers. The log lands in that folder, and no other folder (a
// misread name) is made.
TEST(SettingsScenarioTest, HangulDebugPathReadsRightInEveryEncoding) {
    for (Saved how : {Saved::Utf8, Saved::Utf8Bom, Saved::CodePage, Saved::Utf16Le, Saved::Utf16Be}) {
        ScenarioDir dir(Libraries());
        const std::wstring logFolder = Widen(dir.Path()) + L"\uB85C\uADF8 \uAE30\uB85D";  // "log record"
        dir.WriteFile("KLIX.env", Encode(L"[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGPATH=" + logFolder + L"\r\n", how));
        const auto run = dir.Run("common_child.exe", "load KLIX_PD.dll");
        EXPECT_EQ(run.exitCode, 0) << NameOf(how) << "\n" << run.output;
        ExpectBothAttached(ReadDayFiles(logFolder + L"\\"), NameOf(how));
        EXPECT_EQ(SubFolders(Widen(dir.Path())), std::vector<std::wstring>{L"\uB85C\uADF8 \uAE30\uB85D"}) << NameOf(how);
    }
}

// A log folder whose day file's whole path is longer than MAX_PATH: given
// whole, and relative to a long current directory.
TEST(SettingsScenarioTest, LogFilePathBeyondMaxPathStillLogs) {
    ScenarioDir dir(Libraries());
    const std::wstring base = Widen(dir.Path());
    // Absolute: 250 characters, so the day file's path has 268.
    const std::string absolute = dir.Path() + std::string(250 - dir.Path().size(), 'a');
    dir.WriteFile("KLIX.env", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGPATH=" + absolute + "\r\n");
    auto run = dir.Run("common_child.exe", "load KLIX_PD.dll");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectBothAttached(ReadDayFiles(Widen(absolute) + L"\\"), "absolute folder of 250 characters");

    // Relative: a current directory of 240 characters and a folder of 40.
    const std::wstring work = base + std::wstring(240 - base.size(), L'w') + L"\\";
    ASSERT_TRUE(CreateDirectoryW(work.c_str(), nullptr));
    const std::string relative(40, 'r');
    dir.WriteFile("KLIX.env", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGPATH=" + relative + "\r\n");
    run = klixtest::RunProcess(L"\"" + base + L"common_child.exe\" load KLIX_PD.dll", work, base + L"output.txt", 60000);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectBothAttached(ReadDayFiles(work + Widen(relative) + L"\\"), "relative folder under a long current directory");
}

// CONTRAST outside 2..35 (after its cut to 8 bits) is clamped to the nearer
// end, as NTGTEN_FINGER_optimizeContrast clamps, with a line naming it;
// values inside keep their meaning.
struct ContrastCase {
    const char* written;
    std::vector<std::string> setContrast;  // IBSU_SetContrast values at live
    const char* line;                      // after "[KLIX_PD] ReadSettings() : ", or "" for none
};

const ContrastCase kContrastCases[] = {
    {"2", {}, ""},
    {"3", {"1"}, ""},
    {"35", {"33"}, ""},
    {"258", {}, ""},  // 2 in 8 bits
    {"36", {"33"}, "CONTRAST=36 outside 2..35 -> 35 used"},
    {"200", {"33"}, "CONTRAST=200 outside 2..35 -> 35 used"},
    {"1", {}, "CONTRAST=1 outside 2..35 -> 2 used"},
    {"0", {}, "CONTRAST=0 outside 2..35 -> 2 used"},
    {"-1", {"33"}, "CONTRAST=-1 (255 in 8 bits) outside 2..35 -> 35 used"},
    {"257", {}, "CONTRAST=257 (1 in 8 bits) outside 2..35 -> 2 used"},
};

TEST(SettingsScenarioTest, ContrastOutsideItsRangeIsClampedWithALine) {
    for (const ContrastCase& c : kContrastCases) {
        ScenarioDir dir(Libraries("capture_scenarios.exe", klixtest::Vendor::Simulator));
        dir.WriteFile("KLIX.env", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGPATH=" + dir.Path() + "log\r\n[OPTION]\r\nCONTRAST=" +
                                      c.written + "\r\n");
        const auto run = dir.Run("capture_scenarios.exe", "contrast_live");
        EXPECT_EQ(run.exitCode, 0) << c.written << "\n" << run.output;
        std::vector<std::string> values;
        for (const klixjournal::Call& call : klixjournal::Named(klixjournal::Parse(dir.ReadJournal()), "IBSU_SetContrast"))
            values.push_back(call.args.size() > 1 ? call.args[1] : "?");
        EXPECT_EQ(values, c.setContrast) << "CONTRAST=" << c.written;
        const std::string log = dir.ReadLog();
        EXPECT_EQ(CountOf(log, "] [KLIX_PD] ReadSettings() : CONTRAST="), *c.line ? 1 : 0) << c.written << "\n" << log;
        if (*c.line) {
            EXPECT_EQ(CountOf(log, std::string("] [KLIX_PD] ReadSettings() : ") + c.line + "\r\n"), 1) << log;
        }
    }
}

// DEBUGLEVEL accepts the thresholds that select the levels in use (3 and
// below, and 999); any other value would switch the log on and write
// nothing, so it is refused: 999 is used and each library says so.
TEST(SettingsScenarioTest, DebugLevelThatWritesNothingIsRefused) {
    for (const char* level : {"4", "998", "1000", "2147483647"}) {
        ScenarioDir dir(Libraries());
        dir.WriteFile("KLIX.env", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=" + std::string(level) + "\r\nDEBUGPATH=" +
                                      dir.Path() + "log\r\n");
        EXPECT_EQ(dir.Run("common_child.exe", "load KLIX_PD.dll").exitCode, 0);
        const std::string log = dir.ReadLog();
        for (const char* tag : {"[KLIX] ", "[KLIX_PD] "})
            EXPECT_EQ(CountOf(log, std::string("] ") + tag + "ReadDebugSettings() : DEBUGLEVEL=" + level +
                                       " writes no level (3 or below, or 999) -> 999 used\r\n"),
                      1)
                << level << "\n" << log;
        ExpectBothAttached(log, level);
    }
}

// The per-frame lines: KLIXu's lines of the calls a client makes while it
// handles a finger-quality event (the LEDs), and the roll polls of a
// picture's wait, in KLIXu and in KLIX_PD. By default they are left out;
// DEBUGFRAMES=1 writes them. The calls' other lines stay either way.
TEST(SettingsScenarioTest, PerFrameLinesOnlyWithDebugFrames) {
    struct Run {
        std::string log;
        int journalLeds = 0;
    };
    auto run = [](const std::string& frames, const std::string& scenario) {
        ScenarioDir dir(Libraries("capture_scenarios.exe", klixtest::Vendor::Simulator));
        dir.WriteFile("KLIX.env", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGPATH=" + dir.Path() + "log\r\n" + frames);
        const auto r = dir.Run("capture_scenarios.exe", scenario);
        EXPECT_EQ(r.exitCode, 0) << scenario << "\n" << r.output;
        return Run{dir.ReadLog(), klixjournal::CountNamed(klixjournal::Parse(dir.ReadJournal()), "IBSU_SetLEDs")};
    };
    // FINGER_Init and the job set the LEDs; then one finger-quality event does.
    const std::string leds = "leds 3 40000010 0,1 00004010 live";
    const Run quiet = run("", leds), loud = run("DEBUGFRAMES=1\r\n", leds);
    ASSERT_EQ(quiet.journalLeds, 3);
    ASSERT_EQ(loud.journalLeds, 3);
    EXPECT_EQ(CountOf(loud.log, "] [KLIX] KLIX_SetLEDs() ----<<\r\n"), 3) << loud.log;
    EXPECT_EQ(CountOf(loud.log, "] [KLIX] KLIX_SetLEDs() ---->> : 0\r\n"), 3) << loud.log;
    EXPECT_EQ(CountOf(quiet.log, "] [KLIX] KLIX_SetLEDs() ----<<\r\n"), 2) << quiet.log;
    EXPECT_EQ(CountOf(quiet.log, "] [KLIX] KLIX_SetLEDs() ---->> : 0\r\n"), 2) << quiet.log;
    EXPECT_EQ(CountOf(quiet.log, "] [KLIX_PD] NTGTEN_GRABBER_JobKind() ---->>\r\n"), 1) << quiet.log;

    // The older routine asks the roll state every millisecond until the result.
    const std::string old = "old_routine success";
    const Run quietOld = run("", old), loudOld = run("DEBUGFRAMES=1\r\n", old);
    EXPECT_GE(CountOf(loudOld.log, "] [KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_BGetRollingInfo() : "), 1) << loudOld.log;
    EXPECT_GE(CountOf(loudOld.log, "] [KLIX] KLIX_BGetRollingInfo() ----<<\r\n"), 1) << loudOld.log;
    EXPECT_EQ(CountOf(quietOld.log, "KLIX_BGetRollingInfo()"), 0) << quietOld.log;
    for (const Run* r : {&quietOld, &loudOld})
        EXPECT_EQ(CountOf(r->log, "] [KLIX_PD] NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() Ok\r\n"), 1)
            << r->log;
}

}  // namespace
