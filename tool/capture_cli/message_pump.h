// Keeps the calling thread's window messages running for a while.
#pragma once
#include <windows.h>

// Handles the calling thread's messages for `ms` milliseconds (the preview
// window stays live) and returns when they are up, however busy the queue.
void PumpMessagesFor(DWORD ms);
