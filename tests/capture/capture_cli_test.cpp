// klix_capture.exe, the console client of the demo, against the simulated
// scanner in automatic mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scenario.h"

namespace {

using klixtest::RunResult;
using klixtest::ScenarioDir;
using klixtest::ScenarioSetup;

// Every client test builds its scenario here, so all of them run the same two DLLs and the console
// client. The [Simulator] header is put in front, so callers pass only the key lines, each ended
// by \r\n.
ScenarioSetup ClientSetup(const std::string& simIni) {
    ScenarioSetup setup;
    setup.files = {"KLIXu.dll", "KLIX_PD.dll", "klix_capture.exe"};
    setup.log = false;
    setup.simIni = "[Simulator]\r\n" + simIni;
    return setup;
}

// Reads four bytes, most significant first, as PNG stores its numbers: 00 00 02 58 gives 2 * 256 +
// 88 = 600. Each char goes through uint8_t before it is widened, since a signed char of 0x80 or
// more would otherwise fill the upper bits with ones. The caller must make sure that at + 3 lies
// inside the string.
uint32_t BigEndian(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// `job` is the text after --job, `file` the name the client picks itself when no --out is given.
// The size is expected twice: in the client's printed line and in the PNG header.
struct JobCase {
    const char* job;
    const char* file;
    uint32_t width, height;
};

// GoogleTest finds this through the namespace of JobCase and uses it to show the parameter of a
// failed case; without it the raw bytes of the struct would be printed.
void PrintTo(const JobCase& c, std::ostream* os) { *os << "job_" << c.job; }

class ClientCapture : public ::testing::TestWithParam<JobCase> {};

TEST_P(ClientCapture, WritesThePictureAsPng) {
    const JobCase& c = GetParam();
    ScenarioDir dir(ClientSetup("Mode=automatic\r\n"));
    const RunResult r = dir.Run("klix_capture.exe", std::string("--no-preview --job ") + c.job, 60000);
    // Stops here after a timeout, as the exit code and files of a client that did not finish prove
    // nothing.
    ASSERT_FALSE(r.timedOut) << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Looks for each call anywhere in the output; the order of the calls is not checked.
    for (const char* call : {"NTGTEN_MAIN_CheckDevice(TRUE)", "NTGTEN_MAIN_Init(NULL, 0)", "NTGTEN_GRABBER_live()",
                             "KLIX_SavePngImage(", "NTGTEN_GRABBER_freeze()", "NTGTEN_MAIN_Exit()"})
        EXPECT_NE(r.output.find(call), std::string::npos) << call << "\n" << r.output;
    EXPECT_NE(r.output.find(std::string("image: ") + std::to_string(c.width) + " x " + std::to_string(c.height)),
              std::string::npos)
        << r.output;
    const std::string png = dir.ReadFile(c.file);
    // 33 bytes are the 8 of the PNG signature plus the whole IHDR chunk (4 length, 4 type, 13
    // data, 4 checksum), so a larger file has something after its header. This must be an ASSERT:
    // the fixed offsets read below need these bytes.
    ASSERT_GT(png.size(), 33u) << r.output;
    // Starts at 1 because the first signature byte, 0x89, is not text.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The chunk type follows 8 signature bytes and a 4-byte length, hence 12; the width comes next
    // at 16 and the height at 20.
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian(png, 16), c.width);
    EXPECT_EQ(BigEndian(png, 20), c.height);
}

// Covers both picture sizes: 600 x 600 for jobs 1 and 7, 1576 x 1572 for job 13 and the palm.
INSTANTIATE_TEST_SUITE_P(Jobs, ClientCapture,
                         ::testing::Values(JobCase{"1", "klix_capture_job1.png", 600, 600},
                                           JobCase{"7", "klix_capture_job7.png", 600, 600},
                                           JobCase{"13", "klix_capture_job13.png", 1576, 1572},
                                           JobCase{"palm", "klix_capture_palm.png", 1576, 1572}));

// Without --job the client takes job 1, so that job's file is the one that must not have been
// filled.
TEST(CaptureClient, NoScannerFails) {
    ScenarioDir dir(ClientSetup("Mode=automatic\r\nDeviceCount=0\r\n"));
    const RunResult r = dir.Run("klix_capture.exe", "--no-preview", 60000);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    // The run of spaces is part of the match: changing the column width of the client's call trace
    // breaks this check.
    EXPECT_NE(r.output.find("NTGTEN_MAIN_CheckDevice(TRUE)                              -> -201"), std::string::npos)
        << r.output;
    EXPECT_TRUE(dir.ReadFile("klix_capture_job1.png").empty());
}

// Nothing ever lands on the platen: the refusal is retried until the time is up.
TEST(CaptureClient, NoFingerFailsAfterTheTimeLimit) {
    ScenarioDir dir(ClientSetup("Mode=scripted\r\n"));
    // The client's own limit of 2.5 s lies far below the 60 s given to the process, so the client
    // has to give up by itself.
    const RunResult r = dir.Run("klix_capture.exe", "--no-preview --settle-ms 0 --timeout-ms 2500", 60000);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("refused, message box"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("no good finger within the time limit"), std::string::npos) << r.output;
    // Even after a failed picture the client must still close the library.
    EXPECT_NE(r.output.find("NTGTEN_MAIN_Exit()"), std::string::npos) << r.output;
}

struct BadFlag {
    const char* args;
    const char* message;
};

void PrintTo(const BadFlag& c, std::ostream* os) { *os << c.args; }

class ClientFlags : public ::testing::TestWithParam<BadFlag> {};

// Exit status 2 sets a bad command line apart from the 1 of a failed capture. The client prints
// the NTGTEN_ calls it makes, so no such name in the output means that it refused before the first
// one.
TEST_P(ClientFlags, BadFlagIsRefusedBeforeAnyCall) {
    ScenarioDir dir(ClientSetup(""));
    const RunResult r = dir.Run("klix_capture.exe", GetParam().args, 30000);
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("NTGTEN_"), std::string::npos) << r.output;
}

