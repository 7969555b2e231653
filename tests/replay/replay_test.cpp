// Recording a station's session and replaying it: a session recorded
// against the simulator replays to the same calls, results and images; the
// fixtures (an unplug during a picture, a failing library call, a recording
// of the 32-bit build) replay to their recorded results with the current
// DLLs; a client that does something else is reported where it diverges; a
// recording cut short or damaged is refused with a clear message.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "ibsim_control.h"
#include "rec_file.h"
#include "rec_text.h"
#include "replay_support.h"

using klixtest::CountOf;
using klixtest::RunResult;
using klixtest::ScenarioDir;
using namespace replaytest;

namespace {

// A picture in automatic mode, or its replay (the scenario runner scales it).

// Blanks in a row count as one (the client pads its call texts).
std::string Collapsed(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    return out;
}

// In the 32-bit stage the recording is left with the stage's results: the
// machine's shared folder /share/results becomes build/test32/results/
// (scripts/vm/runner.py); the 32-bit fixture was taken from there.
void KeepInStageResults(const std::string& name, const std::string& text) {
    const std::string results = "Z:\\share\\results\\";
    const DWORD attributes = GetFileAttributesA(results.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    HANDLE file = CreateFileA((results + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// An image token of a segment list ("[image(...)]") without its brackets.
std::string Unbracketed(const std::string& token) {
    if (token.size() >= 2 && token.front() == '[' && token.back() == ']') return token.substr(1, token.size() - 2);
    return token;
}

const char kFlatPicture[] = "--job 11 --settle-ms 1000 --result-size 160 150";
// A scanner without LEDs: KLIX_PD lights a KOJAK's LEDs from finger-quality
// events, and drops one that comes before it has noted the capture's start
// (KLIX_BeginCaptureImage has returned, its flag not yet set), so whether
// the first event of a capture leads to an LED call is a race inside
// KLIX_PD that a recording catches either way. The replay gives such an
// event to the client only once it has gone on.
const char kWatson[] = "DeviceCount=1\r\nDevice0=WATSON MINI|W-0001|1\r\n";

}  // namespace

// Recorded with the rows of the result kept: the replay gives the client the
// same results and the same picture, and the library sees the same calls.
TEST(ReplayTest, SessionReplaysToTheSameJournalResultsAndImages) {
    ScenarioDir station(FolderSetup(std::string(kRecordingEnv) + "RECORDIMAGES=1\r\n", std::string(kAutomaticIni) + kWatson));
    const RunResult then = station.Run("replay_client.exe", kFlatPicture, kChildMs);
    ASSERT_EQ(then.exitCode, 0) << then.output;
    const std::string recording = RecordingOf(station);
    ASSERT_FALSE(recording.empty()) << "no recording in the log folder";
    const rec::Recording thenRec = Parsed(recording);
    ASSERT_TRUE(thenRec.complete);
    EXPECT_EQ(thenRec.bits, static_cast<int>(sizeof(void*) * 8));
    ASSERT_FALSE(thenRec.kept.empty()) << "RECORDIMAGES=1 keeps the rows of the result";
    for (const rec::ImageLine& image : thenRec.kept) {
        bool ofResult = false;
        for (const rec::EventLine& event : thenRec.events) ofResult = ofResult || (event.line == image.of && event.event == 12);
        EXPECT_TRUE(ofResult) << "line " << image.line << ": RECORDIMAGES=1 keeps result images only";
    }
    KeepInStageResults(sizeof(void*) == 4 ? "flat_thumb_32bit.rec" : "flat_thumb_64bit.rec", recording);
    KeepInStageResults(sizeof(void*) == 4 ? "flat_thumb_32bit.out" : "flat_thumb_64bit.out", then.output);

    ScenarioDir desk(FolderSetup(kRecordingEnv, "[Simulator]\r\nReplayFile=station.rec\r\nReplayReport=report.txt\r\n"));
    desk.WriteFile("station.rec", recording);
    const RunResult now = desk.Run("replay_client.exe", kFlatPicture, kChildMs);
    EXPECT_EQ(now.exitCode, 0) << now.output;
    // Every NTGTEN result, and the hash of the picture the client got.
    EXPECT_EQ(ClientLines(now.output), ClientLines(then.output));
    EXPECT_TRUE(Has(ClientLines(now.output).back(), "NTGTEN_MAIN_Exit")) << now.output;
    EXPECT_EQ(CallsOf(desk.ReadJournal()), CallsOf(station.ReadJournal()));
    const std::string report = desk.ReadFile("report.txt");
    EXPECT_TRUE(Has(report, " 0 differed, 0 recorded calls not made, 0 after its end")) << report;
    const rec::Recording nowRec = Parsed(RecordingOf(desk));
    EXPECT_EQ(ResultImages(nowRec), ResultImages(thenRec));
    EXPECT_EQ(ResultImages(thenRec).size(), 2u) << "one result image and its segment";
}

// Recorded with shapes and hashes only (the default): the replay draws
// synthetic prints of the recorded shapes, so the client gets its picture
// and the library's events carry images of the recorded sizes.
TEST(ReplayTest, AHashOnlyRecordingReplaysWithPrintsOfTheRecordedShapes) {
    ScenarioDir station(FolderSetup(kRecordingEnv, std::string(kAutomaticIni) + kWatson));
    const RunResult then = station.Run("replay_client.exe", kFlatPicture, kChildMs);
    ASSERT_EQ(then.exitCode, 0) << then.output;
    const rec::Recording thenRec = Parsed(RecordingOf(station));
    ASSERT_TRUE(thenRec.complete);
    EXPECT_EQ(thenRec.images, 0);
    EXPECT_TRUE(thenRec.kept.empty()) << "no rows without RECORDIMAGES";

    ScenarioDir desk(FolderSetup(kRecordingEnv, "[Simulator]\r\nReplayFile=station.rec\r\nReplayReport=report.txt\r\n"));
    desk.WriteFile("station.rec", RecordingOf(station));
    const RunResult now = desk.Run("replay_client.exe", kFlatPicture, kChildMs);
    EXPECT_EQ(now.exitCode, 0) << now.output;
    EXPECT_TRUE(Has(Collapsed(now.output), "NTGTEN_FINGER_takePicture(image, FALSE) -> 0")) << now.output;
    EXPECT_TRUE(Has(now.output, "NTGTEN_FINGER_takePicture image hash ")) << now.output;
    const std::string report = desk.ReadFile("report.txt");
    EXPECT_TRUE(Has(report, " 0 differed, 0 recorded calls not made, 0 after its end")) << report;

    const std::vector<std::string> thenImages = ResultImages(thenRec);
    const std::vector<std::string> nowImages = ResultImages(Parsed(RecordingOf(desk)));
    ASSERT_EQ(thenImages.size(), 2u) << "one result image and its segment";
    ASSERT_EQ(nowImages.size(), thenImages.size());
    for (std::size_t i = 0; i < thenImages.size(); ++i) {
        rec::ImageShape was, is;
        ASSERT_TRUE(rec::ParseImageToken(Unbracketed(thenImages[i]), &was)) << thenImages[i];
        ASSERT_TRUE(rec::ParseImageToken(Unbracketed(nowImages[i]), &is)) << nowImages[i];
        EXPECT_EQ(is.width, was.width) << nowImages[i];
        EXPECT_EQ(is.height, was.height) << nowImages[i];
        EXPECT_EQ(is.pitch, was.pitch) << nowImages[i];
        EXPECT_EQ(is.bits, was.bits) << nowImages[i];
        // A print, not an empty frame of that size.
        const std::vector<unsigned char> white(is.width, 0xFF), black(is.width, 0x00);
        EXPECT_NE(is.hash, rec::HashText(rec::HashRows(white.data(), is.width, is.height, 0))) << nowImages[i];
        EXPECT_NE(is.hash, rec::HashText(rec::HashRows(black.data(), is.width, is.height, 0))) << nowImages[i];
    }
}

struct FixtureCase {
    const char* name;     // fixtures/<name>.rec and the client's output then, <name>.out
    const char* client;   // the client's arguments then
    const char* result;   // a line the client's output then holds
    int bits;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class FixtureReplay : public ::testing::TestWithParam<FixtureCase> {};

// The client of the recording, run again against the current DLLs.
TEST_P(FixtureReplay, TheClientGetsTheRecordedResults) {
    const FixtureCase& c = GetParam();
    ScenarioDir dir(FolderSetup("", ""));
    const std::string recording = Fixture(std::string(c.name) + ".rec");
    const std::string then = Fixture(std::string(c.name) + ".out");
    ASSERT_FALSE(recording.empty()) << "fixture " << c.name << ".rec";
    ASSERT_TRUE(Has(Collapsed(then), c.result)) << "the fixture's client output holds " << c.result;
    const rec::Recording parsed = Parsed(recording);
    ASSERT_TRUE(parsed.complete);
    EXPECT_EQ(parsed.bits, c.bits);
    dir.WriteFile("station.rec", recording);
    dir.WriteFile("then.txt", then);
    const RunResult run = dir.Run("klix_replay.exe",
                                  std::string("station.rec --fast --work work --client \"replay_client.exe ") + c.client +
                                      "\" --expect then.txt",
                                  kChildMs);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "no divergence")) << run.output;
    EXPECT_TRUE(Has(run.output, std::to_string(c.bits) + "-bit recording")) << run.output;
}

// The recorded KLIX_ calls themselves, made again against the current KLIXu.
TEST_P(FixtureReplay, TheRecordedKlixCallsGetTheRecordedResults) {
    const FixtureCase& c = GetParam();
    ScenarioDir dir(FolderSetup("", ""));
    dir.WriteFile("station.rec", Fixture(std::string(c.name) + ".rec"));
    const RunResult run = dir.Run("klix_replay.exe", "station.rec --fast --work work", kChildMs);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "no divergence")) << run.output;
    EXPECT_TRUE(Has(run.output, " 0 differed, 0 recorded calls not made, 0 after its end")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureReplay,
    ::testing::Values(
        // Unplugged 1.5 s after live started, while the picture waits for a
        // result the library delays (ResultDelayMs=2000): no image.
        FixtureCase{"unplug_during_picture", "--job 1 --settle-ms 900 --unplug-after-ms 1500",
                    "NTGTEN_FINGER_takePicture(image, FALSE) -> 996", 64},
        // The library refuses to start the capture.
        FixtureCase{"failing_begin_capture", "--job 11 --fail IBSU_BeginCaptureImage -12",
                    "NTGTEN_GRABBER_live() -> -12", 64},
        // Made by the 32-bit build (in the 32-bit stage), replayed here.
        FixtureCase{"flat_thumb_32bit", "--job 11 --settle-ms 1000 --result-size 160 150", "NTGTEN_FINGER_takePicture(image, FALSE) -> 0",
                    32}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

// Another job than the recording's: the replay names the first call that
// is not the recording's, with its place, and what the client got then and now.
TEST(ReplayTest, AClientThatDoesOtherwiseIsReportedWhereItDiverges) {
    ScenarioDir dir(FolderSetup("", ""));
    dir.WriteFile("station.rec", Fixture("failing_begin_capture.rec"));
    dir.WriteFile("then.txt", Fixture("failing_begin_capture.out"));
    const RunResult run = dir.Run(
        "klix_replay.exe",
        "station.rec --fast --work work --client \"replay_client.exe --job 1 --fail IBSU_BeginCaptureImage -12\" "
        "--expect then.txt",
        kChildMs);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // Job 1 lights other LEDs than job 11: the library's call differs, is
    // answered by the simulator, and the client's call got another result.
    EXPECT_TRUE(Has(run.output, "IBSU_SetLEDs(")) << run.output;
    EXPECT_TRUE(Has(run.output, "is not the recording's call at call ")) << run.output;
    EXPECT_TRUE(Has(run.output, "KLIX_SetLEDs(")) << run.output;
    EXPECT_TRUE(Has(run.output, "then: NTGTEN_GRABBER_JobKind(11) -> 0")) << run.output;
    EXPECT_TRUE(Has(run.output, "now:  NTGTEN_GRABBER_JobKind(1) -> 0")) << run.output;
}

struct Damage {
    const char* name;
    std::string (*make)(const std::string& good);
    const char* message;  // what the refusal says
};

std::string CutInALine(const std::string& good) {
    const std::size_t line = good.find("\n", good.size() / 2);
    return good.substr(0, line + 20);
}
std::string WithoutEndLine(const std::string& good) {
    const std::size_t last = good.rfind("\n", good.size() - 2);
    return good.substr(0, last + 1);
}
std::string OneByteChanged(const std::string& good) {
    std::string bad = good;
    const std::size_t at = bad.find(" = 0", bad.size() / 3);
    bad[at + 3] = '7';
    return bad;
}
std::string OneLineMissing(const std::string& good) {
    const std::size_t a = good.find("\n", good.size() / 2);
    const std::size_t b = good.find("\n", a + 1);
    return good.substr(0, a + 1) + good.substr(b + 1);
}
std::string NotARecording(const std::string&) { return "[DEBUG]\r\nDEBUGPRINT=1\r\n"; }
std::string Empty(const std::string&) { return std::string(); }
std::string LaterVersion(const std::string& good) {
    const std::string body = "KLIXREC 9 bits=64 pid=1 start=20261214T101112.345 images=0";
    char crc[16];
    std::snprintf(crc, sizeof crc, " *%08X\r\n", rec::Crc32(body.data(), body.size()));
    return body + crc + good.substr(good.find('\n') + 1);
}

const Damage kDamages[] = {
    {"cut in a line", CutInALine, "is cut short: line "},
    {"without its end line", WithoutEndLine, "without its end line"},
    {"a byte changed", OneByteChanged, "does not match its checksum"},
    {"a line missing", OneLineMissing, "(a line is missing or out of place)"},
    {"not a recording", NotARecording, "is not a recording: its first line is not a KLIXREC header"},
    {"empty", Empty, "is empty"},
    {"a later format", LaterVersion, "is a recording of format version 9; this program reads version 1"},
};

// Refused by the reader, by the replay command (status 2) and by the
// simulated library's replay (IBSIM_StartReplay), each with its reason.
TEST(ReplayTest, ARecordingCutShortOrDamagedIsRefused) {
    const std::string good = Fixture("failing_begin_capture.rec");
    ASSERT_FALSE(good.empty());
    ScenarioDir dir(FolderSetup("", ""));
    HMODULE simulator = LoadLibraryA((klixtest::BinDir() + "IBScanUltimate.dll").c_str());
    ASSERT_NE(simulator, nullptr);
    auto start = reinterpret_cast<decltype(&IBSIM_StartReplay)>(
        reinterpret_cast<void*>(GetProcAddress(simulator, "IBSIM_StartReplay")));
    auto report = reinterpret_cast<decltype(&IBSIM_GetReplayReport)>(
        reinterpret_cast<void*>(GetProcAddress(simulator, "IBSIM_GetReplayReport")));
    ASSERT_TRUE(start && report);
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        const std::string bad = damage.make(good);
        rec::Recording parsed;
        std::string error;
        EXPECT_FALSE(rec::ParseRecording(bad, false, &parsed, &error));
        EXPECT_TRUE(Has(error, damage.message)) << error;
        dir.WriteFile("station.rec", bad);
        const RunResult run = dir.Run("klix_replay.exe", "station.rec --work work", kChildMs);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_TRUE(Has(run.output, "klix_replay: station.rec is ")) << run.output;
        EXPECT_TRUE(Has(run.output, damage.message)) << run.output;
        EXPECT_EQ(start((dir.Path() + "station.rec").c_str(), 0), IBSIM_ERR_INVALID_PARAM);
        std::string text(4096, '\0');
        report(&text[0], static_cast<int>(text.size()));
        EXPECT_TRUE(Has(text, damage.message)) << text;
        EXPECT_TRUE(Has(text, "-> not replayed")) << text;
    }
    FreeLibrary(simulator);
}

// A recording whose process did not end is replayed as far as it goes when
// that is asked for.
TEST(ReplayTest, ACutRecordingIsReplayedAsFarAsItGoesWhenAccepted) {
    ScenarioDir dir(FolderSetup("", ""));
    dir.WriteFile("station.rec", CutInALine(Fixture("failing_begin_capture.rec")));
    const RunResult run = dir.Run("klix_replay.exe", "station.rec --accept-cut --fast --work work", kChildMs);
    EXPECT_NE(run.exitCode, 2) << run.output;
    EXPECT_NE(run.exitCode, 3) << run.output;
    EXPECT_TRUE(Has(run.output, "the recording has no end line: replayed as far as it goes")) << run.output;
    EXPECT_TRUE(Has(run.output, "calls answered from the recording")) << run.output;
}

// Named in the simulator's settings, a damaged recording is refused in the
// report file, and the library answers as the plain (scripted) simulator.
TEST(ReplayTest, ADamagedRecordingInTheSettingsLeavesThePlainSimulator) {
    ScenarioDir dir(FolderSetup(kRecordingEnv, "[Simulator]\r\nReplayFile=station.rec\r\nReplayReport=report.txt\r\n"));
    dir.WriteFile("station.rec", OneByteChanged(Fixture("failing_begin_capture.rec")));
    const RunResult run = dir.Run("replay_client.exe", "--job 11 --fail IBSU_BeginCaptureImage -16", kChildMs);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // -16 is this run's own fault, answered by the simulator (the recording says -12).
    EXPECT_TRUE(Has(Collapsed(run.output), "NTGTEN_GRABBER_live() -> -16")) << run.output;
    const std::string report = dir.ReadFile("report.txt");
    EXPECT_TRUE(Has(report, "does not match its checksum -> not replayed")) << report;
}
