// Reading a settings value as an integer: decimal, or hexadecimal with the
// prefix 0x / 0X or $, optionally signed. Anything else is junk.
#pragma once
#include <string>

// True and *value set when `text` is a whole number that fits 32 bits
// (hexadecimal up to 8 digits, taken as the 32-bit pattern: $FFFFFFFF is -1).
bool ParseSettingInt(const std::wstring& text, int* value);
