// Appending one line to a log file that other writers (the other library of
// the process, other processes) append to at the same time.
#pragma once
#include <cstddef>

// Appends `size` bytes to the file at `path` as one write at the end of the
// file. When the file cannot be opened and `folder` does not exist, the
// folder is created (one level) and the open is tried once more. Returns
// false when the line was dropped (no folder, no access, file held open
// without sharing); never waits for another writer.
bool AppendToLogFile(const char* path, const char* folder, const char* bytes, std::size_t size);
