// The event functions KLIXu registers with the scanner library for the
// per-device events: one __stdcall function per event number, taking
// exactly that event's argument words so that on the 32-bit build it
// removes the right number of bytes from the library's stack.
#pragma once

struct EVENT_FUNCTION {
    int nEvent;
    int nWords;        // argument words after (handle, context)
    void* pFunction;   // the event function
};

// The event function of a per-device event, or null for a number that has
// none (0, 8, 10, negative numbers, numbers above 13).
const EVENT_FUNCTION* FindEventFunction(int event);
