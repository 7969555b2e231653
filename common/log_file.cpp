// The file is opened with append access only: every write of such a handle
// lands at the current end of the file in one step, so lines of the two
// libraries (separate handles, separate locks) never overwrite each other.
// Sharing read, write and delete lets the other library append at the same
// time and lets the file be copied or removed while the libraries run.
#include "log_file.h"
#include <windows.h>

namespace {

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

HANDLE OpenForAppend(const char* path) {
    return CreateFileA(path, FILE_APPEND_DATA,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool FolderExists(const char* folder) {
    DWORD attr = GetFileAttributesA(folder);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool AppendToLogFile(const char* path, const char* folder, const char* bytes, std::size_t size) {
    HANDLE h = OpenForAppend(path);
    // Only a missing folder is worth a second try; a file held by someone
    // else or a missing parent folder drops the line at once.
    if (h == INVALID_HANDLE_VALUE && !FolderExists(folder) && CreateDirectoryA(folder, nullptr))
        h = OpenForAppend(path);
    FileHandle file(h);
    if (!file.Valid()) return false;
    DWORD written = 0;
    return WriteFile(file.Get(), bytes, static_cast<DWORD>(size), &written, nullptr) && written == size;
}
