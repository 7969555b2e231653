// Process-level scenarios: run one program in a fresh process in a fresh
// folder holding chosen DLLs, a chosen KLIX.env and a chosen scanner library,
// then read back the day's log file and the simulator's call journal.
#pragma once
#include <string>
#include <vector>

namespace klixtest {

enum class Vendor {
    Simulator,  // the simulated scanner library as IBScanUltimate.dll
    None,       // no IBScanUltimate.dll in the folder
    Junk        // a file named IBScanUltimate.dll that is not a DLL
};

struct ScenarioSetup {
    // Files copied from the build's bin folder (DLLs and programs).
    std::vector<std::string> files = {"KLIXu.dll", "KLIX_PD.dll"};
    Vendor vendor = Vendor::Simulator;
    // Contents of KLIX.env. When empty and `log` is set, a KLIX.env switching
    // the log on (level 999) into the folder's "log" subfolder is written.
    std::string env;
    bool log = true;
    // Contents of IBScanUltimate.ini (the simulator's settings). The journal
    // file line "JournalFile=journal.txt" is added to section [Simulator] when
    // the text does not name one; "Mode=scripted" when it names no mode.
    std::string simIni;
};

struct RunResult {
    int exitCode = -1;
    bool timedOut = false;
    std::string output;  // standard output and error of the child
};

class ScenarioDir {
public:
    explicit ScenarioDir(const ScenarioSetup& setup = ScenarioSetup());
    ~ScenarioDir();  // removes the folder unless KLIX_KEEP_SCENARIOS is set
    ScenarioDir(const ScenarioDir&) = delete;
    ScenarioDir& operator=(const ScenarioDir&) = delete;

    const std::string& Path() const { return path_; }  // with trailing backslash

    // Runs `program` (a file of the folder) with `args`, current directory the
    // folder; kills it after timeoutMs.
    RunResult Run(const std::string& program, const std::string& args = "", int timeoutMs = 60000) const;

    // Every *_KLIX.log of the log folder, in name order, each line's marks
    // (" {date pid N tid N}" before its end) taken off, so that a test reads
    // the messages as they were written; ReadRawLog as stored.
    std::string ReadLog() const;
    std::string ReadRawLog() const;
    std::string ReadJournal() const;  // the simulator's journal file
    std::string ReadFile(const std::string& name) const;
    void WriteFile(const std::string& name, const std::string& contents) const;

private:
    std::string path_;
};

// Runs `commandLine` with `workDir` as current directory, its standard
// output and error into the file `outputFile` (read back into the result);
// kills it after timeoutMs (times the machine's time scale). Wide, for paths
// outside the code page (Hangul folders).
RunResult RunProcess(const std::wstring& commandLine, const std::wstring& workDir, const std::wstring& outputFile,
                     int timeoutMs);

// A text of the code page in wide characters; a whole file's bytes (empty
// when it cannot be read), by a wide path or one in the code page.
std::wstring Widen(const std::string& text);
std::string ReadWholeFile(const std::wstring& path);
std::string ReadWholeFile(const std::string& path);

// Every day file "*_KLIX.log" of `folder` (absolute, with its trailing
// backslash; it may be longer than MAX_PATH), in name order: without the
// lines' marks, and as stored.
std::string ReadDayFiles(const std::wstring& folder);
std::string ReadRawDayFiles(const std::wstring& folder);
// The log's text without the marks the log adds before each line end.
std::string WithoutLineMarks(const std::string& log);

// Folder of the running program (the build's bin folder), trailing backslash.
std::string BinDir();
// Number of non-overlapping occurrences of `needle` in `hay`.
int CountOf(const std::string& hay, const std::string& needle);

}  // namespace klixtest
