#include "setting_value.h"
#include "debug_log.h"
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

int DigitValue(wchar_t c, int base) {
    int d = -1;
    if (c >= L'0' && c <= L'9') d = c - L'0';
    else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
    // A letter in decimal text fails here: 'a' gives 10, which is not below 10.
    return d < base ? d : -1;
}

// The settings with a range. CONTRAST is checked after its cut to 8 bits and
// clamped as NTGTEN_FINGER_optimizeContrast clamps; a DEBUGLEVEL that selects
// no level in use (4 to 998, above 999) would write nothing with the log on.
const SettingRange kRanges[] = {
    // key            min      max    below              above              default                 range
    {"CONTRAST",      2,       35,    Outside::Clamped,  Outside::Clamped,  2,                      "outside 2..35"},
    {"DEBUGLEVEL",    INT_MIN, 3,     Outside::Refused,  Outside::Refused,  999,                    "writes no level (3 or below, or 999)"},
    {"DEBUGMAXMB",    0,       1024,  Outside::Refused,  Outside::Clamped,  kDefaultDebugMaxMB,     "outside 0..1024"},
    {"DEBUGKEEPDAYS", 0,       3650,  Outside::Refused,  Outside::Clamped,  kDefaultDebugKeepDays,  "outside 0..3650"},
    {"PICTURETIMEOUT", 1,      3600,  Outside::Refused,  Outside::Clamped,  kDefaultPictureTimeoutS, "outside 1..3600"},
};

}  // namespace

const SettingRange* RangeOf(const char* key) {
    for (const SettingRange& row : kRanges)
        if (std::strcmp(row.key, key) == 0) return &row;
    return nullptr;
}

int WithinRange(const SettingRange& range, int value) {
    if (value == range.fallback) return value;
    if (value < range.min) return range.below == Outside::Clamped ? range.min : range.fallback;
    if (value > range.max) return range.above == Outside::Clamped ? range.max : range.fallback;
    return value;
}

bool ParseSettingInt(const std::wstring& text, int* value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    int base = 10;
    if (i < text.size() && text[i] == L'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
        base = 16;
        i += 2;
    }
    // Rejects empty text, a lone sign and a bare prefix such as "0x".
    if (i == text.size()) return false;
    // Decimal must fit a signed 32-bit value; hexadecimal is a 32-bit pattern.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        int d = DigitValue(text[i], base);
        if (d < 0) return false;
        magnitude = magnitude * base + static_cast<unsigned>(d);
        // Checking after each digit keeps the 64-bit product from overflowing, however long the
        // text.
        if (magnitude > limit) return false;
    }
    std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
    // Unsigned negation also handles -2147483648: 0x80000000 maps to itself.
    if (negative) bits = 0u - bits;
    *value = static_cast<int>(bits);
    return true;
}
