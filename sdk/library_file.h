// What kind of file the scanner library is, read from its PE headers: told
// when the system refuses to load it, so that a library of the other width
// (a 32-bit IBScanUltimate.dll beside the 64-bit KLIXu, or the reverse) is
// told apart from a file that is no DLL at all.
#pragma once
#include <windows.h>

enum class LibraryFileKind {
    ThisWidth,   // a DLL for the width KLIXu was built for
    OtherWidth,  // a DLL for the other width
    NoDll        // unreadable, not a PE file, or a PE file that is no DLL of either width
};

LibraryFileKind ReadLibraryFileKind(const wchar_t* path);

// The width a kind names, for the log ("32-bit", "64-bit", "no DLL").
const char* LibraryFileKindText(LibraryFileKind kind);
