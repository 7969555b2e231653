#include "text_encoding.h"
#include <windows.h>

namespace {

bool StartsWith(const std::string& bytes, const char* mark, std::size_t length) {
    return bytes.size() >= length && bytes.compare(0, length, mark, length) == 0;
}

// MB_ERR_INVALID_CHARS makes a strict reading fail on the first invalid byte.
std::wstring Convert(UINT codePage, DWORD flags, const char* bytes, std::size_t size, bool* ok) {
    *ok = true;
    if (size == 0) return std::wstring();
    const int length = static_cast<int>(size);
    const int n = MultiByteToWideChar(codePage, flags, bytes, length, nullptr, 0);
    if (n <= 0) {
        *ok = false;
        return std::wstring();
    }
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, flags, bytes, length, &out[0], n);
    return out;
}

std::wstring FromUtf16(const std::string& bytes, bool little) {
    std::wstring out;
    out.reserve((bytes.size() - 2) / 2);
    // An odd last byte is no character.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
        const unsigned hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
        out += static_cast<wchar_t>(lo | (hi << 8));
    }
    return out;
}

bool HasHighByte(const std::string& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) > 0x7F) return true;
    return false;
}

}  // namespace

std::wstring DecodeText(const std::string& bytes, TextEncoding* found) {
    TextEncoding encoding = TextEncoding::CodePage;
    std::wstring text;
    bool ok = true;
    if (StartsWith(bytes, "\xFF\xFE", 2)) {
        encoding = TextEncoding::Utf16Le;
        text = FromUtf16(bytes, true);
    } else if (StartsWith(bytes, "\xFE\xFF", 2)) {
        encoding = TextEncoding::Utf16Be;
        text = FromUtf16(bytes, false);
    } else if (StartsWith(bytes, "\xEF\xBB\xBF", 3)) {
        // Marked UTF-8: an invalid byte reads as U+FFFD.
        encoding = TextEncoding::Utf8Bom;
        text = Convert(CP_UTF8, 0, bytes.data() + 3, bytes.size() - 3, &ok);
    } else {
        if (HasHighByte(bytes)) {
            text = Convert(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), bytes.size(), &ok);
            if (ok) encoding = TextEncoding::Utf8;
        }
        if (encoding == TextEncoding::CodePage) text = Convert(CP_ACP, 0, bytes.data(), bytes.size(), &ok);
    }
    if (found) *found = encoding;
    return text;
}
