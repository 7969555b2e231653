// Settings file reader: the whole file read once, then key by key.
#include "settings.h"
#include "debug_log.h"
#include "mem_mgr.h"
#include "profile_text.h"
#include "setting_value.h"
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

namespace {

const char kSettingsFileName[] = "KLIX.env";

std::wstring Widen(const char* text, UINT codePage) {
    int n = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, &out[0], n);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

std::string ToAnsi(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()),
                                nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n,
                        nullptr, nullptr);
    return out;
}

// The file's bytes; empty when it is missing, unreadable or too large.
std::string ReadBytes(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxSettingsFileBytes) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        if (!ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr)) got = 0;
        bytes.resize(got);
    }
    CloseHandle(h);
    return bytes;
}

}  // namespace

std::string SettingsPathFor(const char* moduleFileName) {
    std::string module = moduleFileName ? moduleFileName : "";
    std::size_t slash = module.find_last_of("\\/:");
    // A bare name would send the profile service to the Windows folder.
    if (slash == std::string::npos) return std::string(".\\") + kSettingsFileName;
    return module.substr(0, slash + 1) + kSettingsFileName;
}

std::wstring SettingsPathFor(const wchar_t* moduleFileName) {
    std::wstring module = moduleFileName ? moduleFileName : L"";
    std::size_t slash = module.find_last_of(L"\\/:");
    const std::wstring fileName = Widen(kSettingsFileName, CP_ACP);
    if (slash == std::wstring::npos) return L".\\" + fileName;
    return module.substr(0, slash + 1) + fileName;
}

std::wstring SettingsPathFor(HMODULE module) {
    // The longest path the system hands out, with its terminating zero.
    std::vector<wchar_t> name(32768, L'\0');
    const DWORD n = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0 || n >= name.size()) name[0] = L'\0';
    return SettingsPathFor(name.data());
}

bool SettingsFileExists(const std::string& path) { return SettingsFileExists(Widen(path.c_str(), CP_ACP)); }

bool SettingsFileExists(const std::wstring& path) {
    DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// Without memory for the text the file reads as one without keys.
TSettingsFile::TSettingsFile(const std::wstring& path) {
    try {
        FText = DecodeText(ReadBytes(path), &FEncoding);
    } catch (const std::bad_alloc&) {
        FText.clear();
    }
}

TSettingsFile::TSettingsFile(const std::string& path) : TSettingsFile(Widen(path.c_str(), CP_ACP)) {}

std::wstring TSettingsFile::Text(const char* section, const char* key) const {
    std::wstring value;
    return FindProfileValue(FText, section, key, &value) ? value : std::wstring();
}

std::string TSettingsFile::AnsiText(const char* section, const char* key) const { return ToAnsi(Text(section, key)); }

int TSettingsFile::Int(const char* section, const char* key, int defaultValue) const {
    int value = 0;
    return ParseSettingInt(Text(section, key), &value) ? value : defaultValue;
}

bool TSettingsFile::Bool(const char* section, const char* key, bool defaultValue) const {
    int value = 0;
    return ParseSettingInt(Text(section, key), &value) ? value != 0 : defaultValue;
}

int ReadSettingInt(const std::string& path, const char* section, const char* key, int defaultValue) {
    return TSettingsFile(path).Int(section, key, defaultValue);
}

int ReadSettingInt(const std::wstring& path, const char* section, const char* key, int defaultValue) {
    return TSettingsFile(path).Int(section, key, defaultValue);
}

bool ReadSettingBool(const std::string& path, const char* section, const char* key, bool defaultValue) {
    return TSettingsFile(path).Bool(section, key, defaultValue);
}

bool ReadSettingBool(const std::wstring& path, const char* section, const char* key, bool defaultValue) {
    return TSettingsFile(path).Bool(section, key, defaultValue);
}

std::string ReadSettingText(const std::string& path, const char* section, const char* key) {
    return TSettingsFile(path).AnsiText(section, key);
}

std::string ReadSettingText(const std::wstring& path, const char* section, const char* key) {
    return TSettingsFile(path).AnsiText(section, key);
}

int RangedSetting(const char* traceTag, const char* function, const char* key, int read, int checked) {
    const SettingRange* range = RangeOf(key);
    if (!range) return checked;
    const int used = WithinRange(*range, checked);
    if (used == checked) return used;
    char cut[48] = "";
    if (read != checked) std::snprintf(cut, sizeof cut, " (%d in 8 bits)", checked);
    DebugPrint(1, "%s%s() : %s=%d%s %s -> %d used\n", traceTag ? traceTag : "", function, key, read, cut,
               range->range, used);
    return used;
}

void ReadTestSettings(const TSettingsFile& file) {
#ifdef KLIX_TEST_HOOKS
    SetAllocationFailure(file.Int("TEST", "FAILALLOC", 0), file.Int("TEST", "FAILALLOCCOUNT", 1));
#else
    (void)file;  // a release build reads no TEST section
#endif
}

void ReadDebugSettings(const std::string& path, const char* traceTag) {
    ReadDebugSettings(TSettingsFile(path), traceTag);
}

void ReadDebugSettings(const std::wstring& path, const char* traceTag) {
    ReadDebugSettings(TSettingsFile(path), traceTag);
}

void ReadDebugSettings(const TSettingsFile& file, const char* traceTag) {
    const char* tag = traceTag ? traceTag : "";
    ReadTestSettings(file);
    SetDebugLogTag(tag);
    g_bDebugPrint = file.Bool("DEBUG", "DEBUGPRINT", false);
    g_bDebugFrames = file.Bool("DEBUG", "DEBUGFRAMES", false);
    const int level = file.Int("DEBUG", "DEBUGLEVEL", 999);
    const int maxMB = file.Int("DEBUG", "DEBUGMAXMB", kDefaultDebugMaxMB);
    const int keepDays = file.Int("DEBUG", "DEBUGKEEPDAYS", kDefaultDebugKeepDays);
    // The values first, silently; the lines about them once they are all in place.
    g_nDebugLevel = WithinRange(*RangeOf("DEBUGLEVEL"), level);
    g_nDebugMaxMB = WithinRange(*RangeOf("DEBUGMAXMB"), maxMB);
    g_nDebugKeepDays = WithinRange(*RangeOf("DEBUGKEEPDAYS"), keepDays);
    // A folder that does not fit the 255-character buffer is refused as a
    // whole: a cut name would log into some other, unintended folder.
    const std::wstring folder = file.Text("DEBUG", "DEBUGPATH");
    const bool fits = folder.size() < sizeof g_wszDebugPath / sizeof g_wszDebugPath[0];
    if (!folder.empty() && fits) {
        std::memset(g_wszDebugPath, 0, sizeof g_wszDebugPath);
        std::wmemcpy(g_wszDebugPath, folder.data(), folder.size());
        std::memset(g_szDebugTag, 0, sizeof g_szDebugTag);
        std::memcpy(g_szDebugTag, "KLIX", 4);
    }
    if (!fits)
        DebugPrint(1, "%sReadDebugSettings() : DEBUGPATH refused, %d characters (at most 255)\n", tag,
                   static_cast<int>(folder.size()));
    RangedSetting(tag, "ReadDebugSettings", "DEBUGLEVEL", level, level);
    RangedSetting(tag, "ReadDebugSettings", "DEBUGMAXMB", maxMB, maxMB);
    RangedSetting(tag, "ReadDebugSettings", "DEBUGKEEPDAYS", keepDays, keepDays);
}