// Numeric rows sit just outside their range: 0 and 15 for 1..14, 17 for 1..16, 601 for 0..600.
// "1-3,2" names picture 2 twice, as the range already holds it, and "1," leaves an empty last
// entry. In the last row each option is valid alone; only the two together clash.
INSTANTIATE_TEST_SUITE_P(Flags, ClientFlags,
                         ::testing::Values(BadFlag{"--bogus", "unknown option '--bogus'"},
                                           BadFlag{"--job 0", "--job takes 1..14 or palm, not '0'"},
                                           BadFlag{"--job 15", "--job takes 1..14 or palm, not '15'"},
                                           BadFlag{"--job thumb", "--job takes 1..14 or palm, not 'thumb'"},
                                           BadFlag{"--job", "option --job needs a value"},
                                           BadFlag{"--settle-ms -5", "--settle-ms takes 0..600000"},
                                           BadFlag{"--contrast 300", "--contrast takes 0..255"},
                                           BadFlag{"--session --job 3", "--session takes every job"},
                                           BadFlag{"--out x.png --session", "--session takes every job"},
                                           BadFlag{"--out-dir here", "--out-dir is the folder of a --session"},
                                           BadFlag{"--session --out-dir", "option --out-dir needs a value"},
                                           BadFlag{"--jobs 1-10", "--jobs belongs to a --session"},
                                           BadFlag{"--english", "--english belongs to a --session"},
                                           BadFlag{"--reconnect-ms 10", "--reconnect-ms belongs to a --session"},
                                           BadFlag{"--session --jobs 0", "--jobs takes picture numbers 1..16"},
                                           BadFlag{"--session --jobs 17", "not '17'"},
                                           BadFlag{"--session --jobs 3-1", "not '3-1'"},
                                           BadFlag{"--session --jobs 1-3,2", "each once; not '2'"},
                                           BadFlag{"--session --jobs 1,", "not ''"},
                                           BadFlag{"--session --reconnect-ms -1", "--reconnect-ms takes 0..3600000"},
                                           BadFlag{"--session --min-rolled-width 601", "--min-rolled-width takes 0..600"},
                                           BadFlag{"--session --sim-act 2:fly", "not '2:fly'"},
                                           BadFlag{"--session --sim-act 2:unplug", "not '2:unplug'"},
                                           BadFlag{"--session --sim-act 0:blank", "not '0:blank'"},
                                           BadFlag{"--session --sim-act 2:blank,2:blank", "each once"},
                                           BadFlag{"--session --jobs 1 --sim-act 2:narrow",
                                                   "--sim-act names picture 2, which --jobs leaves out"}));

TEST(CaptureClient, HelpDescribesTheFlags) {
    ScenarioDir dir(ClientSetup(""));
    const RunResult r = dir.Run("klix_capture.exe", "--help", 30000);
    EXPECT_EQ(r.exitCode, 0);
    // One check per phrase, so that a missing one does not hide the others.
    for (const char* flag : {"--job N", "--job palm", "--out FILE", "--settle-ms", "--timeout-ms", "--contrast",
                             "--no-preview", "--session", "--out-dir DIR", "--jobs LIST", "--english",
                             "--reconnect-ms N", "--min-rolled-width N", "--sim-act LIST", "exit status",
                             "4 session: every picture taken", "1 best, 5 worst"})
        EXPECT_NE(r.output.find(flag), std::string::npos) << flag;
}

}  // namespace
