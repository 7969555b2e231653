#include "profile_text.h"
#include <cstring>

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x1A; }

// [begin, end) of `text` without the blanks around it.
void Trim(const std::wstring& text, std::size_t* begin, std::size_t* end) {
    while (*begin < *end && IsBlank(text[*begin])) ++*begin;
    while (*end > *begin && IsBlank(text[*end - 1])) --*end;
}

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool SameName(const std::wstring& text, std::size_t begin, std::size_t end, const char* name) {
    const std::size_t length = std::strlen(name);
    if (end - begin != length) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (AsciiUpper(text[begin + i]) != AsciiUpper(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

std::wstring ValueOf(const std::wstring& line, std::size_t begin, std::size_t end) {
    Trim(line, &begin, &end);
    if (end - begin >= 2 && (line[begin] == L'"' || line[begin] == L'\'') && line[end - 1] == line[begin]) {
        ++begin;
        --end;
    }
    std::wstring value = line.substr(begin, end - begin);
    const std::size_t nul = value.find(L'\0');
    if (nul != std::wstring::npos) value.resize(nul);
    return value;
}

}  // namespace

bool FindProfileValue(const std::wstring& text, const char* section, const char* key, std::wstring* value) {
    enum { Before, Inside, After } where = Before;
    std::size_t pos = 0;
    while (pos < text.size() && where != After) {
        std::size_t eol = text.find_first_of(L"\r\n", pos);
        if (eol == std::wstring::npos) eol = text.size();
        std::size_t begin = pos, end = eol;
        pos = eol + 1;
        Trim(text, &begin, &end);
        if (begin == end) continue;
        if (text[begin] == L'[') {
            const std::size_t close = text.rfind(L']', end - 1);
            if (close != std::wstring::npos && close > begin) {
                std::size_t nameBegin = begin + 1, nameEnd = close;
                Trim(text, &nameBegin, &nameEnd);
                const bool ours = SameName(text, nameBegin, nameEnd, section);
                if (where == Inside) where = After;
                else if (ours) where = Inside;
                continue;
            }
        }
        if (where != Inside) continue;
        const std::size_t equals = text.find(L'=', begin);
        const bool hasValue = equals != std::wstring::npos && equals < end;
        std::size_t keyEnd = hasValue ? equals : end;
        std::size_t keyBegin = begin;
        Trim(text, &keyBegin, &keyEnd);
        if (!SameName(text, keyBegin, keyEnd, key)) continue;
        if (!hasValue) return false;
        *value = ValueOf(text, equals + 1, end);
        return true;
    }
    return false;
}
