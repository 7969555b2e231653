// klix_replay: replays a station's recording against the DLLs beside it and
// prints where the replay diverges from what the recording says.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "client_run.h"
#include "divergence.h"
#include "klix_rerun.h"
#include "rec_file.h"
#include "replay_options.h"
#include "work_folder.h"

namespace {

// Values other than 1 and 2 share the last text.
const char* ImagesText(int images) {
    switch (images) {
    case 1: return "the rows of its result images kept";
    case 2: return "the rows of every image kept";
    default: return "image shapes and hashes only (synthetic prints replace the images)";
    }
}

// A path without a separator comes back whole, and one that ends in a separator gives an empty
// name.
std::wstring FileName(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The client's program (its first word, quoted or not) and the rest.
void SplitCommand(const std::wstring& command, std::wstring* program, std::wstring* arguments) {
    // For "C:\my app\a.exe" -x 1 with its quotes, the program is C:\my app\a.exe and the arguments
    // are -x 1. An empty or all-blank command moves start to the end, and both results come out
    // empty.
    std::size_t start = command.find_first_not_of(L' ');
    if (start == std::wstring::npos) start = command.size();
    std::size_t end;
    if (start < command.size() && command[start] == L'"') {
        // Without a closing quote the program takes everything that is left.
        end = command.find(L'"', start + 1);
        *program = command.substr(start + 1, end == std::wstring::npos ? std::wstring::npos : end - start - 1);
        // Steps past the closing quote, so the quote does not become part of the arguments.
        end = end == std::wstring::npos ? command.size() : end + 1;
    } else {
        end = command.find(L' ', start);
        if (end == std::wstring::npos) end = command.size();
        *program = command.substr(start, end - start);
    }
    // Drops the blanks between program and arguments; quotes inside the arguments are left for the
    // client to interpret.
    const std::size_t rest = command.find_first_not_of(L' ', end);
    *arguments = rest == std::wstring::npos ? std::wstring() : command.substr(rest);
}

// The recording's length in seconds. The largest end time is taken because a long call can end
// after one that began later: a call at 2 s lasting 5 s ends at 7, beyond an event at 6.
double Length(const rec::Recording& r) {
    double last = 0;
    for (const rec::CallLine& c : r.calls) last = std::max(last, c.t + c.d);
    for (const rec::EventLine& e : r.events) last = std::max(last, e.t);
    return last;
}

}  // namespace

// The exit status is 0 for no divergence, 1 for divergences, 2 for a bad command line or
// recording, and 3 when the replay could not be set up, run or read back.
int main() {
    int argc = 0;
    // Takes the arguments as wide text, so paths with characters outside the ANSI code page arrive
    // whole. The result is null on failure, which is tested below.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    ReplayOptions options;
    bool help = false;
    std::string error;
    if (!argv || !ParseReplayOptions(argc, argv, &options, &help, &error)) {
        std::fprintf(stderr, "klix_replay: %s\n%s", error.c_str(), ReplayUsage());
        return 2;
    }
    if (help) {
        std::printf("%s", ReplayUsage());
        return 0;
    }
    const std::string name = Utf8(FileName(options.recording));
    rec::Recording recording;
    if (!rec::LoadRecording(options.recording, options.acceptCut, &recording, &error)) {
        std::fprintf(stderr, "klix_replay: %s %s\n", name.c_str(), error.c_str());
        // The hint depends on the wording of LoadRecording's message, whose first 12 characters
        // are compared; change both together.
        if (error.compare(0, 12, "is cut short") == 0)
            std::fprintf(stderr, "klix_replay: (--accept-cut replays it as far as it goes)\n");
        return 2;
    }
    std::printf("klix_replay: %s: %d-bit recording of %d lines (process %u, started %s): %zu library calls, "
                "%zu events, %zu KLIX_ calls; %s\n",
                name.c_str(), recording.bits, recording.lines, recording.pid, recording.start.c_str(),
                recording.calls.size(), recording.events.size(), recording.exports.size(), ImagesText(recording.images));
    if (!recording.complete) std::printf("klix_replay: the recording has no end line: replayed as far as it goes\n");

    std::wstring program, arguments;
    std::vector<std::wstring> extra;
    if (!options.client.empty()) {
        SplitCommand(options.client, &program, &arguments);
        // The program is needed before the folder is prepared, because PrepareWorkFolder is told
        // about it.
        extra.push_back(program);
    }
    WorkFolder work;
    if (!PrepareWorkFolder(options, extra, &work, &error)) {
        std::fprintf(stderr, "klix_replay: %s\n", error.c_str());
        return 3;
    }
    std::fflush(stdout);
    Divergence divergence;
    // Without a client the recorded calls are made in this process; with one, the client runs as a
    // program of its own and its fresh recording is compared with the old one.
    if (options.client.empty()) {
        std::printf("klix_replay: the recorded KLIX_ calls made again (timing %s) in %s\n",
                    options.fast ? "fast" : "as recorded", Utf8(work.dir).c_str());
        // The DLLs run in this process next, and text still buffered would be lost if they brought
        // it down.
        std::fflush(stdout);
        const RerunResult rerun = RerunExports(work, recording, options.fast);
        if (!rerun.loaded) {
            std::fprintf(stderr, "klix_replay: %s\n", rerun.error.c_str());
            return 3;
        }
        TakeLibraryReport(rerun.simulatorReport, &divergence);
        CompareRerun(rerun, &divergence);
    } else {
        // Without a given timeout the client gets twice the recording's length plus a minute: 30 s
        // of recording allow 120000 ms.
        const int timeout = options.timeoutMs ? options.timeoutMs : static_cast<int>(Length(recording) * 2000) + 60000;
        std::printf("klix_replay: client %s (timing %s) in %s\n", Utf8(options.client).c_str(),
                    options.fast ? "fast" : "as recorded", Utf8(work.dir).c_str());
        std::fflush(stdout);
        const ClientRun run = RunClient(work.dir, program, arguments, timeout);
        if (!run.started) {
            std::fprintf(stderr, "klix_replay: %s could not be started\n", Utf8(program).c_str());
            return 3;
        }
        // A stopped client does not end the comparison: what it did until then is still compared
        // below.
        if (run.timedOut) std::printf("klix_replay: the client did not end within %d ms and was stopped\n", timeout);
        else std::printf("klix_replay: the client ended with status %lu\n", run.exitCode);
        std::string report;
        // The scanner library ran in the client's process, so its report comes from a file here
        // instead of from the library directly.
        ReadBytes(work.dir + L"replay-report.txt", &report);
        TakeLibraryReport(report, &divergence);
        rec::Recording now;
        const std::wstring newest = NewestRecording(work);
        // A cut recording is accepted here whatever the options say, since a client stopped at the
        // timeout may leave one without its end.
        if (newest.empty() || !rec::LoadRecording(newest, true, &now, &error)) {
            std::fprintf(stderr, "klix_replay: the replay's own recording cannot be read%s%s\n",
                         newest.empty() ? "" : ": ", error.c_str());
            return 3;
        }
        CompareRecordings(recording, now, &divergence);
        // The client's output is compared only when an expected output was named; otherwise it
        // adds nothing to the count.
        if (!options.expect.empty()) {
            std::string then;
            if (!ReadBytes(options.expect, &then)) {
                std::fprintf(stderr, "klix_replay: %s cannot be read\n", Utf8(options.expect).c_str());
                return 3;
            }
            CompareClientOutput(then, run.output, &divergence);
        }
    }
    PrintDivergence(divergence, options.show);
    // Polls are not in the count, so some may have been printed above although the status is 0.
    if (divergence.Count() == 0) {
        std::printf("klix_replay: no divergence: the replay gave what the recording says\n");
        return 0;
    }
    std::printf("klix_replay: %d divergence(s); the replay's log, journal and recording are in %s\n",
                divergence.Count(), Utf8(work.dir).c_str());
    return 1;
}
