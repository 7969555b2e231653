// What KLIXu records: nothing without the setting; with it the calls, events
// and client calls in lines whose numbers, checksums and end line hold; the
// rows of images only with their own setting; never an access text; and no
// more than the cap.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "ibsim_control.h"
#include "rec_file.h"
#include "replay_support.h"

using klixtest::RunResult;
using klixtest::ScenarioDir;
using namespace replaytest;

namespace {


bool HasAnyRecording(const ScenarioDir& dir) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir.Path() + "log\\*.rec").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

// A picture the library refuses to start: quick, and it still passes
// through every part of KLIXu's binding.
const char kRefusedCapture[] = "--job 11 --fail IBSU_BeginCaptureImage -12";

}  // namespace

TEST(RecordingTest, NothingIsRecordedWithoutTheSetting) {
    ScenarioDir dir(FolderSetup("[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGPATH=log\r\n", ""));
    const RunResult run = dir.Run("replay_client.exe", kRefusedCapture, kChildMs);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(dir.ReadLog(), "NTGTEN_GRABBER_live")) << "the log is written";
    EXPECT_FALSE(HasAnyRecording(dir));
}

// One line per call of the library and of the client, each event with its
// arguments, the thread of each, in order; the statuses are what the client
// and the library saw.
TEST(RecordingTest, CallsEventsAndClientCallsAreRecordedWithTheirResults) {
    ScenarioDir dir(FolderSetup(kRecordingEnv, kAutomaticIni));
    const RunResult run = dir.Run("replay_client.exe", kRefusedCapture, kChildMs);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    std::string name;
    const std::string text = RecordingOf(dir, &name);
    ASSERT_FALSE(text.empty());
    rec::Recording recording;
    std::string error;
    ASSERT_TRUE(rec::ParseRecording(text, false, &recording, &error)) << error;
    // YYYYMMDD_KLIX_<pid>.rec, beside the log.
    EXPECT_EQ(name.substr(8), "_KLIX_" + std::to_string(recording.pid) + ".rec") << name;
    EXPECT_EQ(recording.endReason, "exit");
    EXPECT_EQ(recording.images, 0);
    EXPECT_TRUE(recording.kept.empty()) << "no rows without RECORDIMAGES";
    // The library's failure, as the library returned it and as the client got it.
    bool begin = false, klixBegin = false, count = false;
    for (const rec::CallLine& call : recording.calls) {
        begin = begin || (call.name == "IBSU_BeginCaptureImage" && call.status == "-12");
        if (call.name == "IBSU_GetDeviceCount") count = call.outs == std::vector<std::string>{"1"};
        EXPECT_NE(call.thread, 0u);
    }
    for (const rec::CallLine& call : recording.exports)
        klixBegin = klixBegin || (call.name == "KLIX_BeginCaptureImage" && call.status == "-12");
    EXPECT_TRUE(begin);
    EXPECT_TRUE(klixBegin);
    EXPECT_TRUE(count) << "the device count the library wrote";
    // The open's event 8 arrives on the library's thread, after the open began.
    bool progress = false;
    for (const rec::EventLine& event : recording.events)
        progress = progress || (event.event == 8 && event.args.size() == 3 && event.args[2] == "100" && event.after > 0);
    EXPECT_TRUE(progress);
}

// A KLIXu loaded again in the same process starts a recording of its own;
// each unload closes its file with the end line.
TEST(RecordingTest, EachLoadOfKlixuRecordsIntoAFileOfItsOwn) {
    klixtest::ScenarioSetup setup = FolderSetup(kRecordingEnv, "");
    setup.files.push_back("reload_client.exe");
    ScenarioDir dir(setup);
    const RunResult run = dir.Run("reload_client.exe", "", kChildMs);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "load 2: KLIX_GetDeviceCount -> 0, 1 scanner(s)")) << run.output;
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir.Path() + "log\\*.rec").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    ASSERT_EQ(names.size(), 2u);
    std::sort(names.begin(), names.end());
    // YYYYMMDD_KLIX_<pid>.rec, then YYYYMMDD_KLIX_<pid>_2.rec.
    EXPECT_EQ(names[1], names[0].substr(0, names[0].size() - 4) + "_2.rec") << names[0] << " " << names[1];
    for (const std::string& name : names) {
        const rec::Recording recording = Parsed(klixtest::ReadWholeFile(dir.Path() + "log\\" + name));
        EXPECT_TRUE(recording.complete) << name;
        EXPECT_EQ(recording.endReason, "unload") << name;
        bool counted = false;
        for (const rec::CallLine& call : recording.exports) counted = counted || call.name == "KLIX_GetDeviceCount";
        EXPECT_TRUE(counted) << name;
    }
}

