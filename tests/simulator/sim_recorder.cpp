/*
 * Turns each callback of the library into an EventRecord and appends it to the Recorder that comes
 * back through the context pointer. Register picks a function by event number and passes the
 * recorder itself as context, so the recorder must outlive the registration. The callback copies
 * its arguments and calls Add, which stores the record, wakes waiting threads and then runs the
 * hook. Add and the readers share one mutex, so a test can query or wait while another thread
 * delivers events.
 */
#include "sim_recorder.h"

#include <gtest/gtest.h>

#include "scale.h"

namespace {

Recorder* Rec(void* ctx) { return static_cast<Recorder*>(ctx); }

EventRecord Base(int event, int handle, void* ctx) {
    EventRecord r;
    r.event = event;
    r.handle = handle;
    r.context = ctx;
    r.thread = GetCurrentThreadId();
    return r;
}

// A library-wide event has no device handle, so the device count goes into the handle field.
void WINAPI OnCount(int count, void* ctx) { Rec(ctx)->Add(Base(0, count, ctx)); }
void WINAPI OnProgress(int index, void* ctx, int progress) {
    EventRecord r = Base(8, index, ctx);
    r.words = {progress};
    Rec(ctx)->Add(r);
}
void WINAPI OnBare(int handle, void* ctx) { Rec(ctx)->Add(Base(1, handle, ctx)); }

// The library doesn't pass the event number to the callback. Making it a template parameter gives
// each event of this shape its own function that knows its number.
template <int E>
void WINAPI OnValue(int handle, void* ctx, int value) {
    EventRecord r = Base(E, handle, ctx);
    r.words = {value};
    Rec(ctx)->Add(r);
}

void WINAPI OnPreview(int handle, void* ctx, IBSU_ScanImage image) {
    EventRecord r = Base(2, handle, ctx);
    r.image = CopyImage(image);
    Rec(ctx)->Add(r);
}

void WINAPI OnResult(int handle, void* ctx, IBSU_ScanImage image, int v1, int v2, int v3) {
    EventRecord r = Base(5, handle, ctx);
    r.image = CopyImage(image);
    r.words = {v1, v2, v3};
    Rec(ctx)->Add(r);
}

void WINAPI OnQuality(int handle, void* ctx, const int* qualities, int count) {
    EventRecord r = Base(6, handle, ctx);
    r.words.assign(qualities, qualities + count);
    Rec(ctx)->Add(r);
}

void WINAPI OnResultEx(int handle, void* ctx, int status, IBSU_ScanImage image, int type, int fingers, int count,
                       const IBSU_ScanImage* segments, void* extra) {
    EventRecord r = Base(12, handle, ctx);
    r.words = {status, type, fingers, count};
    r.image = CopyImage(image);
    // Kept as an address only. The contents are copied into segments below, and a null pointer
    // leaves that list empty whatever the count says.
    r.segmentsPointer = segments;
    for (int i = 0; i < count && segments; ++i) r.segments.push_back(CopyImage(segments[i]));
    r.extra = extra;
    Rec(ctx)->Add(r);
}

}  // namespace

CopiedImage CopyImage(const IBSU_ScanImage& image) {
    CopiedImage c;
    c.record = image;
    // A record without a buffer or with a zero size keeps its fields but gets no pixels, which is
    // how tests recognise a missing image.
    if (image.buffer && image.width && image.height) {
        const uint8_t* p = static_cast<const uint8_t*>(image.buffer);
        // Rows are taken as packed without padding and stay in the library's order; At uses the
        // sign of the pitch to find the top row.
        c.pixels.assign(p, p + size_t(image.width) * image.height);
    }
    return c;
}

// The cast to void* drops type checking, so each function's signature has to match what the
// library calls for that event. A number not listed, such as 10, gives null.
void* RecorderCallback(int event) {
    switch (event) {
    case 0: return reinterpret_cast<void*>(&OnCount);
    case 1: return reinterpret_cast<void*>(&OnBare);
    case 2: return reinterpret_cast<void*>(&OnPreview);
    case 3: return reinterpret_cast<void*>(&OnValue<3>);
    case 4: return reinterpret_cast<void*>(&OnValue<4>);
    case 5: return reinterpret_cast<void*>(&OnResult);
    case 6: return reinterpret_cast<void*>(&OnQuality);
    case 7: return reinterpret_cast<void*>(&OnValue<7>);
    case 8: return reinterpret_cast<void*>(&OnProgress);
    case 9: return reinterpret_cast<void*>(&OnValue<9>);
    case 11: return reinterpret_cast<void*>(&OnValue<11>);
    case 12: return reinterpret_cast<void*>(&OnResultEx);
    case 13: return reinterpret_cast<void*>(&OnValue<13>);
    }
    return nullptr;
}

void Recorder::Register(SimLib& lib, int handle, std::initializer_list<int> events) {
    for (int e : events) {
        const int h = (e == 0 || e == 8) ? 0 : handle;
        EXPECT_EQ(lib.IBSU_RegisterCallbacks(h, e, RecorderCallback(e), this), 0) << "event " << e;
    }
}

// The lock is released before the hook runs, because the mutex is not recursive: a hook that calls
// Of or Count would otherwise deadlock.
void Recorder::Add(EventRecord r) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        records_.push_back(r);
    }
    cv_.notify_all();
    if (hook) hook(r);
}

std::vector<EventRecord> Recorder::Of(int event) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<EventRecord> out;
    for (const EventRecord& r : records_)
        if (r.event == event) out.push_back(r);
    return out;
}

// Goes through Of, so it copies the matching records with their images just to count them.
int Recorder::Count(int event) const { return static_cast<int>(Of(event).size()); }

// Counts the records since the recorder was made, not since this call. It returns at once if
// enough are already there, and waiting for a second event of a kind needs a count of 2.
bool Recorder::WaitFor(int event, int count, DWORD ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // A limit on the simulator thread's work: it grows with the machine's time scale.
    const auto limit = std::chrono::milliseconds(ms) * klixtest::TimeScale();
    return cv_.wait_for(lock, limit, [&] {
        int n = 0;
        for (const EventRecord& r : records_) n += r.event == event;
        return n >= count;
    });
}
