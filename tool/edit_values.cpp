#include "edit_values.h"

#include <windows.h>

#include <climits>

namespace tool {

const TypedField kJobKindField = {L"작업 종류", L"job kind", 1, 14, 1};
const TypedField kContrastField = {L"대비", L"contrast", 2, 35, 2};
const TypedField kKeyField = {L"키 값", L"key", 0, 255, 0};

int IntOrDefault(const std::wstring& text, int fallback) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    if (i == text.size()) return fallback;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return fallback;
        value = value * 10 + (text[i] - L'0');
        // One past INT_MAX passes here so that -2147483648 still parses; stopping now also keeps
        // value from overflowing.
        if (value > static_cast<long long>(INT_MAX) + 1) return fallback;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return fallback;
    return static_cast<int>(value);
}

bool CheckTyped(const TypedField& field, const std::wstring& text, int* value, std::wstring* refusal) {
    if (text.empty()) {
        *value = field.emptyValue;
        return true;
    }
    // Two different fallbacks tell "not a number" from a number that happens
    // to equal one of them.
    const int a = IntOrDefault(text, INT_MIN), b = IntOrDefault(text, INT_MAX);
    if (a == b && a >= field.lowest && a <= field.highest) {
        *value = a;
        return true;
    }
    const std::wstring lo = std::to_wstring(field.lowest), hi = std::to_wstring(field.highest);
    *refusal = std::wstring(field.korean) + L" 값 \"" + text + L"\" 은(는) 보낼 수 없습니다.\n" + lo + L" ~ " + hi +
               L" 사이의 정수를 입력하십시오.\n(" + field.english + L" \"" + text +
               L"\" is not sent: type a whole number from " + lo + L" to " + hi + L".)";
    return false;
}

bool CheckOverlayText(const std::wstring& text, unsigned codePage, size_t maxBytes, std::string* bytes,
                      std::wstring* refusal) {
    bytes->clear();
    const std::wstring max = std::to_wstring(maxBytes);
    if (!text.empty()) {
        BOOL usedDefault = FALSE;
        // UTF-7 and UTF-8 take no default-character flag; the tool's code pages are 8-bit ones.
        const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, &usedDefault);
        if (n <= 0 || usedDefault) {
            *refusal = L"오버레이 글자 \"" + text +
                       L"\" 에 이 시스템의 코드 페이지로 보낼 수 없는 글자가 있습니다.\n(The overlay text has characters "
                       L"the system's code page cannot carry: it is not sent.)";
            return false;
        }
        if (static_cast<size_t>(n) > maxBytes) {
            *refusal = L"오버레이 글자 \"" + text + L"\" 이(가) 너무 깁니다: " + std::to_wstring(n) +
                       L" 바이트, 최대 " + max + L" 바이트.\n(The overlay text is " + std::to_wstring(n) +
                       L" bytes long, at most " + max + L" fit: it is not sent.)";
            return false;
        }
        bytes->resize(static_cast<size_t>(n));
        WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), &(*bytes)[0],
                            n, nullptr, nullptr);
    }
    return true;
}

}  // namespace tool
