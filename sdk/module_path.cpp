/*
 * Records where KLIXu's own file lies and derives folder and 8-bit texts from that path.
 * NoteModulePath fills two global buffers, and must run before anything that builds a path from
 * them; Init calls it ahead of ReadSettings for that reason. Lossy conversion is accepted for log
 * text only, while a folder passed to an 8-bit call must convert exactly or be refused.
 */
#include "module_path.h"
#include "uKLIX_API.h"
#include <algorithm>
#include <cstring>
#include <vector>

wchar_t g_wszModuleFileName[kMaxWidePath] = {};

namespace {

// Converts to the system's code page; false when a character has no exact
// counterpart there (no best-fit look-alikes, no '?').
bool ToAnsiExactly(const std::wstring& text, std::string* out) {
    out->clear();
    if (text.empty()) return true;
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, &lossy);
    // The sizing call already reports a lossy character, so such a text is refused before anything
    // is converted.
    if (n <= 0 || lossy) return false;
    out->assign(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()), &(*out)[0], n,
                        nullptr, &lossy);
    return !lossy;
}

}  // namespace

void NoteModulePath(HINSTANCE instance) {
    std::memset(g_wszModuleFileName, 0, sizeof g_wszModuleFileName);
    const DWORD n = GetModuleFileNameW(instance, g_wszModuleFileName, kMaxWidePath);
    // A return equal to the buffer size means the path was cut off. It is emptied, since a
    // truncated path could name another file.
    if (n == 0 || n >= kMaxWidePath) g_wszModuleFileName[0] = L'\0';
    std::memset(g_szModuleFileName, 0, sizeof g_szModuleFileName);
    const std::string text = LogText(g_wszModuleFileName);
    // At most 1023 characters, so the text keeps its terminating zero.
    std::memcpy(g_szModuleFileName, text.data(), std::min<std::size_t>(text.size(), sizeof g_szModuleFileName - 1));
}

std::wstring ModuleFolderW() {
    const std::wstring path = g_wszModuleFileName;
    const std::size_t slash = path.find_last_of(L"\\/");
    // The separator is kept so that a file name can be appended directly: "C:\App\x.dll" gives
    // "C:\App\".
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::string LogText(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

bool FolderAs8Bit(const std::wstring& folder, std::string* out) {
    if (ToAnsiExactly(folder, out)) return true;
    const DWORD needed = GetShortPathNameW(folder.c_str(), nullptr, 0);
    if (needed == 0) return false;
    std::vector<wchar_t> shortPath(needed + 1, L'\0');
    const DWORD n = GetShortPathNameW(folder.c_str(), shortPath.data(), needed + 1);
    // The sizing call counts the terminating zero, the successful second call does not: for a
    // 9-character short path, needed is 10 and n is 9. A larger n means the path grew in between
    // and did not fit.
    if (n == 0 || n > needed) return false;
    return ToAnsiExactly(std::wstring(shortPath.data(), n), out);
}
