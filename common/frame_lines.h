// The per-frame mark of the calling thread (TFrameLines, debug_log.h).
#pragma once

// True while a TFrameLines lives on the calling thread.
bool InFrameLines();
