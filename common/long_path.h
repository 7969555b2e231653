// Paths for the wide file functions, also beyond MAX_PATH.
#pragma once
#include <cstddef>

// Limits of the plain form: a file's whole path, and a folder to create.
const std::size_t kPlainFileLimit = 260;    // MAX_PATH
const std::size_t kPlainFolderLimit = 248;  // MAX_PATH - 12

// Room of the log's path buffers: a folder of 255 characters under a current
// directory of MAX_PATH, and a file name.
const std::size_t kLogPathChars = 640;

// Writes to `out` (room for `size` characters with the terminating zero)
// the form of `path` that the wide file functions take: the path as given
// when its full path is shorter than `limit`, else that full path in the
// long form ("\\?\C:\..." or "\\?\UNC\server\share\..."); a path already in
// the long or the device form is kept. A relative path is taken relative to
// the current directory. False when the result does not fit.
bool ForFileFunctions(const wchar_t* path, std::size_t limit, wchar_t* out, std::size_t size);
