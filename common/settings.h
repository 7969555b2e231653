// Settings file "KLIX.env" beside each DLL: a Windows profile file, read
// whole, decoded in whichever encoding it was saved (text_encoding.h) and
// looked up key by key by the rules of the system's profile-string service
// (profile_text.h). Section and key names are matched without regard to case.
#pragma once
#include "text_encoding.h"
#include <windows.h>
#include <string>

// Folder of the module path (with its trailing separator) + "KLIX.env".
// The wide forms take paths whose folder names lie outside the system's
// 8-bit code page; the 8-bit forms are the same over a path in that code page.
std::string SettingsPathFor(const char* moduleFileName);
std::wstring SettingsPathFor(const wchar_t* moduleFileName);
// The same from the module itself, through its wide file name.
std::wstring SettingsPathFor(HMODULE module);
bool SettingsFileExists(const std::string& path);
bool SettingsFileExists(const std::wstring& path);

// A file larger than this is no settings file: it is read as one without keys.
const unsigned kMaxSettingsFileBytes = 1u << 20;

// One reading of a settings file. A missing, unreadable or too large file
// has no keys.
class TSettingsFile {
public:
    explicit TSettingsFile(const std::wstring& path);
    explicit TSettingsFile(const std::string& path);  // a path in the system's code page
    TextEncoding Encoding() const { return FEncoding; }

    // The value as written (blanks and one pair of quotes around it dropped);
    // empty when missing.
    std::wstring Text(const char* section, const char* key) const;
    // The same in the system's 8-bit code page.
    std::string AnsiText(const char* section, const char* key) const;
    // Integers: decimal, 0x / 0X or $ hexadecimal; a missing key or junk gives
    // the default. Bools are integers (0 false, other numbers true).
    int Int(const char* section, const char* key, int defaultValue) const;
    bool Bool(const char* section, const char* key, bool defaultValue) const;

private:
    TextEncoding FEncoding = TextEncoding::CodePage;
    std::wstring FText;
};

// One key from the file at `path` (a reading of the whole file each).
int  ReadSettingInt(const std::string& path, const char* section, const char* key, int defaultValue);
int  ReadSettingInt(const std::wstring& path, const char* section, const char* key, int defaultValue);
bool ReadSettingBool(const std::string& path, const char* section, const char* key, bool defaultValue);
bool ReadSettingBool(const std::wstring& path, const char* section, const char* key, bool defaultValue);
std::string ReadSettingText(const std::string& path, const char* section, const char* key);
std::string ReadSettingText(const std::wstring& path, const char* section, const char* key);

// The value to use for a ranged setting (setting_value.h) read as `read`,
// `checked` being the value the range applies to (`read` cut to 8 bits for
// CONTRAST, else `read`). A value outside writes the trace line
// "<traceTag><function>() : <KEY>=<read>[ (<checked> in 8 bits)] <range> -> <used> used".
int RangedSetting(const char* traceTag, const char* function, const char* key, int read, int checked);

// Reads section DEBUG into the debug log's settings: DEBUGPRINT,
// DEBUGLEVEL, DEBUGFRAMES, DEBUGMAXMB, DEBUGKEEPDAYS and DEBUGPATH (with the
// tag "KLIX", only when not empty), and the tracker's test-only section TEST
// (ReadTestSettings). `traceTag` (such as "[KLIX] ") starts the trace lines
// of values refused or clamped, written once the log has its settings, and
// the log's own lines.
// A DEBUGPATH of 256 characters or more does not fit the folder buffer and
// is refused as a whole: folder and tag keep what they had (no file log at
// attach) and a trace line says so.
void ReadDebugSettings(const TSettingsFile& file, const char* traceTag = "");
void ReadDebugSettings(const std::string& path, const char* traceTag = "");
void ReadDebugSettings(const std::wstring& path, const char* traceTag = "");

// Test only, off in production: section TEST, keys FAILALLOC (the n-th
// tracked allocation counted from here fails as if the heap were exhausted;
// 0 or missing = off) and FAILALLOCCOUNT (that many in a row, default 1),
// handed to SetAllocationFailure. A missing key switches the hook off.
void ReadTestSettings(const TSettingsFile& file);
