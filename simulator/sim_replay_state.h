// The replay's state, shared by its matching of calls (sim_replay.cpp) and
// its event thread (sim_replay_events.cpp). One lock guards it; it is never
// held while a client callback runs, and never taken with the library's
// lock held.
#pragma once
#include <windows.h>

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "rec_file.h"
#include "rec_follow.h"
#include "sim_frame.h"
#include "sim_library.h"
#include "sim_sync.h"

namespace sim {
namespace replay {

struct Scheduled {
    std::size_t index;  // into recording.events
    double due;         // replay clock
    double earliest;    // its recorded moment; `due` may be later (below)
};

struct State {
    Lock lock;
    CondVar changed;
    std::atomic<bool> active{false};
    bool fast = false;
    rec::Recording recording;
    std::wstring path;
    std::vector<const rec::CallLine*> mainCalls;  // outside callbacks, in the order they started
    rec::Follower main;
    std::map<int, std::vector<const rec::CallLine*>> nestedCalls;  // by the line of their event
    std::map<int, rec::Follower> nested;                            // of the events delivered
    std::map<int, std::map<int, const rec::ImageLine*>> kept;        // event line -> part -> rows
    std::size_t nextEvent = 0;                                       // first event not scheduled yet
    std::size_t finished = 0;                                        // events delivered or dropped, in order
    std::deque<Scheduled> queue;
    double lastDue = 0;
    std::map<std::pair<int, int>, Callback> callbacks;  // (handle, event) registered through the replay
    bool delivering = false;
    int deliveringHandle = 0, deliveringEvent = -1, deliveringLine = 0;
    HANDLE thread = nullptr;
    HANDLE done = nullptr;
    DWORD threadId = 0;
    bool stop = false;
    LARGE_INTEGER frequency{}, start{};
    int captureType = 1;  // image type of the last capture started (previews drawn for it)
    std::map<std::tuple<int, int, int, bool>, FrameRef> synthetic;
    std::string report;
    HANDLE reportFile = INVALID_HANDLE_VALUE;
    // Counts for the summary.
    int answered = 0, repeated = 0, differed = 0, passed = 0, pastEnd = 0, simulated = 0;
    int unrecordedPolls = 0;  // polls the recording has nowhere near, answered by the simulator
    int delivered = 0, withoutCallback = 0;
};

State& S();
// Seconds since the replay started.
double Clock(const State& st);
// Appends a line to the report (and its file); the caller holds the lock.
void NoteLocked(State& st, const std::string& line);
bool OnReplayThread(const State& st);
// Schedules the recorded events that came after `call` (and after the
// recorded repeats that follow it); the caller holds the lock.
void ScheduleAfterLocked(State& st, const rec::CallLine* call);
// Waits until the recorded events that came before call `number` started
// have been delivered (their callbacks returned): a call is answered in the
// state those events left. Bounded: a callback that waits for the caller's
// thread would otherwise wait for ever. The caller holds the lock.
void WaitEventsBeforeLocked(State& st, Guard& guard, const rec::CallLine* call);
// Starts and stops the event thread; the caller holds the lock (released
// while it waits for the thread to leave).
bool StartThreadLocked(State& st);
void StopThreadLocked(State& st, Guard& guard);
// Waits until no callback of `handle` (any handle: -1) and `event` (any: -1)
// runs on the event thread, unless called on it; the caller holds the lock.
void WaitNotDeliveringLocked(State& st, Guard& guard, int handle, int event);

}  // namespace replay
}  // namespace sim
