#include "sim_replay.h"

#include <algorithm>
#include <cstring>

#include "ibsim_control.h"
#include "rec_kinds.h"
#include "rec_text.h"
#include "sim_call.h"
#include "sim_replay_state.h"

namespace sim {
namespace replay {
namespace {

// Entry points whose outputs are pixels, files or blocks of the library's
// own: the simulator does their work; the recording only says what they
// returned then.
bool IsImageWork(const std::string& name) {
    static const char* const kNames[] = {
        "IBSU_GenerateZoomOutImage", "IBSU_GenerateZoomOutImageEx", "IBSU_SaveBitmapImage", "IBSU_SaveBitmapMem",
        "IBSU_WSQEncodeMem",         "IBSU_WSQEncodeToFile",        "IBSU_WSQDecodeMem",    "IBSU_WSQDecodeFromFile",
        "IBSU_FreeMemory",           "IBSU_SavePngImage",           "IBSU_SaveJP2Image",    "IBSU_CombineImage",
    };
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

// What a call the replay leaves to the simulator was, for the report line
// written once its status is known (kept by the calling thread's id).
struct Pending {
    enum Why { None, Differs, PastEnd, ImageWork, Uncomparable } why = None;
    const rec::CallLine* recorded = nullptr;  // Differs: the recording's call at that place; ImageWork: the one matched
    std::string text;                          // the call as made now
};

// The pending calls by thread (under the replay's lock).
std::map<DWORD, Pending>& PendingCalls() {
    static auto* calls = new std::map<DWORD, Pending>;  // never destroyed, as the state
    return *calls;
}

std::string Narrow(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

// The arguments of a call now, as tokens the recording's can be compared with.
bool TokensOf(const char* kinds, const ArgPiece* pieces, std::size_t count, std::vector<std::string>* tokens) {
    if (count > Args::kMaxPieces || rec::KindCount(kinds) != static_cast<int>(count)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const ArgPiece& piece = pieces[i];
        const rec::Kind kind = rec::KindAt(kinds, static_cast<int>(i));
        std::string token;
        switch (piece.kind) {
        case ArgPiece::Int: token = std::to_string(piece.number); break;
        case ArgPiece::Uint: token = std::to_string(static_cast<unsigned long long>(piece.number)); break;
        case ArgPiece::Real: token = rec::RealText(piece.real); break;
        case ArgPiece::Text: {
            if (!piece.p) {
                token = "NULL";
            } else if (kind.letter == 'k') {
                token = "<secret>";
            } else {
                const char* text = static_cast<const char*>(piece.p);
                const int length = BoundedLength(text, piece.field);
                rec::AppendQuoted(token, text, length < 0 ? piece.field : static_cast<std::size_t>(length), length < 0);
            }
            break;
        }
        case ArgPiece::Ptr: token = !piece.p ? "NULL" : rec::IsOutput(kind) ? "out" : "ptr"; break;
        case ArgPiece::Image: {
            rec::ImageShape shape;
            shape.width = piece.image.width;
            shape.height = piece.image.height;
            shape.pitch = piece.image.pitch;
            shape.bits = piece.image.bits_per_pixel;
            shape.hash = piece.image.buffer ? "?" : "null";
            token = rec::ImageToken(shape);
            break;
        }
        }
        tokens->push_back(token);
    }
    return true;
}

std::string CallNow(const char* name, const std::vector<std::string>& tokens) {
    std::string text = std::string(name) + "(";
    for (std::size_t i = 0; i < tokens.size(); ++i) text += (i ? ", " : "") + tokens[i];
    return text + ")";
}

std::string Place(const rec::CallLine* call) {
    return "call " + std::to_string(call->number) + " (line " + std::to_string(call->line) + ")";
}

// Writes the recorded outputs through the output pointers of the call now.
void WriteOutputs(const char* kinds, const ArgPiece* pieces, std::size_t count, const std::vector<std::string>& outs) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < count && i < Args::kMaxPieces; ++i) {
        const rec::Kind kind = rec::KindAt(kinds, static_cast<int>(i));
        if (!rec::IsOutput(kind)) continue;
        if (next >= outs.size()) return;
        const std::string& token = outs[next++];
        void* p = const_cast<void*>(pieces[i].p);
        if (!p || pieces[i].kind != ArgPiece::Ptr) continue;
        if (kind.letter == 'o') {
            long long value = 0;
            if (rec::ParseInteger(token, &value)) {
                const int32_t v = static_cast<int32_t>(value);
                std::memcpy(p, &v, sizeof v);
            }
        } else if (kind.letter == 't' && kind.size > 0) {
            std::string text;
            bool cut = false;
            if (rec::ParseQuoted(token, &text, &cut)) {
                const std::size_t n = std::min(text.size(), static_cast<std::size_t>(kind.size - 1));
                std::memcpy(p, text.data(), n);
                static_cast<char*>(p)[n] = '\0';
            }
        } else if (kind.letter == 'R' && kind.size > 0) {
            std::vector<unsigned char> bytes;
            if (rec::ParseRecordToken(token, &bytes))
                std::memcpy(p, bytes.data(), std::min(bytes.size(), static_cast<std::size_t>(kind.size)));
        }
    }
}

int StatusOf(const rec::CallLine* call) {
    long long value = 0;
    return rec::ParseInteger(call->status, &value) ? static_cast<int>(value) : IBSIM_ERR_INVALID_PARAM;
}

// The client's callbacks as the calls now register and release them; a
// release or close waits for a callback of what it ends that runs now.
void KeepCallbacksLocked(State& st, Guard& guard, const std::string& name, const Args& args, int status) {
    const ArgPiece* pieces = args.Pieces();
    const std::size_t count = std::min<std::size_t>(args.PieceCount(), Args::kMaxPieces);
    auto number = [&](std::size_t i) { return i < count ? static_cast<int>(pieces[i].number) : 0; };
    if (name == "IBSU_RegisterCallbacks") {
        if (status == 0 && count == 4) st.callbacks[{number(0), number(1)}] = Callback{const_cast<void*>(pieces[2].p), const_cast<void*>(pieces[3].p)};
    } else if (name == "IBSU_ReleaseCallbacks") {
        st.callbacks.erase({number(0), number(1)});
        WaitNotDeliveringLocked(st, guard, number(0), number(1));
    } else if (name == "IBSU_CloseDevice" || name == "IBSU_CloseAllDevice" || name == "IBSU_UnloadLibrary") {
        const bool all = name != "IBSU_CloseDevice";
        const int handle = number(0);
        for (auto it = st.callbacks.begin(); it != st.callbacks.end();) {
            const bool ends = all ? (name == "IBSU_UnloadLibrary" || it->first.first != 0) : it->first.first == handle;
            it = ends ? st.callbacks.erase(it) : std::next(it);
        }
        WaitNotDeliveringLocked(st, guard, all ? -1 : handle, -1);
    } else if (name == "IBSU_BeginCaptureImage" && status == 0) {
        st.captureType = number(1);
    }
}

std::wstring FolderOfModule() {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD n = GetModuleFileNameW(Module(), path, sizeof path / sizeof path[0]);
    std::wstring folder(path, n);
    const std::size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

std::wstring IniText(const std::wstring& ini, const wchar_t* key) {
    wchar_t value[1024] = {};
    GetPrivateProfileStringW(L"Simulator", key, L"", value, sizeof value / sizeof value[0], ini.c_str());
    return value;
}

std::wstring InFolder(const std::wstring& folder, const std::wstring& path) {
    if (path.empty()) return path;
    const bool absolute = path.size() > 1 && (path[1] == L':' || (path[0] == L'\\' && path[1] == L'\\'));
    return absolute ? path : folder + path;
}

// The replay named in the settings file starts at the first call.
BOOL CALLBACK StartFromSettings(PINIT_ONCE, PVOID, PVOID*) {
    const std::wstring folder = FolderOfModule();
    const std::wstring ini = folder + L"IBScanUltimate.ini";
    const std::wstring file = IniText(ini, L"ReplayFile");
    if (file.empty()) return TRUE;
    std::wstring timing = IniText(ini, L"ReplayTiming");
    std::transform(timing.begin(), timing.end(), timing.begin(), ::towlower);
    const std::wstring cut = IniText(ini, L"ReplayAcceptCut");
    const int flags = (timing == L"fast" ? kFastTiming : 0) | (!cut.empty() && cut != L"0" ? kAcceptCut : 0);
    std::string error;
    Start(InFolder(folder, file), flags, InFolder(folder, IniText(ini, L"ReplayReport")), &error);
    return TRUE;
}

INIT_ONCE g_settingsOnce = INIT_ONCE_STATIC_INIT;

void WriteReportFile(State& st, const std::string& line) {
    if (st.reportFile == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(st.reportFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string SummaryLocked(const State& st) {
    std::vector<const rec::CallLine*> left = st.main.Remaining();
    for (const auto& entry : st.nested) {
        const std::vector<const rec::CallLine*> more = entry.second.Remaining();
        left.insert(left.end(), more.begin(), more.end());
    }
    std::string text = "replay: end: " + std::to_string(st.answered) + " calls answered from the recording (" +
                       std::to_string(st.repeated) + " of them asked again), " + std::to_string(st.differed) +
                       " differed, " + std::to_string(st.passed + static_cast<int>(left.size())) +
                       " recorded calls not made, " + std::to_string(st.pastEnd) + " after its end, " +
                       std::to_string(st.simulated) + " done by the simulator" +
                       (st.unrecordedPolls ? " (" + std::to_string(st.unrecordedPolls) + " of them polls the recording does not have)"
                                           : std::string()) +
                       "; " + std::to_string(st.delivered) +
                       " of " + std::to_string(st.recording.events.size()) + " events delivered, " +
                       std::to_string(st.withoutCallback) + " without a callback";
    const std::size_t shown = std::min<std::size_t>(left.size(), 5);
    for (std::size_t i = 0; i < shown; ++i)
        text += "\nreplay: not made: " + Place(left[i]) + " " + rec::CallText(*left[i]);
    if (left.size() > shown) text += "\nreplay: not made: and " + std::to_string(left.size() - shown) + " more";
    return text;
}

}  // namespace

// How long an event that came after its call returned waits for the
// client's next call at most.
const double kAfterReturnSeconds = 0.1;

State& S() {
    static State* state = new State;  // never destroyed: the event thread may outlive static destructors
    return *state;
}

double Clock(const State& st) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return st.frequency.QuadPart ? static_cast<double>(now.QuadPart - st.start.QuadPart) / st.frequency.QuadPart : 0;
}

void NoteLocked(State& st, const std::string& line) {
    st.report += line + "\n";
    WriteReportFile(st, line);
}

void ScheduleAfterLocked(State& st, const rec::CallLine* call) {
    long reach = call->number;
    for (std::size_t i = st.main.Position(); i < st.mainCalls.size(); ++i) {
        const rec::CallLine* next = st.mainCalls[i];
        if (next->name != call->name || !rec::SameArguments(rec::KindsOf(call->name.c_str()), call->args, next->args))
            break;
        reach = next->number;
    }
    const double now = Clock(st);
    const std::vector<rec::EventLine>& events = st.recording.events;
    bool any = false;
    while (st.nextEvent < events.size() && events[st.nextEvent].after <= reach) {
        const rec::EventLine& event = events[st.nextEvent];
        double earliest = st.fast ? now : now + std::max(0.0, event.t - call->t);
        earliest = std::max(earliest, st.lastDue);
        // An event that came after the call had returned reaches the client
        // after it has gone on: at its next call, or after a while when it
        // makes none (it may be setting the state the event finds).
        const bool afterReturn = call->number > 0 && event.done >= event.after;
        const double due = afterReturn ? std::max(earliest, now + kAfterReturnSeconds) : earliest;
        st.lastDue = std::max(st.lastDue, earliest);
        st.queue.push_back(Scheduled{st.nextEvent, due, earliest});
        ++st.nextEvent;
        any = true;
    }
    if (any) st.changed.NotifyAll();
}

Verdict Answer(const char* name, const Args& args, int* status) {
    InitOnceExecuteOnce(&g_settingsOnce, StartFromSettings, nullptr, nullptr);
    State& st = S();
    if (!st.active.load(std::memory_order_acquire)) return Verdict::Off;
    const char* kinds = rec::KindsOf(name);
    std::vector<std::string> tokens;
    if (!kinds || !TokensOf(kinds, args.Pieces(), args.PieceCount(), &tokens)) {
        Guard guard(st.lock);
        Pending& pending = PendingCalls()[GetCurrentThreadId()];
        pending = Pending();
        pending.why = Pending::Uncomparable;
        pending.text = name;
        return Verdict::Simulated;
    }
    Guard guard(st.lock);
    if (!st.active) return Verdict::Off;
    const bool inCallback = OnReplayThread(st) && st.delivering;
    rec::Follower* sequence = &st.main;
    if (inCallback) {
        auto it = st.nested.find(st.deliveringLine);
        if (it == st.nested.end())
            it = st.nested.emplace(st.deliveringLine, rec::Follower(st.nestedCalls[st.deliveringLine])).first;
        sequence = &it->second;
    }
    rec::Follower& follower = *sequence;
    const rec::FollowStep step = follower.Next(name, tokens);
    Pending& pending = PendingCalls()[GetCurrentThreadId()];
    pending = Pending();
    pending.text = CallNow(name, tokens);
    switch (step.kind) {
    case rec::FollowStep::Differs:
    case rec::FollowStep::PastEnd:
        pending.why = step.kind == rec::FollowStep::Differs ? Pending::Differs : Pending::PastEnd;
        if (step.kind == rec::FollowStep::Differs) {
            const std::vector<const rec::CallLine*> left = follower.Remaining();
            pending.recorded = left.empty() ? nullptr : left.front();
        }
        return Verdict::Simulated;
    default:
        break;
    }
    const rec::CallLine* recorded = step.recorded;
    if (step.kind == rec::FollowStep::Resumed && !step.passed.empty()) {
        st.passed += static_cast<int>(step.passed.size());
        std::string list;
        for (const rec::CallLine* call : step.passed) list += (list.empty() ? "" : "; ") + rec::CallText(*call);
        NoteLocked(st, "replay: " + Place(step.passed.front()) + (step.passed.size() > 1 ? " and on" : "") + ": " +
                           std::to_string(step.passed.size()) + " recorded call(s) not made before " +
                           pending.text + ": " + list);
    }
    if (!inCallback && step.kind != rec::FollowStep::Repeated) {
        WaitEventsBeforeLocked(st, guard, recorded);
        ScheduleAfterLocked(st, recorded);
    } else if (!inCallback) {
        // Asked again, most likely because an event has not come yet: the
        // events recorded before the next call come first.
        if (const rec::CallLine* next = follower.Upcoming()) WaitEventsBeforeLocked(st, guard, next);
    }
    if (IsImageWork(name)) {
        pending.why = Pending::ImageWork;
        pending.recorded = recorded;
        return Verdict::Simulated;
    }
    PendingCalls().erase(GetCurrentThreadId());
    if (step.kind == rec::FollowStep::Repeated) ++st.repeated;
    ++st.answered;
    WriteOutputs(kinds, args.Pieces(), args.PieceCount(), recorded->outs);
    *status = StatusOf(recorded);
    KeepCallbacksLocked(st, guard, name, args, *status);
    return Verdict::Answered;
}

void Simulated(const char* name, const Args& args, int status) {
    State& st = S();
    Guard guard(st.lock);
    Pending pending;
    auto it = PendingCalls().find(GetCurrentThreadId());
    if (it != PendingCalls().end()) {
        pending = it->second;
        PendingCalls().erase(it);
    }
    if (!st.active) return;
    ++st.simulated;
    const std::string answer = " -> the simulator answered " + std::to_string(status);
    switch (pending.why) {
    case Pending::Differs:
        if (rec::IsPoll(name)) {
            // Asked at the client's own pace: shown, not counted as a difference.
            ++st.unrecordedPolls;
            NoteLocked(st, "replay: poll: " + pending.text + " is not in the recording" + answer);
            break;
        }
        ++st.differed;
        NoteLocked(st, "replay: " + pending.text + " is not the recording's call" +
                           (pending.recorded ? " at " + Place(pending.recorded) + ", " + rec::CallText(*pending.recorded)
                                             : std::string()) +
                           answer);
        break;
    case Pending::PastEnd:
        ++st.pastEnd;
        NoteLocked(st, "replay: " + pending.text + " comes after the recording's last call" + answer);
        break;
    case Pending::ImageWork:
        if (pending.recorded && StatusOf(pending.recorded) != status)
            NoteLocked(st, "replay: " + Place(pending.recorded) + " " + pending.text + " returned " +
                               pending.recorded->status + " then" + answer);
        break;
    case Pending::Uncomparable:
        ++st.differed;
        NoteLocked(st, "replay: " + std::string(name) + ": its arguments cannot be compared with the recording" + answer);
        break;
    case Pending::None:
        break;
    }
    KeepCallbacksLocked(st, guard, name, args, status);
}

int Start(const std::wstring& path, int flags, const std::wstring& reportFile, std::string* error) {
    State& st = S();
    Stop();
    rec::Recording recording;
    if (!rec::LoadRecording(path, (flags & kAcceptCut) != 0, &recording, error)) {
        const std::string line = "replay: " + Narrow(path) + " " + *error + " -> not replayed";
        OutputDebugStringA((line + "\n").c_str());
        Guard guard(st.lock);
        st.report = line + "\n";
        if (!reportFile.empty()) {
            HANDLE file = CreateFileW(reportFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                const std::string text = line + "\r\n";
                DWORD written = 0;
                WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
                CloseHandle(file);
            }
        }
        return -1;
    }
    {
        // Nothing happens by itself while the recording speaks: a call left
        // to the simulator gets the scripted simulator's answer.
        Library& lib = Lib();
        Guard libGuard(lib.lock);
        lib.mode = IBSIM_MODE_SCRIPTED;
    }
    Guard guard(st.lock);
    st.recording = std::move(recording);
    st.path = path;
    st.fast = (flags & kFastTiming) != 0;
    st.mainCalls.clear();
    st.nestedCalls.clear();
    st.nested.clear();
    st.kept.clear();
    for (const rec::CallLine& call : st.recording.calls) {
        if (call.in) st.nestedCalls[call.in].push_back(&call);
        else st.mainCalls.push_back(&call);
    }
    auto byNumber = [](const rec::CallLine* a, const rec::CallLine* b) { return a->number < b->number; };
    std::stable_sort(st.mainCalls.begin(), st.mainCalls.end(), byNumber);
    for (auto& entry : st.nestedCalls) std::stable_sort(entry.second.begin(), entry.second.end(), byNumber);
    for (const rec::ImageLine& image : st.recording.kept) st.kept[image.of][image.part] = &image;
    st.main = rec::Follower(st.mainCalls);
    st.nextEvent = 0;
    st.finished = 0;
    st.queue.clear();
    st.lastDue = 0;
    st.callbacks.clear();
    st.synthetic.clear();
    st.answered = st.repeated = st.differed = st.passed = st.pastEnd = st.simulated = st.unrecordedPolls = 0;
    st.delivered = st.withoutCallback = 0;
    st.captureType = 1;
    st.report.clear();
    if (st.reportFile != INVALID_HANDLE_VALUE) CloseHandle(st.reportFile);
    st.reportFile = reportFile.empty() ? INVALID_HANDLE_VALUE
                                       : CreateFileW(reportFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    QueryPerformanceFrequency(&st.frequency);
    QueryPerformanceCounter(&st.start);
    NoteLocked(st, "replay: " + Narrow(path) + ": " + std::to_string(st.recording.bits) + "-bit recording of " +
                       std::to_string(st.recording.lines) + " lines, " + std::to_string(st.recording.calls.size()) +
                       " library calls, " + std::to_string(st.recording.events.size()) + " events" +
                       (st.recording.complete ? "" : " (cut short, accepted)") + "; timing " +
                       (st.fast ? "fast" : "as recorded"));
    if (!StartThreadLocked(st)) {
        *error = "the replay's thread could not be started";
        NoteLocked(st, "replay: " + *error);
        return -1;
    }
    // Events that came before any call of the library.
    rec::CallLine origin;
    origin.number = 0;
    st.active = true;
    ScheduleAfterLocked(st, &origin);
    return 0;
}

void Stop() {
    State& st = S();
    Guard guard(st.lock);
    if (!st.active) return;
    st.active = false;
    StopThreadLocked(st, guard);
    st.callbacks.clear();
    st.queue.clear();
    NoteLocked(st, SummaryLocked(st));
    if (st.reportFile != INVALID_HANDLE_VALUE) CloseHandle(st.reportFile);
    st.reportFile = INVALID_HANDLE_VALUE;
}

std::string Report() {
    State& st = S();
    Guard guard(st.lock);
    return st.active ? st.report + SummaryLocked(st) + "\n" : st.report;
}

void AtDetach() {
    // The replay's thread holds a reference to the library, so the detach of
    // a running replay comes only at the process's end, when every other
    // thread is gone (one may have been ended holding the lock): the state
    // is read without it.
    State& st = S();
    if (st.active) {
        WriteReportFile(st, SummaryLocked(st));
        if (st.reportFile != INVALID_HANDLE_VALUE) CloseHandle(st.reportFile);
        st.reportFile = INVALID_HANDLE_VALUE;
    }
}

}  // namespace replay
}  // namespace sim
