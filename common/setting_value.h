// Reading a settings value as an integer, and the ranges of the settings
// that have one.
#pragma once
#include <string>

// True and *value set when `text` is a whole number that fits 32 bits:
// decimal, or hexadecimal with the prefix 0x / 0X or $ (up to 8 digits,
// taken as the 32-bit pattern: $FFFFFFFF is -1), optionally signed.
bool ParseSettingInt(const std::wstring& text, int* value);

// What a value outside a setting's range gets.
enum class Outside {
    Refused,  // the setting's default
    Clamped   // the nearer end of the range
};

// The picture wait limit of KLIX_PD (OPTION / PICTURETIMEOUT), in seconds:
// far beyond any real rolled capture.
constexpr int kDefaultPictureTimeoutS = 120;

struct SettingRange {
    const char* key;
    int min;
    int max;
    Outside below;
    Outside above;
    int fallback;       // the default, used for a refused value
    const char* range;  // what the trace line says of a value outside: "outside 2..35"
};

// The row of a ranged setting (CONTRAST, DEBUGLEVEL, DEBUGMAXMB,
// DEBUGKEEPDAYS, PICTURETIMEOUT); null for a key without a range.
const SettingRange* RangeOf(const char* key);

// The value used for `value`: itself inside the range (or when it is the
// default), else the default or the nearer end.
int WithinRange(const SettingRange& range, int value);
