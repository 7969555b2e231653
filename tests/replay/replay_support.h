// Shared by the recording and replay tests: scenario folders with the
// recording on, the recording of a folder, the client's result lines and the
// simulator's journal in a comparable form.
#pragma once
#include <string>
#include <vector>

#include "rec_file.h"
#include "scenario.h"

namespace replaytest {

// A picture in automatic mode, or its replay (the scenario runner scales it).
const int kChildMs = 120000;

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// KLIX.env with the log and the recording on (more keys may follow).
extern const char kRecordingEnv[];
// The simulator in automatic mode, the finger down soon after the start.
extern const char kAutomaticIni[];

// A folder with the DLLs, the test client, the replay command and the
// console client.
klixtest::ScenarioSetup FolderSetup(const std::string& env, const std::string& simIni);

// The one recording in the folder's log ("" when there is none, or more).
std::string RecordingOf(const klixtest::ScenarioDir& dir, std::string* name = nullptr);
rec::Recording Parsed(const std::string& text);

// The lines of a client's output that start with NTGTEN_ or KLIX_.
std::vector<std::string> ClientLines(const std::string& output);
// The journal's lines sorted, without the polls (IBSU_BGetRollingInfo,
// IBSU_IsCaptureActive): their number follows the client's own pace.
std::vector<std::string> CallsOf(const std::string& journal);
// The image tokens of the result events (event 12) of a recording.
std::vector<std::string> ResultImages(const rec::Recording& recording);

// A fixture of tests/replay/fixtures (copied beside the tests).
std::string Fixture(const std::string& name);

}  // namespace replaytest
