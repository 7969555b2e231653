// Settings file "KLIX.env" beside each DLL: a Windows profile file read key
// by key through GetPrivateProfileStringW. Section and key names are matched
// without regard to case.
#pragma once
#include <string>

// Folder of the module path (with its trailing separator) + "KLIX.env".
// The wide forms take paths whose folder names lie outside the system's
// 8-bit code page; the 8-bit forms are the same over a path in that code page.
std::string SettingsPathFor(const char* moduleFileName);
std::wstring SettingsPathFor(const wchar_t* moduleFileName);
bool SettingsFileExists(const std::string& path);
bool SettingsFileExists(const std::wstring& path);

// Integers: decimal, 0x / 0X or $ hexadecimal; a missing key or junk gives
// the default. Bools are integers (0 false, other numbers true).
int  ReadSettingInt(const std::string& path, const char* section, const char* key, int defaultValue);
int  ReadSettingInt(const std::wstring& path, const char* section, const char* key, int defaultValue);
bool ReadSettingBool(const std::string& path, const char* section, const char* key, bool defaultValue);
bool ReadSettingBool(const std::wstring& path, const char* section, const char* key, bool defaultValue);
// Text as written (blanks around it dropped), in the system's 8-bit code page.
std::string ReadSettingText(const std::string& path, const char* section, const char* key);
std::string ReadSettingText(const std::wstring& path, const char* section, const char* key);

// Reads DEBUGPRINT, DEBUGLEVEL and DEBUGPATH of section DEBUG into the debug
// log's settings (DEBUGPATH with the tag "KLIX" only when not empty), and
// the tracker's test-only section TEST (ReadTestSettings).
// A DEBUGPATH of 256 characters or more (in the 8-bit code page) does not
// fit the folder buffer and is refused as a whole: folder and tag keep what
// they had (no file log at attach) and a trace line starting with
// `traceTag` (such as "[KLIX] ") says so.
void ReadDebugSettings(const std::string& path, const char* traceTag = "");
void ReadDebugSettings(const std::wstring& path, const char* traceTag = "");

// Test only, off in production: section TEST, keys FAILALLOC (the n-th
// tracked allocation counted from here fails as if the heap were exhausted;
// 0 or missing = off) and FAILALLOCCOUNT (that many in a row, default 1),
// handed to SetAllocationFailure. A missing key switches the hook off.
void ReadTestSettings(const std::wstring& path);
