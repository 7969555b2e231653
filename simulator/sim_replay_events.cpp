// The replay's event thread: delivers the scheduled recorded events in their
// order, each when it is due, to the callback the client registered for it
// now. Images are the rows kept in the recording or synthetic prints of the
// recorded sizes; pointers and arrays live until the callback returns. It
// holds a reference to the module, as the library's own thread does.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rec_kinds.h"
#include "rec_text.h"
#include "sim_render.h"
#include "sim_replay_state.h"

namespace sim {
namespace replay {
namespace {

// Larger images than this are not drawn: their record goes out without pixels.
const long long kMaxPixels = 16ll << 20;
const int kMaxSide = 16384;
const std::size_t kMaxArray = 64;
// How long a call waits, past the recorded moment of the events before it,
// for their callbacks to return.
const double kEventWaitSeconds = 2.0;

struct Prepared {
    std::vector<long long> numbers;  // each word as a number (0 when it is none)
    std::vector<FrameRef> frames;    // kept alive until the callback returned
    IBSU_ScanImage image{};
    std::vector<int> qualities;
    bool qualitiesNull = false;
    std::vector<IBSU_ScanImage> segments;
    bool segmentsNull = false;
    unsigned char extra[256] = {};
    bool extraNull = true;
};

Content ContentFor(int imageType, bool palm) {
    if (imageType == IBSU_IMAGE_ROLL_SINGLE_FINGER) return Content::RolledFinger;
    if (imageType == IBSU_IMAGE_FLAT_FOUR_FINGERS) return palm ? Content::Palm : Content::FourFingers;
    return Content::FlatFinger;
}

// A synthetic print of the size, drawn once per content and size; the lock
// is released while it is drawn.
FrameRef SyntheticLocked(State& st, Guard& guard, Content c, int width, int height, bool bottomUp) {
    const auto key = std::make_tuple(static_cast<int>(c), width, height, bottomUp);
    auto it = st.synthetic.find(key);
    if (it != st.synthetic.end()) return it->second;
    guard.Unlock();
    FrameRef frame = RenderFrame(c, 1, width, height, Pose{true, 1.0, 1.0});
    if (frame && bottomUp) frame = Flipped(*frame);
    guard.Relock();
    st.synthetic[key] = frame;
    return frame;
}

IBSU_ScanImage ImageFor(State& st, Guard& guard, const std::string& token, int line, int part, Content c,
                        Prepared* prepared) {
    IBSU_ScanImage record{};
    rec::ImageShape shape;
    if (!rec::ParseImageToken(token, &shape)) return record;
    record.width = shape.width;
    record.height = shape.height;
    record.pitch = shape.pitch;
    record.bits_per_pixel = static_cast<uint8_t>(shape.bits);
    if (shape.hash == "null") return record;
    FrameRef frame;
    auto kept = st.kept.find(line);
    if (kept != st.kept.end()) {
        auto rows = kept->second.find(part);
        if (rows != kept->second.end() && rows->second->width == shape.width && rows->second->height == shape.height) {
            auto copy = std::make_shared<Frame>();
            copy->width = static_cast<int>(shape.width);
            copy->height = static_cast<int>(shape.height);
            copy->bottomUp = shape.pitch < 0;
            copy->pixels = rows->second->rows;
            frame = copy;
        }
    }
    const bool drawable = shape.width > 0 && shape.height > 0 && shape.width <= kMaxSide && shape.height <= kMaxSide &&
                          static_cast<long long>(shape.width) * shape.height <= kMaxPixels;
    if (!frame && drawable)
        frame = SyntheticLocked(st, guard, c, static_cast<int>(shape.width), static_cast<int>(shape.height), shape.pitch < 0);
    if (!frame) return record;
    prepared->frames.push_back(frame);
    record = frame->Record();
    record.bits_per_pixel = static_cast<uint8_t>(shape.bits);
    return record;
}

// The words of a recorded event made ready for its callback.
void PrepareLocked(State& st, Guard& guard, const rec::EventLine& event, Prepared* prepared) {
    const char* kinds = rec::EventKindsOf(event.event);
    prepared->numbers.assign(event.args.size(), 0);
    for (std::size_t i = 0; i < event.args.size(); ++i) rec::ParseInteger(event.args[i], &prepared->numbers[i]);
    if (!kinds) return;
    const int type = event.event == IBSU_EVENT_RESULT_IMAGE_EX && event.args.size() > 4
                         ? static_cast<int>(prepared->numbers[4])
                         : st.captureType;
    const bool palm = event.event == IBSU_EVENT_RESULT_IMAGE_EX && event.args.size() > 6 && prepared->numbers[6] == 0;
    for (std::size_t i = 0; i < event.args.size(); ++i) {
        const rec::Kind kind = rec::KindAt(kinds, static_cast<int>(i));
        const std::string& token = event.args[i];
        if (kind.letter == 'm') {
            prepared->image = ImageFor(st, guard, token, event.line, 0, ContentFor(type, palm), prepared);
        } else if (kind.letter == 'Q') {
            prepared->qualitiesNull = token == "NULL" || token == "[?]";
            if (!prepared->qualitiesNull && token.size() >= 2) {
                for (const std::string& q : rec::SplitTokens(token.substr(1, token.size() - 2))) {
                    long long v = 0;
                    if (rec::ParseInteger(q, &v) && prepared->qualities.size() < kMaxArray)
                        prepared->qualities.push_back(static_cast<int>(v));
                }
            }
        } else if (kind.letter == 'S') {
            prepared->segmentsNull = token == "NULL" || token == "[?]";
            if (!prepared->segmentsNull && token.size() >= 2) {
                int part = 1;
                const Content c = type == IBSU_IMAGE_ROLL_SINGLE_FINGER ? Content::RolledFinger : Content::FlatFinger;
                for (const std::string& s : rec::SplitTokens(token.substr(1, token.size() - 2))) {
                    if (prepared->segments.size() >= kMaxArray) break;
                    prepared->segments.push_back(ImageFor(st, guard, s, event.line, part++, c, prepared));
                }
            }
        } else if (kind.letter == 'x' && i >= 2) {
            prepared->extraNull = token == "NULL";
        }
    }
}

void Invoke(const Callback& cb, const rec::EventLine& event, Prepared& p) {
    auto word = [&](std::size_t i) { return i < p.numbers.size() ? p.numbers[i] : 0; };
    const int h = static_cast<int>(word(0));
    void* ctx = cb.context;
    switch (event.event) {
    case IBSU_EVENT_DEVICE_COUNT:
        reinterpret_cast<IBSU_CB_DeviceCount>(cb.fn)(static_cast<int>(word(0)), ctx);
        break;
    case IBSU_EVENT_INIT_PROGRESS:
        reinterpret_cast<IBSU_CB_InitProgress>(cb.fn)(static_cast<int>(word(0)), ctx, static_cast<int>(word(2)));
        break;
    case IBSU_EVENT_COMMUNICATION_BREAK:
        reinterpret_cast<IBSU_CB_Event0Words>(cb.fn)(h, ctx);
        break;
    case IBSU_EVENT_PREVIEW_IMAGE:
        reinterpret_cast<IBSU_CB_PreviewImage>(cb.fn)(h, ctx, p.image);
        break;
    case IBSU_EVENT_RESULT_IMAGE:
        reinterpret_cast<IBSU_CB_ResultImage>(cb.fn)(h, ctx, p.image, static_cast<intptr_t>(word(3)),
                                                     static_cast<intptr_t>(word(4)), static_cast<intptr_t>(word(5)));
        break;
    case IBSU_EVENT_FINGER_QUALITY:
        reinterpret_cast<IBSU_CB_FingerQuality>(cb.fn)(h, ctx, p.qualitiesNull ? nullptr : p.qualities.data(),
                                                       static_cast<int>(word(3)));
        break;
    case IBSU_EVENT_RESULT_IMAGE_EX:
        reinterpret_cast<IBSU_CB_ResultImageEx>(cb.fn)(
            h, ctx, static_cast<int>(word(2)), p.image, static_cast<int>(word(4)), static_cast<int>(word(5)),
            static_cast<int>(word(6)), p.segmentsNull ? nullptr : p.segments.data(), p.extraNull ? nullptr : p.extra);
        break;
    default:  // 3, 4, 7, 9, 11, 13: one value
        reinterpret_cast<IBSU_CB_Event1Word>(cb.fn)(h, ctx, static_cast<int>(word(2)));
        break;
    }
}

void DeliverLocked(State& st, Guard& guard, std::size_t index) {
    const rec::EventLine& event = st.recording.events[index];
    const bool libraryWide = event.event == IBSU_EVENT_DEVICE_COUNT || event.event == IBSU_EVENT_INIT_PROGRESS;
    long long handle = 0;
    if (!libraryWide && !event.args.empty()) rec::ParseInteger(event.args[0], &handle);
    const std::pair<int, int> key{libraryWide ? 0 : static_cast<int>(handle), event.event};
    if (st.callbacks.find(key) == st.callbacks.end()) {
        ++st.withoutCallback;
        return;
    }
    Prepared prepared;
    PrepareLocked(st, guard, event, &prepared);
    // The lock was free while images were drawn: the callback may be gone.
    auto it = st.callbacks.find(key);
    if (it == st.callbacks.end() || st.stop) {
        ++st.withoutCallback;
        return;
    }
    const Callback cb = it->second;
    if (st.nested.find(event.line) == st.nested.end())
        st.nested.emplace(event.line, rec::Follower(st.nestedCalls[event.line]));
    st.delivering = true;
    st.deliveringHandle = key.first;
    st.deliveringEvent = event.event;
    st.deliveringLine = event.line;
    guard.Unlock();
    Invoke(cb, event, prepared);
    guard.Relock();
    st.delivering = false;
    st.deliveringLine = 0;
    ++st.delivered;
    st.changed.NotifyAll();
    guard.Unlock();
    prepared = Prepared();  // images die after the callback returned, with the lock free
    guard.Relock();
}

DWORD WINAPI ReplayThread(LPVOID) {
    State& st = S();
    {
        Guard guard(st.lock);
        while (!st.stop) {
            if (st.queue.empty()) {
                st.changed.Wait(guard, INFINITE);
                continue;
            }
            const double wait = st.queue.front().due - Clock(st);
            if (wait > 0.0005) {
                st.changed.Wait(guard, static_cast<DWORD>(wait * 1000) + 1);
                continue;
            }
            const std::size_t index = st.queue.front().index;
            st.queue.pop_front();
            DeliverLocked(st, guard, index);
            ++st.finished;
            st.changed.NotifyAll();
        }
        st.changed.NotifyAll();
    }
    SetEvent(S().done);
    FreeLibraryAndExitThread(Module(), 0);
    return 0;
}

}  // namespace

bool OnReplayThread(const State& st) { return st.thread && GetCurrentThreadId() == st.threadId; }

bool StartThreadLocked(State& st) {
    if (st.thread) return true;
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&ReplayThread), &self);
    if (!st.done) st.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(st.done);
    st.stop = false;
    st.thread = CreateThread(nullptr, 0, ReplayThread, nullptr, 0, &st.threadId);
    if (!st.thread && self) FreeLibrary(self);
    return st.thread != nullptr;
}

