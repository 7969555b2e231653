// Closing device objects, and the rule for the calls that close everything.
//
// A close takes the object first (its handle stops working and its new
// events are dropped), then waits until the other threads' uses of it have
// ended (per-device calls, client callbacks, the event-0 hand-over), with
// the messages other threads send to this thread dispatched meanwhile: a
// client callback that hands its event to this thread's window with
// SendMessage returns, and the close goes on. Only then is the scanner
// library asked to close, which waits for KLIXu's own event functions alone.
// A close made while this thread handles a message that such a callback sent
// cannot wait for that callback: it is finished by the callback's end.
#pragma once
#include "KLIX_API.h"

class TIBScanIF;

enum class CloseOrder {
    CloseThenDestroy,  // KLIX_CloseDevice: the scanner, the registry entry, then the object
    Destroy            // CloseAllDevice: the object (its destructor releases and closes)
};

// `device` was claimed by this thread (handles::ClaimToken / ClaimKnown).
// With `mayDefer`, a close that cannot wait is left to the last use.
void CloseClaimed(TIBScanIF* device, CloseOrder order, bool mayDefer);

// KLIX_CloseAllDevice, KLIX_UnloadLibrary and UnloadLibraryModule wait for
// every callback and close of other threads: called from inside a callback
// or a wait of KLIXu (a message handler during one), or while this thread
// handles a message that a running callback may have sent, they are refused
// with KLIX_ERR_IN_CALLBACK and a trace line; 0 when they may go on.
int RefusedInsideCallbacks(const char* function);
