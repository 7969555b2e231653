// Debug log: filter, format into a 4096-byte heap buffer, then under the
// log lock send the stamped line to the debugger output and append it to
// the daily file. Writing a line allocates nothing from the heap beyond the
// message buffer (which a detach takes from the stack): the paths and the
// file's line are stack buffers.
#include "debug_log.h"
#include "detach_wait.h"
#include "frame_lines.h"
#include "log_file.h"
#include "log_retention.h"
#include "long_path.h"
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

bool g_bDebugPrint = false;
int  g_nDebugLevel = 999;
bool g_bDebugFrames = false;
int  g_nDebugMaxMB = kDefaultDebugMaxMB;
int  g_nDebugKeepDays = kDefaultDebugKeepDays;
wchar_t g_wszDebugPath[256];
char g_szDebugTag[256];

namespace {

const int kMessageSize = 4096;
const int kStampSize = 256;
// " {YYYY-MM-DD pid N tid N}": at most 48 characters.
const int kMarkSize = 64;
const std::size_t kPathChars = kLogPathChars;
const std::uint64_t kMegabyte = 1048576;

volatile LONG g_logLock = 0;
std::atomic<bool> g_logLockGivenUp{false};
std::atomic<DebugClockFn> g_clock{nullptr};
char g_szLogTag[32];
// The day whose old files were last removed (under the log lock).
long g_nRetentionDay = -1;

// The level a line is filtered at; 0 when it is not written at all.
int EffectiveLevel(int level) {
    if (level == kDebugCall) level = InFrameLines() ? kDebugFrame : kDebugTrace;
    if (level == kDebugFrame) level = g_bDebugFrames ? kDebugTrace : 0;
    return level;
}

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

// The line's marks: the date of the stamp's reading and who wrote it, so
// that a day file that several processes and threads share can be told
// apart line by line.
int FormatMarks(char* out, const SYSTEMTIME& t) {
    return std::snprintf(out, kMarkSize, " {%04d-%02d-%02d pid %lu tid %lu}", t.wYear, t.wMonth, t.wDay,
                         static_cast<unsigned long>(GetCurrentProcessId()),
                         static_cast<unsigned long>(GetCurrentThreadId()));
}

// Stamp, message, and the marks before the message's last line end: the
// line keeps its start ("[HH:MM:SS:mmm] [KLIX] ..."). A message without a
// line end gets no marks; the line it begins is marked by the message that
// ends it. `out` holds kStampSize + kMessageSize + kMarkSize characters.
void ComposeLine(char* out, const SYSTEMTIME& now, const char* message) {
    int n = FormatStamp(out, now);
    const std::size_t length = std::strlen(message);
    if (length == 0 || message[length - 1] != '\n') {
        std::memcpy(out + n, message, length + 1);
        return;
    }
    std::memcpy(out + n, message, length - 1);
    n += static_cast<int>(length - 1);
    n += FormatMarks(out + n, now);
    out[n++] = '\n';
    out[n] = '\0';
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

// The day file and its folder in the form the file functions take.
struct DayFilePaths {
    wchar_t file[kPathChars];
    wchar_t folder[kPathChars];
    char name[2 * sizeof g_szDebugTag];
};

// "<folder>/YYYYMMDD_<tag>.log": the folder as configured, then '/'.
bool MakeDayFilePaths(const SYSTEMTIME& now, DayFilePaths* paths) {
    std::snprintf(paths->name, sizeof paths->name, "%04d%02d%02d_%s.log", now.wYear, now.wMonth, now.wDay,
                  g_szDebugTag);
    wchar_t joined[kPathChars];
    const std::size_t folder = std::wcslen(g_wszDebugPath);
    std::wmemcpy(joined, g_wszDebugPath, folder);
    joined[folder] = L'/';
    const int n = MultiByteToWideChar(CP_ACP, 0, paths->name, -1, joined + folder + 1,
                                      static_cast<int>(kPathChars - folder - 1));
    return n > 0 && ForFileFunctions(joined, kPlainFileLimit, paths->file, kPathChars) &&
           ForFileFunctions(g_wszDebugPath, kPlainFolderLimit, paths->folder, kPathChars);
}

// A line of the log itself, with the stamp, in text mode.
std::size_t FormatOwnLine(char* out, std::size_t size, const SYSTEMTIME& now, const char* text) {
    char stamp[kStampSize] = {};
    FormatStamp(stamp, now);
    char marks[kMarkSize] = {};
    FormatMarks(marks, now);
    const int n = std::snprintf(out, size, "%s%sDebugPrint() : %s%s\r\n", stamp, g_szLogTag, text, marks);
    return n < 0 ? 0 : (static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1);
}

// Once a day (the first line of each day, so also the first after attach):
// the day files older than the retention are removed, and the day file
// says how many.
void RemoveOldDayFilesOnce(const SYSTEMTIME& now, const DayFilePaths& paths) {
    const long today = DayNumber(now.wYear, now.wMonth, now.wDay);
    if (today == g_nRetentionDay || g_nDebugKeepDays <= 0) return;
    g_nRetentionDay = today;
    const int removed = RemoveOldDayFiles(g_wszDebugPath, g_szDebugTag, now, g_nDebugKeepDays);
    if (removed == 0) return;
    char text[160], line[400];
    std::snprintf(text, sizeof text, "%d day file(s) dated %d days or more before today removed (DEBUGKEEPDAYS=%d)",
                  removed, g_nDebugKeepDays, g_nDebugKeepDays);
    const std::size_t size = FormatOwnLine(line, sizeof line, now, text);
    AppendToLogFile(paths.file, paths.folder, line, size, LogCap{0, nullptr, 0});
}

void AppendToDailyFile(const char* message) {
    SYSTEMTIME now;
    ReadClock(&now);
    DayFilePaths paths;
    if (!MakeDayFilePaths(now, &paths)) return;
    RemoveOldDayFilesOnce(now, paths);

    // Stamp, message and marks, composed into the buffer's upper half and
    // turned into text mode towards its start (every line end doubled at
    // most, so the writing never overtakes the reading).
    const std::size_t half = kStampSize + kMessageSize + kMarkSize;
    char line[2 * half];
    ComposeLine(line + half, now, message);
    const std::size_t size = ToTextMode(line, line + half);

    char noteText[160], note[400];
    std::snprintf(noteText, sizeof noteText, "%s reached DEBUGMAXMB=%d -> the day's further lines dropped", paths.name,
                  g_nDebugMaxMB);
    const LogCap cap = {static_cast<std::uint64_t>(g_nDebugMaxMB > 0 ? g_nDebugMaxMB : 0) * kMegabyte, note,
                        FormatOwnLine(note, sizeof note, now, noteText)};
    AppendToLogFile(paths.file, paths.folder, line, size, cap);
}

void WriteLine(const char* message) {
    LogLockHold hold;
    if (!hold.Held()) return;
    SYSTEMTIME now;
    ReadClock(&now);
    // The debugger is told the process and thread of every string itself:
    // its lines keep the plain form.
    char out[kStampSize + kMessageSize] = {};
    const int stampLength = FormatStamp(out, now);
    std::memcpy(out + stampLength, message, std::strlen(message) + 1);
    OutputDebugStringA(out);
    if (g_wszDebugPath[0] != L'\0' && g_wszDebugPath[1] != L'\0') AppendToDailyFile(message);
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

bool DebugLineWritten(int level) {
    if (!g_bDebugPrint || level <= 0) return false;
    level = EffectiveLevel(level);
    return level > 0 && (g_nDebugLevel == 999 || level >= g_nDebugLevel);
}

void DebugPrint(int level, const char* format, ...) {
    if (!DebugLineWritten(level)) return;
    va_list args;
    va_start(args, format);
    FormatAndWrite(format, args);
    va_end(args);
}

void ResetDebugLog() {
    g_bDebugPrint = false;
    g_nDebugLevel = 999;
    g_bDebugFrames = false;
    g_nDebugMaxMB = kDefaultDebugMaxMB;
    g_nDebugKeepDays = kDefaultDebugKeepDays;
    std::memset(g_wszDebugPath, 0, sizeof g_wszDebugPath);
    std::memset(g_szDebugTag, 0, sizeof g_szDebugTag);
    std::memset(g_szLogTag, 0, sizeof g_szLogTag);
    g_nRetentionDay = -1;
}

void SetDebugLogTag(const char* traceTag) {
    std::memset(g_szLogTag, 0, sizeof g_szLogTag);
    if (traceTag) std::strncpy(g_szLogTag, traceTag, sizeof g_szLogTag - 1);
}

void SetDebugClock(DebugClockFn clock) {
    g_clock.store(clock, std::memory_order_release);
}
