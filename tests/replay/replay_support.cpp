/*
 * Sets up scenario folders for the recording and replay tests and turns what a run leaves behind
 * into values that two runs can be compared by. The settings send recordings to the folder's log
 * directory, where RecordingOf looks; its text goes through Parsed to ResultImages. Nothing here
 * asserts, so callers must check for empty or incomplete results.
 */
#include "replay_support.h"

#include <windows.h>

#include <algorithm>


namespace replaytest {

// The text ends inside [DEBUG], so keys a test appends, such as RECORDIMAGES=2, fall in that
// section until another header.
const char kRecordingEnv[] =
    "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=999\r\nDEBUGPATH=log\r\nRECORD=1\r\n";
const char kAutomaticIni[] = "[Simulator]\r\nMode=automatic\r\nFingerArriveMs=100\r\nFrameIntervalMs=60\r\n";

klixtest::ScenarioSetup FolderSetup(const std::string& env, const std::string& simIni) {
    klixtest::ScenarioSetup setup;
    setup.files = {"KLIXu.dll", "KLIX_PD.dll", "replay_client.exe", "klix_replay.exe"};
    setup.env = env;
    setup.simIni = simIni;
    return setup;
}

std::string RecordingOf(const klixtest::ScenarioDir& dir, std::string* name) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir.Path() + "log\\*.rec").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::string();
    std::vector<std::string> names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    // Two recordings give the same empty text as none, and name stays untouched.
    if (names.size() != 1) return std::string();
    if (name) *name = names[0];
    return klixtest::ReadWholeFile(dir.Path() + "log\\" + names[0]);
}

rec::Recording Parsed(const std::string& text) {
    rec::Recording recording;
    std::string error;
    // The error text is dropped here; tests that need the reason call ParseRecording themselves.
    rec::ParseRecording(text, false, &recording, &error);
    return recording;
}

namespace {

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        // For "a\r\nb" the last end is 4, so pos becomes 5 and the loop stops.
        pos = end + 1;
    }
    return lines;
}

}  // namespace

std::vector<std::string> ClientLines(const std::string& output) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(output))
        if (line.compare(0, 7, "NTGTEN_") == 0 || line.compare(0, 5, "KLIX_") == 0) lines.push_back(line);
    return lines;
}

std::vector<std::string> CallsOf(const std::string& journal) {
    std::vector<std::string> calls;
    // Both poll names are exactly 20 characters, which makes these prefix tests.
    for (const std::string& line : Lines(journal))
        if (!line.empty() && line.compare(0, 20, "IBSU_BGetRollingInfo") != 0 &&
            line.compare(0, 20, "IBSU_IsCaptureActive") != 0)
            calls.push_back(line);
    // Sorting gives up the order but keeps duplicates, so a call made twice still differs from one
    // made once.
    std::sort(calls.begin(), calls.end());
    return calls;
}

std::vector<std::string> ResultImages(const rec::Recording& recording) {
    std::vector<std::string> images;
    for (const rec::EventLine& event : recording.events) {
        if (event.event != 12) continue;
        if (event.args.size() > 3) images.push_back(event.args[3]);
        // A segment list keeps its brackets, which must come off before ParseImageToken.
        if (event.args.size() > 7) images.push_back(event.args[7]);
    }
    return images;
}

std::string Fixture(const std::string& name) {
    return klixtest::ReadWholeFile(klixtest::BinDir() + "replay-fixtures\\" + name);
}

}  // namespace replaytest
