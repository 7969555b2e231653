// Debug log: filtered, time-stamped trace lines to the debugger output and,
// when a folder is configured, appended to a daily file "%04d%02d%02d_%s.log".
// Each DLL compiles its own copy: its own settings, lock and state.
//
// A line: "[HH:MM:SS:mmm] " + the message (which starts with the library's
// tag) with " {YYYY-MM-DD pid N tid N}" before its last line end, e.g.
//   [09:05:03:007] [KLIX_PD] NTGTEN_GRABBER_live() ---->> {2026-12-14 pid 1234 tid 5678}
// in the day file; the debugger output, which is told the process and
// thread of each string, gets the line without the marks.
#pragma once
#include <windows.h>

// Levels of DebugPrint. DEBUGLEVEL is the lowest level written (999: all).
const int kDebugTrace = 1;   // trace lines: calls, their results, what happens in them, errors
const int kDebugFrame = 2;   // per-frame lines (the roll state of every poll, a call made for every
                             // preview frame or finger-quality event): written only with
                             // DEBUGFRAMES=1, and then as level-1 lines are
const int kDebugMemory = 3;  // the memory tracker's lines
const int kDebugCall = 4;    // a call's entry line or its exit line with a success: per-frame when
                             // the calling thread is inside a TPerFrameLines, else a trace line

// Station defaults of the file's size cap and retention.
const int kDefaultDebugMaxMB = 16;
const int kDefaultDebugKeepDays = 30;

extern bool g_bDebugPrint;          // master switch, off until the settings say otherwise
extern int  g_nDebugLevel;          // lowest level written; 999 writes every level
extern bool g_bDebugFrames;         // per-frame lines are written (DEBUGFRAMES)
extern int  g_nDebugMaxMB;          // a day's file takes no line once it has this many MB; 0: no cap
extern int  g_nDebugKeepDays;       // day files dated this many days or more before today are
                                    // removed (1: only today's stays); 0: all kept
extern wchar_t g_wszDebugPath[256]; // folder of the daily file; fewer than 2 characters = no file
extern char g_szDebugTag[256];      // part of the file name ("KLIX")

// Whether a line of `level` would be written now: work done only to feed a
// line (an extra reading of the scanner) asks first.
bool DebugLineWritten(int level);

// printf-style; level <= 0 is never written. Callable from any thread, also
// during DLL detach. A message longer than 4095 characters is cut.
void DebugPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Resets the values above to their load-time defaults (switch off, level
// 999, no per-frame lines, the station cap and retention, no folder, no tag)
// and forgets the library's tag; the attach routines call it before reading
// the settings.
void ResetDebugLog();

// The library's tag ("[KLIX] ") in front of the log's own lines (a day file
// that reached its cap, old day files removed).
void SetDebugLogTag(const char* traceTag);

// While one lives on a thread, that thread's kDebugCall lines are per-frame
// lines: KLIXu opens one around a client's handling of a per-frame event and
// around a call that is polled many times a second.
class TPerFrameLines {
public:
    explicit TPerFrameLines(bool active = true);
    ~TPerFrameLines();
    TPerFrameLines(const TPerFrameLines&) = delete;
    TPerFrameLines& operator=(const TPerFrameLines&) = delete;

private:
    bool FActive;
};

// Tests replace the clock to cross midnight; null restores GetLocalTime.
using DebugClockFn = void (*)(SYSTEMTIME*);
void SetDebugClock(DebugClockFn clock);
