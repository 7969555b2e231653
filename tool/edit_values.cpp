/*
 * Parses an optionally signed decimal integer strictly: empty text, a lone sign, a space or any
 * other non-digit gives the fallback.
 */
#include "edit_values.h"

#include <climits>

namespace tool {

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

}  // namespace tool
