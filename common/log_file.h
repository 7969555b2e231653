// Appending one line to a log file that other writers (the other library of
// the process, other processes) append to at the same time.
#pragma once
#include <cstddef>
#include <cstdint>

// The size cap of a file: a line is appended only while the file is
// smaller than `bytes` (0: no cap); the writer whose line makes it reach the
// cap appends `note` after it, once.
struct LogCap {
    std::uint64_t bytes;
    const char* note;
    std::size_t noteSize;
};

// Appends `size` bytes to the file at `path` as one write at the end of the
// file. Both paths are in the form the file functions take (long_path.h).
// When the file cannot be opened and `folder` does not exist, the folder is
// created (one level) and the open is tried once more. Returns false when
// the line was dropped (no folder, no access, file held open without
// sharing, file at its cap); never waits long for another writer.
bool AppendToLogFile(const wchar_t* path, const wchar_t* folder, const char* bytes, std::size_t size,
                     const LogCap& cap);
