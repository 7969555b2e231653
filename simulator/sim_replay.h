// Replay of a recording made by KLIXu (RECORD=1): while it runs, the
// library answers each call with the recorded result and outputs, and fires
// the recorded events, each at its recorded moment after the call that came
// before it (or as soon as that call comes, in fast timing), with the kept
// image rows or synthetic prints of the recorded sizes. A call that is not
// the recording's (another entry point, other arguments, another order) is
// reported with its place in the recording and answered by the simulator
// as usual. Started from IBScanUltimate.ini (ReplayFile) or IBSIM_StartReplay.
#pragma once
#include <string>

namespace sim {

class Args;

namespace replay {

enum class Verdict {
    Off,        // no replay: the simulator answers
    Answered,   // `status` and the outputs are the recording's
    Simulated   // the simulator answers; Simulated() is told its status
};

// Called by every entry point before its work.
Verdict Answer(const char* name, const Args& args, int* status);
// The status the simulator gave a call the replay left to it.
void Simulated(const char* name, const Args& args, int status);

enum { kFastTiming = 1, kAcceptCut = 2 };

// Starts replaying `path` (a running replay ends first). The report of the
// replay goes to `reportFile` too when it is not empty. 0, or -1 with
// `error` saying why the recording is refused (nothing is replayed then).
int Start(const std::wstring& path, int flags, const std::wstring& reportFile, std::string* error);
void Stop();
// The report so far, with a summary of the counts.
std::string Report();
// The library is unloaded or the process ends: the summary into the
// report file, nothing waited for.
void AtDetach();

}  // namespace replay
}  // namespace sim
