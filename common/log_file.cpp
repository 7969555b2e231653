// The file is opened with append access and shared read, write and delete,
// so that the other library (and other processes) can append at the same
// time and the file can be copied or removed while the libraries run.
//
// Append access alone does not keep two handles from writing at the same
// end-of-file offset (measured under Wine: lines of the two libraries
// overwrote each other). Every writer therefore holds a byte-range lock on
// one byte far beyond any real file size while it writes; the lock belongs
// to the file, so it serialises the two libraries and other processes alike
// and goes away with the handle.
#include "log_file.h"
#include <windows.h>

namespace {

// The locked byte: offset 2^62, never reached by a log file.
const DWORD kLockOffsetHigh = 0x40000000;
// How long a writer waits for another one before dropping its line.
const DWORD kLockWaitMs = 500;

class FileHandle {
public:
    explicit FileHandle(HANDLE h) : FHandle(h) {}
    ~FileHandle() { if (Valid()) CloseHandle(FHandle); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return FHandle; }
private:
    HANDLE FHandle;
};

// The writers' byte-range lock, taken with bounded waiting.
class AppendLock {
public:
    explicit AppendLock(HANDLE file) : FFile(file) {
        const DWORD start = GetTickCount();
        for (;;) {
            OVERLAPPED at = {};
            at.OffsetHigh = kLockOffsetHigh;
            if (LockFileEx(FFile, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
                FHeld = true;
                return;
            }
            if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount() - start > kLockWaitMs) return;
            Sleep(0);
        }
    }
    ~AppendLock() {
        if (!FHeld) return;
        OVERLAPPED at = {};
        at.OffsetHigh = kLockOffsetHigh;
        UnlockFileEx(FFile, 0, 1, 0, &at);
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;
    bool Held() const { return FHeld; }
private:
    HANDLE FFile;
    bool FHeld = false;
};

// Read access as well: a byte-range lock needs read or write data access,
// the size of the file its attributes.
HANDLE OpenForAppend(const wchar_t* path) {
    return CreateFileW(path, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool FolderExists(const wchar_t* folder) {
    DWORD attr = GetFileAttributesW(folder);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool WriteAll(HANDLE file, const char* bytes, std::size_t size) {
    DWORD written = 0;
    return WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

}  // namespace

bool AppendToLogFile(const wchar_t* path, const wchar_t* folder, const char* bytes, std::size_t size,
                     const LogCap& cap) {
    HANDLE h = OpenForAppend(path);
    // Only a missing folder is worth a second try; a file held by someone
    // else or a missing parent folder drops the line at once.
    if (h == INVALID_HANDLE_VALUE && !FolderExists(folder) && CreateDirectoryW(folder, nullptr))
        h = OpenForAppend(path);
    FileHandle file(h);
    if (!file.Valid()) return false;
    AppendLock lock(file.Get());
    if (!lock.Held()) return false;
    // Under the lock the size is every writer's: one of them crosses the cap.
    LARGE_INTEGER length = {};
    if (cap.bytes && (!GetFileSizeEx(file.Get(), &length) || static_cast<std::uint64_t>(length.QuadPart) >= cap.bytes))
        return false;
    if (!WriteAll(file.Get(), bytes, size)) return false;
    if (cap.bytes && static_cast<std::uint64_t>(length.QuadPart) + size >= cap.bytes) WriteAll(file.Get(), cap.note, cap.noteSize);
    return true;
}
