// Debug log: filter, format into a 4096-byte heap buffer, then under the
// log lock send the stamped line to the debugger output and append it to
// the daily file.
#include "debug_log.h"
#include "detach_wait.h"
#include "log_file.h"
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

bool g_bDebugPrint = false;
int  g_nDebugLevel = 999;
char g_szDebugPath[256];
char g_szDebugTag[256];

namespace {

const int kMessageSize = 4096;
const int kStampSize = 256;

volatile LONG g_logLock = 0;
std::atomic<bool> g_logLockGivenUp{false};
std::atomic<DebugClockFn> g_clock{nullptr};

// The log's own lock: the same take/release steps as TWindowLock on a flag
// of its own, so that logging never depends on an object being constructed.
// Within a detach the wait is bounded (a thread ended at process exit may
// have held it): a line that does not get the lock is dropped.
class LogLockHold {
public:
    LogLockHold()
        : FHeld(TakeSpinLock([] { return InterlockedExchange(&g_logLock, 1) != 1; }, g_logLockGivenUp)) {}
    ~LogLockHold() {
        if (FHeld) InterlockedExchange(&g_logLock, 0);
    }
    LogLockHold(const LogLockHold&) = delete;
    LogLockHold& operator=(const LogLockHold&) = delete;
    bool Held() const { return FHeld; }

private:
    bool FHeld;
};

void ReadClock(SYSTEMTIME* now) {
    DebugClockFn clock = g_clock.load(std::memory_order_acquire);
    if (clock) clock(now); else GetLocalTime(now);
}

int FormatStamp(char* out, const SYSTEMTIME& t) {
    return std::snprintf(out, kStampSize, "[%02d:%02d:%02d:%03d] ",
                         t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

// The file is a text file: every "\n" is stored as CR LF.
std::size_t ToTextMode(char* out, const char* in) {
    std::size_t n = 0;
    for (; *in; ++in) {
        if (*in == '\n') out[n++] = '\r';
        out[n++] = *in;
    }
    return n;
}

void AppendToDailyFile(const char* message) {
    SYSTEMTIME now;
    ReadClock(&now);
    char path[2 * sizeof g_szDebugPath + 32];
    int n = std::snprintf(path, sizeof path, "%s/%04d%02d%02d_%s.log", g_szDebugPath,
                          now.wYear, now.wMonth, now.wDay, g_szDebugTag);
    if (n < 0 || n >= static_cast<int>(sizeof path)) return;

    // Stamp plus message with every line end doubled at most.
    char line[kStampSize + 2 * kMessageSize];
    char stamp[kStampSize] = {};
    FormatStamp(stamp, now);
    std::size_t size = ToTextMode(line, stamp);
    size += ToTextMode(line + size, message);
    AppendToLogFile(path, g_szDebugPath, line, size);
}

void WriteLine(const char* message) {
    LogLockHold hold;
    if (!hold.Held()) return;
    SYSTEMTIME now;
    ReadClock(&now);
    char out[kStampSize + kMessageSize] = {};
    int stampLength = FormatStamp(out, now);
    std::memcpy(out + stampLength, message, std::strlen(message) + 1);
    OutputDebugStringA(out);
    if (g_szDebugPath[0] != '\0' && g_szDebugPath[1] != '\0') AppendToDailyFile(message);
}

// Without a heap buffer the message is formatted on the stack, so that even
// the tracker's heap-exhausted line still reaches the log.
__attribute__((noinline)) void FormatOnStack(const char* format, va_list args) {
    char message[kMessageSize] = {};
    std::vsnprintf(message, kMessageSize, format, args);
    WriteLine(message);
}

__attribute__((noinline)) void FormatAndWrite(const char* format, va_list args) {
    // Within a detach the heap block would be released through the tracker
    // (and its lock): the stack serves.
    if (CurrentDetach() != DetachKind::None) return FormatOnStack(format, args);
    char* message = new (std::nothrow) char[kMessageSize]();
    if (!message) return FormatOnStack(format, args);
    std::vsnprintf(message, kMessageSize, format, args);
    WriteLine(message);
    delete[] message;
}

}  // namespace

void DebugPrint(int level, const char* format, ...) {
    if (!g_bDebugPrint || level <= 0) return;
    if (g_nDebugLevel != 999 && level < g_nDebugLevel) return;
    va_list args;
    va_start(args, format);
    FormatAndWrite(format, args);
    va_end(args);
}

void ResetDebugLog() {
    g_bDebugPrint = false;
    g_nDebugLevel = 999;
    std::memset(g_szDebugPath, 0, sizeof g_szDebugPath);
    std::memset(g_szDebugTag, 0, sizeof g_szDebugTag);
}

void SetDebugClock(DebugClockFn clock) {
    g_clock.store(clock, std::memory_order_release);
}
