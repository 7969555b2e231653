#include "recorder.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>

#include "debug_log.h"
#include "detach_wait.h"
#include "long_path.h"
#include "module_path.h"
#include "rec_text.h"
#include "settings.h"

namespace recorder {

bool g_bRecording = false;

namespace {

const long long kMegabyte = 1048576;
const int kDefaultMaxMB = 64;
const int kMaxMB = 4096;

ImageRows g_rows = ImageRows::None;
long long g_maxBytes = kDefaultMaxMB * kMegabyte;
std::wstring* g_folder = nullptr;  // made at attach, kept to the process's end
LARGE_INTEGER g_frequency{}, g_start{};
DWORD g_tls = TLS_OUT_OF_INDEXES;
std::atomic<long> g_calls{0};
std::atomic<long> g_lastMainCall{0};
std::atomic<long> g_lastMainDone{0};

// The writer: one open file, under a spin lock of its own (bounded within a
// detach, like the log's: a thread the system ended may have held it).
volatile LONG g_lock = 0;
std::atomic<bool> g_lockGivenUp{false};
HANDLE g_file = INVALID_HANDLE_VALUE;
SYSTEMTIME g_fileDay{};
long long g_bytes = 0;
int g_line = 0;
bool g_full = false;      // the day's file reached its cap
bool g_finished = false;  // the detach closed it

class WriterHold {
public:
    WriterHold() : FHeld(TakeSpinLock([] { return InterlockedExchange(&g_lock, 1) != 1; }, g_lockGivenUp)) {}
    ~WriterHold() {
        if (FHeld) InterlockedExchange(&g_lock, 0);
    }
    WriterHold(const WriterHold&) = delete;
    WriterHold& operator=(const WriterHold&) = delete;
    bool Held() const { return FHeld; }

private:
    bool FHeld;
};

bool SameDay(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
}

// Appends one finished line; false when it was not written.
bool Append(const std::string& line) {
    if (g_file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(g_file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                    written == line.size();
    if (ok) g_bytes += static_cast<long long>(line.size());
    return ok;
}

bool AppendNumbered(char kind, const std::string& body) {
    const std::string line = rec::FinishLine(std::to_string(g_line + 1) + " " + kind + (body.empty() ? "" : " ") + body);
    if (!Append(line)) return false;
    ++g_line;
    return true;
}

void CloseFile(const char* reason) {
    if (g_file == INVALID_HANDLE_VALUE) return;
    if (!g_full) AppendNumbered('Z', "lines=" + std::to_string(g_line + 1) + " reason=" + reason);
    CloseHandle(g_file);
    g_file = INVALID_HANDLE_VALUE;
}

HANDLE OpenNew(const std::wstring& path) {
    wchar_t usable[kLogPathChars + 16];
    if (!ForFileFunctions(path.c_str(), kPlainFileLimit, usable, sizeof usable / sizeof usable[0]))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(usable, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens today's file: a name not taken yet (a library loaded again in the
// same process starts a file of its own), the folder made when missing.
// The caller holds the writer lock; `path` receives the name for the log.
bool OpenToday(const SYSTEMTIME& now, std::wstring* path) {
    if (!g_folder) return false;
    std::wstring folder = *g_folder;
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    wchar_t name[64];
    for (int n = 1; n < 100 && g_file == INVALID_HANDLE_VALUE; ++n) {
        if (n == 1)
            std::swprintf(name, 64, L"%04d%02d%02d_KLIX_%lu.rec", now.wYear, now.wMonth, now.wDay,
                          GetCurrentProcessId());
        else
            std::swprintf(name, 64, L"%04d%02d%02d_KLIX_%lu_%d.rec", now.wYear, now.wMonth, now.wDay,
                          GetCurrentProcessId(), n);
        *path = folder + name;
        g_file = OpenNew(*path);
        if (g_file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
            wchar_t usable[kLogPathChars + 16];
            if (ForFileFunctions(folder.c_str(), kPlainFolderLimit, usable, sizeof usable / sizeof usable[0]))
                CreateDirectoryW(usable, nullptr);
            g_file = OpenNew(*path);
        }
        if (g_file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (g_file == INVALID_HANDLE_VALUE) return false;
    g_fileDay = now;
    g_bytes = 0;
    g_line = 0;
    g_full = false;
    char header[160];
    std::snprintf(header, sizeof header, "%s %d bits=%d pid=%lu start=%04d%02d%02dT%02d%02d%02d.%03d images=%d",
                  rec::kMagic, rec::kFormatVersion, static_cast<int>(sizeof(void*) * 8), GetCurrentProcessId(),
                  now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                  static_cast<int>(g_rows));
    if (Append(rec::FinishLine(header))) g_line = 1;
    std::string note = "KLIXu ";
    rec::AppendQuoted(note, LogText(g_wszModuleFileName).c_str(), LogText(g_wszModuleFileName).size(), false);
    AppendNumbered('N', note);
    return true;
}

// Writes one line (kind and body), opening, turning or capping the file as
// the day and the size say. Returns the line's number, 0 when dropped.
int WriteLine(char kind, const std::string& body) {
    std::wstring opened;
    int number = 0;
    bool capped = false;
    {
        WriterHold hold;
        if (!hold.Held() || g_finished) return 0;
        SYSTEMTIME now;
        GetLocalTime(&now);
        if (g_file != INVALID_HANDLE_VALUE && !SameDay(now, g_fileDay)) CloseFile("day");
        if (g_file == INVALID_HANDLE_VALUE && !(g_full && SameDay(now, g_fileDay)) && !OpenToday(now, &opened)) {
            g_fileDay = now;
            g_full = true;  // nothing more today: the folder cannot take the file
        }
        if (g_full || g_file == INVALID_HANDLE_VALUE) return 0;
        if (g_maxBytes > 0 && g_bytes + static_cast<long long>(body.size()) + 32 > g_maxBytes) {
            AppendNumbered('Z', "lines=" + std::to_string(g_line + 1) + " reason=cap");
            CloseHandle(g_file);
            g_file = INVALID_HANDLE_VALUE;
            g_full = true;
            capped = true;
        } else if (AppendNumbered(kind, body)) {
            number = g_line;
        }
    }
    if (!opened.empty()) DebugPrint(1, "[KLIX] Recorder() : recording into %s\n", LogText(opened).c_str());
    if (capped)
        DebugPrint(1, "[KLIX] Recorder() : the day's recording reached RECORDMAXMB=%lld -> its further lines dropped\n",
                   g_maxBytes / kMegabyte);
    return number;
}

const char* RowsText(ImageRows rows) {
    switch (rows) {
    case ImageRows::Results: return "shapes, hashes and the rows of result images";
    case ImageRows::All: return "shapes, hashes and the rows of every image";
    default: return "shapes and hashes";
    }
}

}  // namespace

void ReadSettings(const TSettingsFile& file) {
    const bool wanted = file.Bool("DEBUG", "RECORD", false);
    int rows = file.Int("DEBUG", "RECORDIMAGES", 0);
    if (rows < 0 || rows > 2) {
        DebugPrint(1, "[KLIX] ReadSettings() : RECORDIMAGES=%d outside 0..2 -> 0 used\n", rows);
        rows = 0;
    }
    int maxMB = file.Int("DEBUG", "RECORDMAXMB", kDefaultMaxMB);
    if (maxMB < 0 || maxMB > kMaxMB) {
        const int used = maxMB < 0 ? kDefaultMaxMB : kMaxMB;
        DebugPrint(1, "[KLIX] ReadSettings() : RECORDMAXMB=%d outside 0..%d -> %d used\n", maxMB, kMaxMB, used);
        maxMB = used;
    }
    if (!wanted) return;
    if (std::wcslen(g_wszDebugPath) < 2) {
        DebugPrint(1, "[KLIX] ReadSettings() : RECORD=1 without DEBUGPATH -> nothing recorded\n");
        return;
    }
    if (g_tls == TLS_OUT_OF_INDEXES) g_tls = TlsAlloc();
    if (g_tls == TLS_OUT_OF_INDEXES) {
        DebugPrint(1, "[KLIX] ReadSettings() : RECORD=1 but no thread slot is left -> nothing recorded\n");
        return;
    }
    try {
        if (!g_folder) g_folder = new std::wstring(g_wszDebugPath);  // kept: lines may come up to the detach
    } catch (...) {
        return;
    }
    g_rows = static_cast<ImageRows>(rows);
    g_maxBytes = static_cast<long long>(maxMB) * kMegabyte;
    QueryPerformanceFrequency(&g_frequency);
    QueryPerformanceCounter(&g_start);
    g_bRecording = true;
    DebugPrint(1, "[KLIX] ReadSettings() : RECORD=1 -> recording beside the log (%s; RECORDMAXMB=%d)\n",
               RowsText(g_rows), maxMB);
}

void Finish(const char* reason) {
    if (!g_bRecording) return;
    WriterHold hold;
    if (!hold.Held()) return;
    CloseFile(reason);
    g_finished = true;
}

ImageRows KeptRows() { return g_rows; }

double Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return g_frequency.QuadPart ? static_cast<double>(now.QuadPart - g_start.QuadPart) / g_frequency.QuadPart : 0;
}

int CurrentEventLine() {
    return g_tls == TLS_OUT_OF_INDEXES ? 0 : static_cast<int>(reinterpret_cast<intptr_t>(TlsGetValue(g_tls)));
}

void SetCurrentEventLine(int line) {
    if (g_tls != TLS_OUT_OF_INDEXES) TlsSetValue(g_tls, reinterpret_cast<void*>(static_cast<intptr_t>(line)));
}

CallStart BeginCall(bool libraryCall) {
    CallStart start;
    start.number = ++g_calls;
    start.in = CurrentEventLine();
    // Events are placed after the last call of the library that was started
    // outside a callback: the call that may have caused them.
    start.main = libraryCall && !start.in;
    if (start.main) g_lastMainCall = start.number;
    start.t = Now();
    return start;
}

void CallReturned(const CallStart& start) {
    if (!start.main) return;
    long done = g_lastMainDone.load();
    while (done < start.number && !g_lastMainDone.compare_exchange_weak(done, start.number)) {
    }
}

void WriteCall(char kind, const CallStart& start, const std::string& callText) {
    char fields[96];
    const double d = Now() - start.t;
    std::snprintf(fields, sizeof fields, "c=%ld t=%.4f d=%.4f th=%lu ", start.number, start.t, d < 0 ? 0 : d,
                  GetCurrentThreadId());
    std::string body = fields;
    if (start.in) body += "in=" + std::to_string(start.in) + " ";
    body += callText;
    WriteLine(kind, body);
}

int WriteEvent(int event, const std::string& args) {
    char fields[96];
    // The done number tells whether the call before the event had returned.
    const long done = g_lastMainDone.load();
    std::snprintf(fields, sizeof fields, "t=%.4f th=%lu after=%ld done=%ld event%d(", Now(), GetCurrentThreadId(),
                  g_lastMainCall.load(), done, event);
    return WriteLine('E', fields + args + ")");
}

void WriteImage(int eventLine, int part, unsigned width, unsigned height, int pitch, const unsigned char* rows) {
    char fields[96];
    std::snprintf(fields, sizeof fields, "of=%d part=%d w=%u h=%u pitch=%d data=", eventLine, part, width, height, pitch);
    WriteLine('I', fields + rec::Base64(rows, static_cast<std::size_t>(width) * height));
}

void WriteNote(const std::string& text) { WriteLine('N', text); }

}  // namespace recorder
