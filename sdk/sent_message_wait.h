// KLIXu's waits for other threads: a close waits for the client callbacks
// of its device that run on the scanner library's threads. Such a callback
// may hand its event to the client's window with SendMessage, to the very
// thread that waits; so the wait dispatches the messages other threads send
// to this thread (never its posted ones) while it waits.
#pragma once
#include <windows.h>

// One step of a wait: up to a millisecond, dispatching sent messages.
void WaitStepDispatchingSentMessages();
// The process is ending: the threads a wait is for are gone.
bool ProcessEnding();
// True while this thread handles a message another thread sent it: that
// thread then waits for this one, and if it is inside a callback this
// thread would wait for, the wait could never end.
bool ReplyingToSentMessage();

// Waits until `done()`; false when it gave up because the process ends.
template <class Done>
bool WaitDispatchingSentMessages(Done&& done) {
    while (!done()) {
        if (ProcessEnding()) return false;
        WaitStepDispatchingSentMessages();
    }
    return true;
}
