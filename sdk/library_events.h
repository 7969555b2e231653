// The library-wide events 0 and 8 reach the registry through a gate: the
// scanner library calls KLIXu's function with the context KLIXu registered,
// a token of the registry that is never given twice. An event whose token is
// not the current registry's (a stale one, after an unload), or that comes
// while the registry is being unloaded, is dropped; the unload waits until
// the events that got through have returned, so that the registry never goes
// away under one of them.
#pragma once
#include "thread_frames.h"

class TIBScanDeviceInfo;

namespace libraryevents {

// A new registry: its token (the context of its events).
void* Open(TIBScanDeviceInfo* registry);
void* Context();
// From now on events are dropped.
void BeginUnload();
// Client callbacks of event 0 or 8 (event -1: either) that run on other threads.
bool OthersRunning(int event);
// The registry is gone.
void Close();

}  // namespace libraryevents

// One library-wide event on its way to the registry and its client.
class TLibraryEventUse {
public:
    TLibraryEventUse(void* context, int event);
    ~TLibraryEventUse();
    TLibraryEventUse(const TLibraryEventUse&) = delete;
    TLibraryEventUse& operator=(const TLibraryEventUse&) = delete;

    explicit operator bool() const { return FRegistry != nullptr; }
    TIBScanDeviceInfo* Registry() const { return FRegistry; }

private:
    TIBScanDeviceInfo* FRegistry;
    TKlixFrame FFrame;
};
