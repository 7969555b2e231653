// KLIXu's own path in both forms: the wide one that every file function
// uses (folder names outside the system's 8-bit code page work), and its
// 8-bit form for log lines (characters outside the code page show as '?').
#pragma once
#include <windows.h>
#include <string>

// Longest path the system hands out (with its terminating zero).
const DWORD kMaxWidePath = 32768;

extern wchar_t g_wszModuleFileName[kMaxWidePath];  // full path of KLIXu's own file

// Fills g_wszModuleFileName and g_szModuleFileName from the module instance.
void NoteModulePath(HINSTANCE instance);

// Folder of g_wszModuleFileName with its trailing separator.
std::wstring ModuleFolderW();

// 8-bit text (system code page) of a wide text, for log lines only.
std::string LogText(const std::wstring& text);

// The 8-bit form of a folder for a call that takes 8-bit texts: the text in
// the system's code page when every character has one, else the folder's
// short (8.3) form when that one converts exactly; false when neither does.
bool FolderAs8Bit(const std::wstring& folder, std::string* out);
