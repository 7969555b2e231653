// The device handles of the KLIX_ interface. A handle is a token, not an
// address: a number that counts up, tagged in its low bits, never handed out
// twice in the process (not even across unloads of the scanner library).
// The one handle table maps tokens to the device objects. Every per-device
// export, and every event function, resolves its token here and uses the
// object only through a TDeviceUse, which keeps it alive: an object is
// destroyed once it was closed and its last use has ended. The table's lock
// is taken last: nothing is called and nothing is logged while it is held.
#pragma once
#include <windows.h>
#include "KLIX_API.h"
#include "thread_frames.h"

class TIBScanIF;

enum class DeviceState {
    Opening,  // being opened: not yet handed to anyone, no event reports it
    Live,     // its handle works
    Closing,  // a close took it: calls get -8, new events are dropped
    Closed    // closed: destroyed when its last use ends
};

// Events with their own count of running client callbacks (1 to 13).
const int kCountedEvents = 14;

// What the table keeps in each device object, guarded by the table's lock.
struct THandleEntry {
    KLIX_HANDLE token = nullptr;
    DeviceState state = DeviceState::Opening;
    int uses = 0;                        // calls, callbacks, closes, hand-overs under way (all threads)
    int callbacks[kCountedEvents] = {};  // of them: client callbacks, by event
    DWORD handOverThread = 0;            // the thread handing it to the event-0 client (one use), 0 none
    bool closeAtLastUse = false;         // a close that could not wait: its last use closes it
    bool linked = false;
    TIBScanIF* next = nullptr;
    TIBScanIF* prev = nullptr;
};

namespace handles {

// Gives a new object its token (Opening); false when the process has used
// every token there is.
bool Enter(TIBScanIF* device);
// Takes the object out of the table (from its destructor).
void Leave(TIBScanIF* device);
KLIX_HANDLE TokenOf(const TIBScanIF* device);
DeviceState StateOf(const TIBScanIF* device);
void Publish(TIBScanIF* device);  // Opening -> Live

// The event-0 hand-over on this thread of an object the caller knows to be
// alive (it holds the registry lock and the registry lists the object);
// false when it is not live.
bool BeginHandOver(TIBScanIF* device);
void EndHandOver(TIBScanIF* device);  // may destroy the object
bool HandedElsewhere(const TIBScanIF* device);

enum class Claim { Claimed, NotLive, HandedElsewhere };
// Live -> Closing, with a use of the closer, for the object of a token (a
// close waits while another thread hands the object to the event-0 client,
// unless `evenIfHanded`) or for an object the caller knows.
Claim ClaimToken(KLIX_HANDLE token, bool evenIfHanded, TIBScanIF** device);
Claim ClaimKnown(TIBScanIF* device);
// Uses by other threads: any, or client callbacks of one event.
bool OthersUsing(const TIBScanIF* device);
bool OthersInCallbacks(const TIBScanIF* device, int event);
// Any device object used by another thread.
bool AnyOtherThreadUse();
// Any device object being closed.
bool AnyClosing();
void MarkClosed(TIBScanIF* device);      // Closing -> Closed
void CloseAtLastUse(TIBScanIF* device);  // the last use closes the scanner and destroys the object
void EndClose(TIBScanIF* device);        // the closer's use ends (may destroy the object)

}  // namespace handles

// One use of a live device object by this thread: a per-device export, or
// an event function that calls a client callback. Empty when the token
// names no live device object.
class TDeviceUse {
public:
    TDeviceUse(KLIX_HANDLE token, FrameKind kind, int event = -1);
    ~TDeviceUse();
    TDeviceUse(const TDeviceUse&) = delete;
    TDeviceUse& operator=(const TDeviceUse&) = delete;

    explicit operator bool() const { return FDevice != nullptr; }
    TIBScanIF* operator->() const { return FDevice; }
    TIBScanIF* Get() const { return FDevice; }

private:
    TIBScanIF* FDevice;
    TKlixFrame FFrame;
};