void StopThreadLocked(State& st, Guard& guard) {
    if (!st.thread) return;
    st.stop = true;
    st.changed.NotifyAll();
    const HANDLE thread = st.thread;
    if (!OnReplayThread(st)) {
        guard.Unlock();
        // Its "done" signal, not the thread's end, which needs the loader lock.
        WaitForSingleObject(st.done, 10000);
        guard.Relock();
    }
    CloseHandle(thread);
    st.thread = nullptr;
    st.threadId = 0;
}

void WaitEventsBeforeLocked(State& st, Guard& guard, const rec::CallLine* call) {
    if (OnReplayThread(st)) return;
    const std::vector<rec::EventLine>& events = st.recording.events;
    const std::size_t needed = static_cast<std::size_t>(
        std::partition_point(events.begin(), events.end(),
                             [&](const rec::EventLine& e) { return e.after < call->number; }) -
        events.begin());
    if (st.nextEvent < needed) {
        // Their calls were not made now: they come at once, in order.
        const double now = Clock(st);
        while (st.nextEvent < needed) {
            st.lastDue = std::max(st.lastDue, now);
            st.queue.push_back(Scheduled{st.nextEvent++, st.lastDue, st.lastDue});
        }
    }
    // The client goes on: what waited for that comes now, or at its
    // recorded moment.
    const double now = Clock(st);
    for (Scheduled& item : st.queue)
        if (item.index < needed) item.due = std::min(item.due, std::max(item.earliest, now));
    st.changed.NotifyAll();
    // The tests' slow machines say how much slower they are.
    char scaleText[16] = {};
    const DWORD n = GetEnvironmentVariableA("KLIX_TIME_SCALE", scaleText, sizeof scaleText);
    const int scale = n > 0 && n < sizeof scaleText ? std::max(1, std::atoi(scaleText)) : 1;
    const double deadline = std::max(st.lastDue, Clock(st)) + kEventWaitSeconds * scale;
    while (st.active && !st.stop && st.finished < needed) {
        const double left = deadline - Clock(st);
        if (left <= 0) {
            NoteLocked(st, "replay: call " + std::to_string(call->number) + " (line " + std::to_string(call->line) +
                               ") " + call->name + " answered before the events recorded ahead of it were all "
                               "delivered (a callback did not return)");
            return;
        }
        st.changed.Wait(guard, static_cast<DWORD>(left * 1000) + 1);
    }
}

void WaitNotDeliveringLocked(State& st, Guard& guard, int handle, int event) {
    if (OnReplayThread(st)) return;  // the callback itself: it cannot wait for itself
    auto running = [&] {
        return st.delivering && (handle < 0 || st.deliveringHandle == handle) &&
               (event < 0 || st.deliveringEvent == event);
    };
    while (running()) st.changed.Wait(guard, INFINITE);
}

}  // namespace replay
}  // namespace sim