// Rows of every image with RECORDIMAGES=2, but never more than RECORDMAXMB
// and never an access text.
TEST(RecordingTest, ImageRowsAccessTextsAndTheCap) {
    ScenarioDir dir(FolderSetup(std::string(kRecordingEnv) +
                              "RECORDIMAGES=2\r\nRECORDMAXMB=1\r\n[VENDOR]\r\nDEVICEINFOACCESS=Sesame-4711\r\n"
                              "PROPERTYACCESS=Open-0815\r\n",
                          std::string(kAutomaticIni) + "DeviceInfoAccessText=Sesame-4711\r\nPropertyAccessText=Open-0815\r\n"));
    const RunResult run = dir.Run("replay_client.exe", "--job 11 --settle-ms 1000 --result-size 160 150", kChildMs);
    // The client goes through to its end. (Whether the picture comes in time
    // is not asked: keeping every preview's rows writes 800 KB a frame on the
    // library's thread until the cap, which slows the preview where code
    // runs slowly.)
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_TRUE(Has(run.output, "NTGTEN_MAIN_Exit()                       -> 0")) << run.output;
    const std::string text = RecordingOf(dir);
    ASSERT_FALSE(text.empty());
    EXPECT_LE(text.size(), 1048576u);
    const rec::Recording recording = Parsed(text);
    ASSERT_TRUE(recording.complete);
    EXPECT_EQ(recording.endReason, "cap");
    bool previewRows = false;
    for (const rec::ImageLine& image : recording.kept)
        for (const rec::EventLine& event : recording.events)
            previewRows = previewRows || (event.line == image.of && event.event == 2);
    EXPECT_TRUE(previewRows) << "RECORDIMAGES=2 keeps the rows of preview images";
    EXPECT_FALSE(Has(text, "Sesame-4711"));
    EXPECT_FALSE(Has(text, "Open-0815"));
    EXPECT_TRUE(Has(text, "RESERVED_GetDeviceInfo(0, <secret>, out) = 0"));
    EXPECT_TRUE(Has(dir.ReadLog(), "reached RECORDMAXMB=1 -> its further lines dropped"));
}

struct GarbageCase {
    int mode;             // IBSIM_GARBAGE_ of events 2, 6 and 12
    const char* written;  // how the recording writes what it could not read
    const char* name;
};

void PrintTo(const GarbageCase& c, std::ostream* os) { *os << c.name; }

class GarbageRecording : public ::testing::TestWithParam<GarbageCase> {};

// The library hands over garbage (null arrays, huge counts and sizes, images
// larger than their buffers, which end where an inaccessible page begins):
// the recording reads nothing it cannot, writes what it could not read as
// such, changes nothing for the client, and the recording replays without a
// fault.
TEST_P(GarbageRecording, IsRecordedAndReplayedWithoutAFault) {
    ScenarioDir dir(FolderSetup(std::string(kRecordingEnv) + "RECORDIMAGES=2\r\nRECORDMAXMB=8\r\n", kAutomaticIni));
    const RunResult run = dir.Run("replay_client.exe",
                                  "--job 11 --settle-ms 700 --event-garbage " + std::to_string(GetParam().mode), kChildMs);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.output;
    EXPECT_TRUE(Has(run.output, "NTGTEN_MAIN_Exit()")) << run.output;
    const std::string text = RecordingOf(dir);
    const rec::Recording recording = Parsed(text);
    ASSERT_TRUE(recording.complete) << text.substr(0, 2000);
    EXPECT_TRUE(Has(text, GetParam().written)) << text.substr(0, 4000);
    dir.WriteFile("station.rec", text);
    const RunResult replay = dir.Run("klix_replay.exe", "station.rec --fast --work work", kChildMs);
    EXPECT_TRUE(replay.exitCode == 0 || replay.exitCode == 1) << replay.output;
    EXPECT_TRUE(Has(replay.output, "calls answered from the recording")) << replay.output;
}

INSTANTIATE_TEST_SUITE_P(Modes, GarbageRecording,
                         ::testing::Values(GarbageCase{IBSIM_GARBAGE_NULL, "event2(1, ptr, image(800x750,p800,b8,#null))",
                                                       "NullArrays"},
                                           GarbageCase{IBSIM_GARBAGE_HUGE, "event6(1, ptr, [?], 2147483647)", "HugeCounts"},
                                           GarbageCase{IBSIM_GARBAGE_OVERSIZE, "b8,#?))", "ImagesLargerThanTheirBuffers"}),
                         [](const ::testing::TestParamInfo<GarbageCase>& info) { return std::string(info.param.name); });
