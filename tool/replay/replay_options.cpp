#include "replay_options.h"

#include <cwchar>
#include <cwctype>

const char* ReplayUsage() {
    return "usage: klix_replay RECORDING [options]\n"
           "\n"
           "Replays a recording that KLIXu wrote with RECORD=1 (YYYYMMDD_KLIX_<pid>.rec)\n"
           "against the KLIXu.dll, KLIX_PD.dll and simulated IBScanUltimate.dll beside\n"
           "this program, and prints where the two diverge: the calls KLIXu makes of the\n"
           "scanner library now that it did not make then, and what the client gets from\n"
           "KLIXu now that it did not get then.\n"
           "\n"
           "options:\n"
           "  --client \"CMD\"  run CMD (a program beside klix_replay.exe, with its\n"
           "                  arguments) as the client, for example\n"
           "                  \"klix_capture.exe --job 1\"; without it the client's KLIX_\n"
           "                  calls of the recording are made again, in their order\n"
           "  --expect FILE   with --client: the client's output then; its lines that\n"
           "                  start with NTGTEN_ or KLIX_ are compared with its output now\n"
           "  --env FILE      the station's KLIX.env: its options apply to the replay too\n"
           "  --fast          events as soon as the call before them comes, not at their\n"
           "                  recorded moments\n"
           "  --accept-cut    replay a recording without its end line (the station's\n"
           "                  program did not end) as far as it goes\n"
           "  --work DIR      work folder (default: the recording's name + .replay);\n"
           "                  the replay's own log and recording are left there\n"
           "  --show N        show at most N differences of each kind (default 10)\n"
           "  --timeout-ms N  give the client at most N ms (default: twice the\n"
           "                  recording's length and a minute)\n"
           "  --help          this text\n"
           "\n"
           "exit status: 0 the replay gave what the recording says, 1 it diverged,\n"
           "2 bad command line or a recording refused (cut short, damaged), 3 the\n"
           "replay could not be set up or run.\n";
}

namespace {

bool ParseCount(const wchar_t* text, int low, int high, int* out) {
    if (!text || !*text) return false;
    wchar_t* end = nullptr;
    const long v = std::wcstol(text, &end, 10);
    if (*end || v < low || v > high) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

bool ParseReplayOptions(int argc, wchar_t** argv, ReplayOptions* out, bool* help, std::string* error) {
    *help = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        auto value = [&](std::wstring* target) {
            if (i + 1 >= argc) return false;
            *target = argv[++i];
            return !target->empty();
        };
        if (arg == L"--help" || arg == L"-h") {
            *help = true;
            return true;
        } else if (arg == L"--client") {
            if (!value(&out->client)) return *error = "--client needs a command", false;
        } else if (arg == L"--expect") {
            if (!value(&out->expect)) return *error = "--expect needs a file", false;
        } else if (arg == L"--env") {
            if (!value(&out->env)) return *error = "--env needs a file", false;
        } else if (arg == L"--work") {
            if (!value(&out->work)) return *error = "--work needs a folder", false;
        } else if (arg == L"--fast") {
            out->fast = true;
        } else if (arg == L"--accept-cut") {
            out->acceptCut = true;
        } else if (arg == L"--show") {
            if (i + 1 >= argc || !ParseCount(argv[++i], 1, 100000, &out->show))
                return *error = "--show needs a number from 1 to 100000", false;
        } else if (arg == L"--timeout-ms") {
            if (i + 1 >= argc || !ParseCount(argv[++i], 1000, 86400000, &out->timeoutMs))
                return *error = "--timeout-ms needs a number from 1000 to 86400000", false;
        } else if (!arg.empty() && arg[0] == L'-') {
            std::string narrow(arg.begin(), arg.end());
            return *error = "unknown option " + narrow, false;
        } else if (out->recording.empty()) {
            out->recording = arg;
        } else {
            return *error = "one recording only", false;
        }
    }
    if (out->recording.empty()) return *error = "no recording named", false;
    if (!out->expect.empty() && out->client.empty()) return *error = "--expect goes with --client", false;
    return true;
}
