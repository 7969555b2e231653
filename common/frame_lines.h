// The per-frame mark of the calling thread (TPerFrameLines, debug_log.h).
#pragma once

// True while a TPerFrameLines lives on the calling thread.
bool InFrameLines();
