// Settings file: numbers and texts through the profile service, case of
// names, DEBUGPATH limits, and files that are empty, junk or huge.
#include "common_test_util.h"
#include "mem_mgr.h"
#include "settings.h"
#include <gtest/gtest.h>
#include <vector>

using namespace commontest;

namespace {

// Tables and hand-built files are fed to the settings readers, and the returned values or the
// global log settings are compared with what each text should give. The fixture writes each text
// to a new numbered file in its own folder, and a reader is then called on that path.
// ReadDebugSettings stores its results in globals such as g_szDebugPath, which outlive a test, so
// the fixture resets them after each one. Inside a test, earlier reads still count: a refused or
// empty folder leaves the previous one in place.
struct IntCase {
    const char* text;   // value as written after "Kn="
    int expected;       // with the default 999
};

// Hexadecimal is taken as a 32-bit pattern, so $FFFFFFFF gives -1, while decimal must fit a signed
// int: 2147483648 is one too many and gives the default 999. A number must fill the whole value
// apart from outer blanks, so "12abc" and "1 2" also give 999 instead of a leading part.
const IntCase kIntCases[] = {
    {"16", 16},           {"0x10", 16},          {"0X1f", 31},       {"$10", 16},
    {"$ff", 255},         {"-5", -5},            {"+7", 7},          {"  42  ", 42},
    {"0", 0},             {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
    {"$FFFFFFFF", -1},    {"0x7fffffff", 2147483647},
    {"abc", 999},         {"12abc", 999},        {"1.5", 999},       {"", 999},
    {"0x", 999},          {"$", 999},            {"-", 999},         {"0xG1", 999},
    {"2147483648", 999},  {"0x100000000", 999},  {"1 2", 999},       {"--1", 999},
    {"99999999999999999999999", 999},
};

struct BoolCase {
    const char* text;
    bool defaultValue;
    bool expected;
};

// Any number but zero is true, negative ones included. Text that is no number gives the default,
// so even "true" reads as false when the default is false.
const BoolCase kBoolCases[] = {
    {"1", false, true},  {"2", false, true},   {"-1", false, true}, {"$10", false, true},
    {"0", true, false},  {"0x0", true, false}, {"abc", false, false}, {"abc", true, true},
    {"", true, true},    {"", false, false},   {"true", false, false},
};

class SettingsTest : public FreshFilesTest {
protected:
    void TearDown() override { ResetDebugLog(); }
};

TEST_F(SettingsTest, IntegersDecimalHexDollarAndJunk) {
    std::string file = "[OPTION]\r\n";
    // The index ties key and case together: K0 holds "16", K1 holds "0x10", and the second loop
    // rebuilds the same names.
    for (std::size_t i = 0; i < std::size(kIntCases); ++i)
        file += "K" + std::to_string(i) + "=" + kIntCases[i].text + "\r\n";
    const std::string path = Write(file);
    for (std::size_t i = 0; i < std::size(kIntCases); ++i)
        EXPECT_EQ(ReadSettingInt(path, "OPTION", ("K" + std::to_string(i)).c_str(), 999), kIntCases[i].expected)
            << "value \"" << kIntCases[i].text << "\"";
    EXPECT_EQ(ReadSettingInt(path, "OPTION", "MISSING", -3), -3);
    // K0 exists under OPTION with 16, so getting 5 shows that the section is respected and not
    // just the key.
    EXPECT_EQ(ReadSettingInt(path, "NOSECTION", "K0", 5), 5);
}

TEST_F(SettingsTest, BoolsAreIntegers) {
    std::string file = "[OPTION]\r\n";
    for (std::size_t i = 0; i < std::size(kBoolCases); ++i)
        file += "B" + std::to_string(i) + "=" + kBoolCases[i].text + "\r\n";
    const std::string path = Write(file);
    for (std::size_t i = 0; i < std::size(kBoolCases); ++i)
        EXPECT_EQ(ReadSettingBool(path, "OPTION", ("B" + std::to_string(i)).c_str(), kBoolCases[i].defaultValue),
                  kBoolCases[i].expected)
            << "value \"" << kBoolCases[i].text << "\" default " << kBoolCases[i].defaultValue;
}

TEST_F(SettingsTest, SectionAndKeyNamesIgnoreCase) {
    const std::string path = Write("[debug]\r\ndebugprint=1\r\nDebugLevel=0x3\r\ndebugpath=C:\\logs\r\n"
                                   "[Option]\r\ncontrast=10\r\n");
    EXPECT_EQ(ReadSettingInt(path, "OPTION", "CONTRAST", 2), 10);
    ReadDebugSettings(path);
    EXPECT_TRUE(g_bDebugPrint);
    EXPECT_EQ(g_nDebugLevel, 3);
    EXPECT_EQ(DebugFolder(), "C:\\logs");
    EXPECT_STREQ(g_szDebugTag, "KLIX");
}

TEST_F(SettingsTest, TextIsConvertedToTheAnsiCodePage) {
    // A Unicode file (UTF-16 with byte-order mark) with a non-ASCII folder.
    const std::wstring folder = L"C:\\Protokoll\\\u00e4\u00f6\u00fc";
    const std::wstring text = L"[DEBUG]\r\nDEBUGPATH=" + folder + L"\r\n";
    std::string bytes = "\xFF\xFE";
    // The byte-order mark FF FE announces low byte first, so 'D' is written as 44 00 and U+00E4 as
    // E4 00.
    for (wchar_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    const std::string path = Write(bytes);
    char ansi[64] = {};
    // The expected bytes come from the system's own conversion, so the comparison follows the code
    // page of the machine.
    WideCharToMultiByte(CP_ACP, 0, folder.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr);
    EXPECT_EQ(ReadSettingText(path, "DEBUG", "DEBUGPATH"), std::string(ansi));
    // Equal sizes mean one byte per character, 16 here; this needs an ANSI code page that holds
    // the three umlauts as single bytes.
    EXPECT_EQ(ReadSettingText(path, "DEBUG", "DEBUGPATH").size(), folder.size());
}

// A folder that does not fit the 255-character buffer is refused whole:
// the folder set before stays, and a trace line says why.
TEST_F(SettingsTest, DebugPathOf256CharactersOrMoreIsRefused) {
    struct Case { std::size_t length; bool stored; };
    const std::string before = dir.Path() + "log";
    SetFixedTime(2026, 12, 14, 8, 0, 0, 0);
    for (Case c : {Case{3, true}, Case{255, true}, Case{256, false}, Case{300, false}, Case{5000, false}}) {
        LogScope log(false, 999, before);
        std::string folder = "C:\\" + std::string(c.length - 3, 'p');
        ReadDebugSettings(Write("[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGPATH=" + folder + "\r\n"), "[T] ");
        EXPECT_EQ(DebugFolder(), c.stored ? folder : before) << c.length;
        EXPECT_STREQ(g_szDebugTag, "KLIX") << c.length;
        EXPECT_EQ(g_wszDebugPath[255], L'\0');
    }
    EXPECT_EQ(ReadLogFile(before + "\\20261214_KLIX.log"),
              "[08:00:00:000] [T] ReadDebugSettings() : DEBUGPATH refused, 256 characters (at most 255)\r\n"
              "[08:00:00:000] [T] ReadDebugSettings() : DEBUGPATH refused, 300 characters (at most 255)\r\n"
              "[08:00:00:000] [T] ReadDebugSettings() : DEBUGPATH refused, 5000 characters (at most 255)\r\n");
}

TEST_F(SettingsTest, EmptyDebugPathKeepsTheFolderAlreadySet) {
    ReadDebugSettings(Write("[DEBUG]\r\nDEBUGPATH=D:\\first\r\n"));
    ReadDebugSettings(Write("[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGPATH=\r\n"));
    EXPECT_EQ(DebugFolder(), "D:\\first");
    EXPECT_STREQ(g_szDebugTag, "KLIX");
    EXPECT_TRUE(g_bDebugPrint);
}

TEST_F(SettingsTest, PathBesideTheModule) {
    EXPECT_EQ(SettingsPathFor("C:\\Program Files\\KEVRA\\KLIXu.dll"), "C:\\Program Files\\KEVRA\\KLIX.env");
    // The module's file name is replaced whole, whatever it is, and a forward slash ends the
    // folder part just as a backslash does.
    EXPECT_EQ(SettingsPathFor("Z:/tmp/KLIX_PD.dll"), "Z:/tmp/KLIX.env");
    const std::string beside = dir.Path() + "KLIX.env";
    EXPECT_FALSE(SettingsFileExists(beside));
    // An empty file is enough to count as existing; the check before this line needs the folder
    // still without one.
    WriteBinary(beside, "");
    EXPECT_TRUE(SettingsFileExists(SettingsPathFor((dir.Path() + "KLIXu.dll").c_str())));
    EXPECT_FALSE(SettingsFileExists(dir.Path()));  // a folder is no settings file
}

// Files the reader must survive: the log settings keep their defaults.
struct BadFile {
    const char* name;
    std::string contents;
};

std::vector<BadFile> BadFiles() {
    std::string junk;
    // The factor is odd, so every run of 256 bytes holds each byte value once, zero and line ends
    // included. The sequence starts 13, 252 and is the same on each run.
    for (int i = 0; i < 65536; ++i) junk += static_cast<char>((i * 7919 + 13) % 256);
    // Each filler key carries the size reached so far (FILLER9, then FILLER20), so no name repeats
    // and none is a known setting.
    std::string huge = "[DEBUG]\r\n";
    while (huge.size() < 10u * 1024 * 1024) huge += "FILLER" + std::to_string(huge.size()) + "=x\r\n";
    return {
        {"empty", ""},
        {"binary junk", junk},
        {"10 MB", huge},
        {"5000-character line", "[DEBUG]\r\n" + std::string(5000, 'D') + "\r\nDEBUGLEVEL=" + std::string(5000, '7') +
                                    "\r\nDEBUGPATH=" + std::string(5000, 'P') + "\r\n"},
        {"keys without values", "[DEBUG]\r\nDEBUGPRINT=\r\nDEBUGLEVEL=\r\nDEBUGPATH=\r\nDEBUGPRINT\r\n"},
        {"no sections", "DEBUGPRINT=1\r\nDEBUGLEVEL=3\r\n"},
    };
}

TEST_F(SettingsTest, BadFilesKeepTheDefaults) {
    for (const BadFile& bad : BadFiles()) {
        ResetDebugLog();
        ReadDebugSettings(Write(bad.contents));
        EXPECT_FALSE(g_bDebugPrint) << bad.name;
        EXPECT_EQ(g_nDebugLevel, 999) << bad.name;
        EXPECT_EQ(DebugFolder(), "") << bad.name;
        EXPECT_STREQ(g_szDebugTag, "") << bad.name;
    }
}

}  // namespace

// Section TEST switches the tracker's allocation-failure hook (test only);
// without it, or with 0, the hook is off.
TEST_F(SettingsTest, TestSectionSetsTheAllocationFailureHook) {
    struct Case {
        const char* file;
        std::vector<bool> fails;  // of four tracked allocations after the read
    };
    // FAILALLOC is the one-based number of the first allocation to fail and FAILALLOCCOUNT how
    // many fail in a row, one if absent. With 1 and 3, allocations 1 to 3 fail and the fourth
    // succeeds. Counting starts afresh at each read, so the blocks of earlier cases do not shift
    // it.
    const Case cases[] = {
        {"[DEBUG]\r\nDEBUGPRINT=0\r\n", {false, false, false, false}},
        {"[TEST]\r\nFAILALLOC=0\r\n", {false, false, false, false}},
        {"[TEST]\r\nFAILALLOC=2\r\n", {false, true, false, false}},
        {"[test]\r\nfailalloc=1\r\nfailalloccount=3\r\n", {true, true, true, false}},
        {"[TEST]\r\nFAILALLOC=abc\r\n", {false, false, false, false}},
    };
    for (const Case& c : cases) {
        ReadDebugSettings(Write(c.file));
        for (std::size_t i = 0; i < c.fails.size(); ++i) {
            // This form of new goes through the tracker and gives null when the hook strikes;
            // delete[] on null does nothing, so both outcomes share one path.
            char* block = new ("settings.cpp", static_cast<int>(i)) char[8];
            EXPECT_EQ(block == nullptr, c.fails[i]) << c.file << " #" << i + 1;
            delete[] block;
        }
    }
    ReadDebugSettings(Write(""));  // the hook off for the tests that follow
}
