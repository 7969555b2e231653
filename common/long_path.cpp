#include "long_path.h"
#include <windows.h>
#include <cwchar>

namespace {

bool StartsWith(const wchar_t* text, const wchar_t* prefix) {
    return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

// Puts `prefix` in front of the `n` characters of `out` (in place).
bool Prefix(const wchar_t* prefix, std::size_t skip, wchar_t* out, std::size_t n, std::size_t size) {
    const std::size_t p = std::wcslen(prefix);
    if (p + n - skip + 1 > size) return false;
    std::wmemmove(out + p, out + skip, n - skip + 1);
    std::wmemcpy(out, prefix, p);
    return true;
}

}  // namespace

bool ForFileFunctions(const wchar_t* path, std::size_t limit, wchar_t* out, std::size_t size) {
    const std::size_t given = std::wcslen(path);
    if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) {
        if (given + 1 > size) return false;
        std::wmemcpy(out, path, given + 1);
        return true;
    }
    // The plain form is limited by the whole path the system makes of it.
    const DWORD n = GetFullPathNameW(path, static_cast<DWORD>(size), out, nullptr);
    if (n == 0 || n >= size) return false;
    if (n < limit) {
        if (given + 1 > size) return false;
        std::wmemcpy(out, path, given + 1);
        return true;
    }
    // The long form takes no "." or ".." and no '/': the full path has none.
    if (StartsWith(out, L"\\\\")) return Prefix(L"\\\\?\\UNC\\", 2, out, n, size);
    return Prefix(L"\\\\?\\", 0, out, n, size);
}
