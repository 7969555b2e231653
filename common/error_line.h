// Errors at load and open that support must see even with the log off (the
// default): the line goes to the log as a trace line when the log writes
// them, and otherwise to the debugger output alone (OutputDebugStringA), where
// a station's technician reads it with a debug-output viewer without
// touching KLIX.env.
#pragma once
#include <atomic>

// The same cause met again and again (a client's check timer asks every
// second) reaches the debugger output once, until it changes or clears.
class TRepeatGate {
public:
    // True when `cause` differs from the one told last; 0 clears it.
    bool Tell(int cause) { return FLast.exchange(cause) != cause && cause != 0; }
private:
    std::atomic<int> FLast{0};
};

// printf-style, one line with the library's tag, like a DebugPrint line.
// With a gate, the debugger-output copy is written only when the gate lets
// `cause` through; the log has every line.
void ErrorPrint(TRepeatGate* gate, int cause, const char* format, ...) __attribute__((format(printf, 3, 4)));
