#include "log_text.h"

#include <cwchar>
#include <vector>

namespace tool {

std::wstring StateText(ToolState state, const wchar_t* call) {
    // A null call becomes an empty name, because a wstring must not be built from null.
    const std::wstring name = call ? call : L"";
    switch (state) {
    case ToolState::Ready:
        return L"준비";
    case ToolState::Busy:
        return L"처리 중 : " + name;
    case ToolState::PictureWait:
        return L"취득 대기 중 : " + name;
    case ToolState::Closing:
        return L"종료 중";
    }
    return std::wstring();
}

std::wstring WaitText(WaitFor what, unsigned long elapsedMs, bool lines) {
    wchar_t seconds[32];
    std::swprintf(seconds, 32, L"%lu.%lu", elapsedMs / 1000, elapsedMs % 1000 / 100);
    const bool finger = what == WaitFor::Finger;
    return std::wstring(finger ? L"손가락을" : L"손바닥을") + (lines ? L" 기다리는 중\n" : L" 기다리는 중 : ") + seconds +
           (lines ? L" 초\n(waiting for a " : L" 초 (waiting for a ") + (finger ? L"finger" : L"palm") + L": " +
           seconds + L" s)";
}

std::wstring TimeText(const SYSTEMTIME& t) {
    wchar_t buf[32];
    std::swprintf(buf, 32, L"%02u:%02u:%02u.%03u", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    return buf;
}

std::wstring LogPrefix(const SYSTEMTIME& t) { return TimeText(t) + L" >> "; }

std::wstring CallEntry(const wchar_t* callText, short result) {
    return std::wstring(callText) + std::to_wstring(static_cast<int>(result));
}

std::wstring ClockText(const SYSTEMTIME& t) {
    wchar_t buf[40];
    std::swprintf(buf, 40, L"%04u.%02u.%02u  %02u:%02u . %02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return buf;
}

std::wstring VersionText(bool known, DWORD versionMS, DWORD versionLS) {
    std::wstring text = L"Version : ";
    if (!known) return text;
    wchar_t buf[48];
    // Each half packs two 16-bit numbers, high word first: 0x00010002 and 0x00030004 give 1.2.3.4.
    std::swprintf(buf, 48, L"%d.%d.%d.%d", HIWORD(versionMS), LOWORD(versionMS), HIWORD(versionLS),
                  LOWORD(versionLS));
    return text + buf;
}

std::wstring OwnVersionText() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return VersionText(false, 0, 0);
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data())) return VersionText(false, 0, 0);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &len) || !info ||
        len < sizeof(VS_FIXEDFILEINFO))
        return VersionText(false, 0, 0);
    // `info` points into `data`, so its numbers are used before the vector goes.
    return VersionText(true, info->dwFileVersionMS, info->dwFileVersionLS);
}

}  // namespace tool
