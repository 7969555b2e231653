// Settings file "KLIX.env" beside each DLL: a Windows profile file read key
// by key through GetPrivateProfileStringW. Section and key names are matched
// without regard to case.
#pragma once
#include <string>

// Folder of the module path (with its trailing separator) + "KLIX.env".
std::string SettingsPathFor(const char* moduleFileName);
bool SettingsFileExists(const std::string& path);

// Integers: decimal, 0x / 0X or $ hexadecimal; a missing key or junk gives
// the default. Bools are integers (0 false, other numbers true).
int  ReadSettingInt(const std::string& path, const char* section, const char* key, int defaultValue);
bool ReadSettingBool(const std::string& path, const char* section, const char* key, bool defaultValue);
// Text as written (blanks around it dropped), in the system's 8-bit code page.
std::string ReadSettingText(const std::string& path, const char* section, const char* key);

// Reads DEBUGPRINT, DEBUGLEVEL and DEBUGPATH of section DEBUG into the debug
// log's settings (DEBUGPATH with the tag "KLIX" only when not empty).
// A DEBUGPATH of 256 characters or more (in the 8-bit code page) does not
// fit the folder buffer and is refused as a whole: folder and tag keep what
// they had (no file log at attach) and a trace line starting with
// `traceTag` (such as "[KLIX] ") says so.
void ReadDebugSettings(const std::string& path, const char* traceTag = "");
