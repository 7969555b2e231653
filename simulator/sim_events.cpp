/*
 * Delivers a queued event to its callback. Invoke looks the event number up in a fixed table, and
 * the row's shape decides which function type the stored pointer is cast to and which fields of
 * the item become arguments. An event with a garbage mode goes to InvokeGarbled instead.
 */
#include "sim_events.h"

#include "sim_malformed.h"
#include "sim_garbage.h"

namespace sim {
namespace {

// The last column follows from the argument list: event 5 has 16 words of image and 3 values, 19
// in all; event 12 has status, 16 words of image, type, fingers, segment count and two pointers,
// 22 in all.
const EventRow kEvents[] = {
    {0, EventShape::DeviceCount, -1},
    {1, EventShape::Bare, 0},
    {2, EventShape::Image, 16},
    {3, EventShape::Value, 1},
    {4, EventShape::Value, 1},
    {5, EventShape::ImageValues, 19},
    {6, EventShape::Qualities, 2},
    {7, EventShape::Value, 1},
    {8, EventShape::InitProgress, -1},
    {9, EventShape::Value, 1},
    {11, EventShape::Value, 1},
    {12, EventShape::ResultEx, 22},
    {13, EventShape::Value, 1},
};

}  // namespace

const EventRow* EventRowOf(int event) {
    for (const EventRow& r : kEvents)
        if (r.event == event) return &r;
    return nullptr;
}

// True for events 0 and 8; an unknown number such as 10 gives false.
bool IsLibraryWide(int event) {
    const EventRow* r = EventRowOf(event);
    return r && r->words < 0;
}

void Invoke(const Callback& cb, const EventItem& item, const ResultSet& images) {
    const EventRow* row = EventRowOf(item.event);
    if (!row || !cb.fn) return;
    int garbageMode = 0;
    // Garbage mode takes over the whole delivery, so item.malformed has no effect on this path.
    if (garbage::EventMode(item.event, &garbageMode)) {
        InvokeGarbled(cb, item, images, garbageMode);
        return;
    }
    void* ctx = cb.context;
    const int h = item.handle;
    // The record only points into the frame's pixels, so `images` must stay alive until the
    // callback returns. Without a main image the record is all zero.
    const IBSU_ScanImage image = images.main ? images.main->Record() : IBSU_ScanImage{};
    switch (row->shape) {
    case EventShape::DeviceCount:
        reinterpret_cast<IBSU_CB_DeviceCount>(cb.fn)(item.words[0], ctx);
        break;
    case EventShape::InitProgress:
        reinterpret_cast<IBSU_CB_InitProgress>(cb.fn)(item.slot, ctx, item.words[0]);
        break;
    case EventShape::Bare:
        reinterpret_cast<IBSU_CB_Event0Words>(cb.fn)(h, ctx);
        break;
    case EventShape::Value:
        reinterpret_cast<IBSU_CB_Event1Word>(cb.fn)(h, ctx, item.words[0]);
        break;
    case EventShape::Image:
        reinterpret_cast<IBSU_CB_PreviewImage>(cb.fn)(h, ctx, image);
        break;
    case EventShape::ImageValues:
        reinterpret_cast<IBSU_CB_ResultImage>(cb.fn)(h, ctx, image, item.words[0], item.words[1], item.words[2]);
        break;
    case EventShape::Qualities: {
        const int* qualities = item.qualities.data();
        int count = static_cast<int>(item.qualities.size());
        if (item.malformed) MalformQualities(item.malformed, qualities, count);
        reinterpret_cast<IBSU_CB_FingerQuality>(cb.fn)(h, ctx, qualities, count);
        break;
    }
    case EventShape::ResultEx: {
        std::vector<IBSU_ScanImage> segs;
        for (const FrameRef& f : images.segments) segs.push_back(f->Record());
        IBSU_ScanImage main = image;
        int segmentCount = static_cast<int>(segs.size());
        // Taken after the last push_back, since growing the vector moves its records.
        const IBSU_ScanImage* segmentArray = segs.empty() ? nullptr : segs.data();
        if (item.malformed) MalformResult(item.malformed, main, segs, segmentCount, segmentArray);
        reinterpret_cast<IBSU_CB_ResultImageEx>(cb.fn)(h, ctx, item.words[0], main, item.imageType,
                                                       images.fingerCount, segmentCount, segmentArray, nullptr);
        break;
    }
    }
}

}  // namespace sim
