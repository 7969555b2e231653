// Settings file reader over the profile-string service: it matches section
// and key names without regard to case and drops the blanks around values.
#include "settings.h"
#include "debug_log.h"
#include "mem_mgr.h"
#include "setting_value.h"
#include <windows.h>
#include <cstring>
#include <vector>

namespace {

const char kSettingsFileName[] = "KLIX.env";
// Longest value read; a longer one is cut (and then is no valid number).
const DWORD kMaxValueChars = 1u << 20;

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

// The raw value of one key, grown until it fits; empty when missing.
std::wstring ReadProfileValue(const std::wstring& widePath, const char* section, const char* key) {
    std::wstring wideSection = Widen(section, CP_ACP);
    std::wstring wideKey = Widen(key, CP_ACP);
    std::vector<wchar_t> buffer(256);
    for (;;) {
        DWORD n = GetPrivateProfileStringW(wideSection.c_str(), wideKey.c_str(), L"", buffer.data(),
                                           static_cast<DWORD>(buffer.size()), widePath.c_str());
        // A result of size - 1 means the value was cut to fit.
        if (n + 1 < buffer.size() || buffer.size() >= kMaxValueChars) return std::wstring(buffer.data(), n);
        buffer.assign(buffer.size() * 4, L'\0');
    }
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

bool SettingsFileExists(const std::string& path) { return SettingsFileExists(Widen(path.c_str(), CP_ACP)); }

bool SettingsFileExists(const std::wstring& path) {
    DWORD attr = GetFileAttributesW(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

int ReadSettingInt(const std::string& path, const char* section, const char* key, int defaultValue) {
    return ReadSettingInt(Widen(path.c_str(), CP_ACP), section, key, defaultValue);
}

int ReadSettingInt(const std::wstring& path, const char* section, const char* key, int defaultValue) {
    int value = 0;
    return ParseSettingInt(ReadProfileValue(path, section, key), &value) ? value : defaultValue;
}

bool ReadSettingBool(const std::string& path, const char* section, const char* key, bool defaultValue) {
    return ReadSettingBool(Widen(path.c_str(), CP_ACP), section, key, defaultValue);
}

bool ReadSettingBool(const std::wstring& path, const char* section, const char* key, bool defaultValue) {
    int value = 0;
    return ParseSettingInt(ReadProfileValue(path, section, key), &value) ? value != 0 : defaultValue;
}

std::string ReadSettingText(const std::string& path, const char* section, const char* key) {
    return ReadSettingText(Widen(path.c_str(), CP_ACP), section, key);
}

std::string ReadSettingText(const std::wstring& path, const char* section, const char* key) {
    return ToAnsi(ReadProfileValue(path, section, key));
}

void ReadTestSettings(const std::wstring& path) {
    SetAllocationFailure(ReadSettingInt(path, "TEST", "FAILALLOC", 0), ReadSettingInt(path, "TEST", "FAILALLOCCOUNT", 1));
}

void ReadDebugSettings(const std::string& path, const char* traceTag) {
    ReadDebugSettings(Widen(path.c_str(), CP_ACP), traceTag);
}

void ReadDebugSettings(const std::wstring& path, const char* traceTag) {
    ReadTestSettings(path);
    g_bDebugPrint = ReadSettingBool(path, "DEBUG", "DEBUGPRINT", false);
    g_nDebugLevel = ReadSettingInt(path, "DEBUG", "DEBUGLEVEL", 999);
    std::string folder = ReadSettingText(path, "DEBUG", "DEBUGPATH");
    if (folder.empty()) return;
    // A folder that does not fit the 255-character buffer is refused as a
    // whole: a cut name would log into some other, unintended folder.
    if (folder.size() >= sizeof g_szDebugPath) {
        DebugPrint(1, "%sReadDebugSettings() : DEBUGPATH refused, %d characters (at most 255)\n",
                   traceTag ? traceTag : "", static_cast<int>(folder.size()));
        return;
    }
    std::memset(g_szDebugPath, 0, sizeof g_szDebugPath);
    std::memcpy(g_szDebugPath, folder.data(), folder.size());
    std::memset(g_szDebugTag, 0, sizeof g_szDebugTag);
    std::memcpy(g_szDebugTag, "KLIX", 4);
}
