// Records the events the library delivers, one callback per argument shape,
// copying images while they are valid (until the callback returns).
#pragma once
#include <windows.h>

#include <functional>
#include <mutex>
#include <condition_variable>
#include <vector>

#include "sim_lib.h"

struct CopiedImage {
    IBSU_ScanImage record = {};
    std::vector<uint8_t> pixels;  // width * height bytes as stored
    // Pixel counted from the top row, whatever the storage order.
    uint8_t At(int x, int y) const {
        const int row = record.pitch < 0 ? int(record.height) - 1 - y : y;
        return pixels[size_t(row) * record.width + x];
    }
};

struct EventRecord {
    int event = -1;
    int handle = 0;    // device count (event 0) or index (event 8) for library-wide events
    void* context = nullptr;
    std::vector<int> words;  // the values after (handle, context), images left out
    CopiedImage image;
    std::vector<CopiedImage> segments;
    const void* segmentsPointer = nullptr;
    void* extra = nullptr;
    DWORD thread = 0;
};

class Recorder {
public:
    // Registers the recorder for `events` of `handle` (0 and 8 with handle 0).
    void Register(SimLib& lib, int handle, std::initializer_list<int> events);
    std::vector<EventRecord> Of(int event) const;
    int Count(int event) const;
    bool WaitFor(int event, int count, DWORD ms) const;
    // Runs inside every callback after recording (on the library's thread).
    std::function<void(const EventRecord&)> hook;

    void Add(EventRecord r);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<EventRecord> records_;
};

// The callback function of an event number (its argument shape).
void* RecorderCallback(int event);
CopiedImage CopyImage(const IBSU_ScanImage& image);
