// UTF-8 of a wide text, for test output and comparisons. Header only: the
// scenario child programs use it without the test support library.
#pragma once
#include <windows.h>

#include <string>

namespace klixtest {

inline std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace klixtest
