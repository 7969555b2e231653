// How each event number is handed to its callback: one row per event with
// the argument words that follow (handle, context). Event 10 is not one of
// them: an asynchronous open reports through event 8 and IBSU_BGetInitProgress.
#pragma once
#include "sim_library.h"

namespace sim {

enum class EventShape {
    DeviceCount,   // fn(count, context)
    InitProgress,  // fn(index, context, progress)
    Bare,          // fn(handle, context)
    Value,         // fn(handle, context, value)
    Image,         // fn(handle, context, image)
    ImageValues,   // fn(handle, context, image, v1, v2, v3)
    Qualities,     // fn(handle, context, qualities, count)
    ResultEx       // fn(handle, context, status, image, type, fingers, segment count, segments, extra)
};

struct EventRow {
    int event;
    EventShape shape;
    int words;  // 32-bit words after (handle, context); -1: library-wide, no handle
};

// Row of an event number, nullptr for numbers the library does not know.
const EventRow* EventRowOf(int event);
bool IsLibraryWide(int event);

// Calls `cb` with the event's arguments. `result` carries the images of
// events 2, 5 and 12.
void Invoke(const Callback& cb, const EventItem& item, const ResultSet& images);

}  // namespace sim
