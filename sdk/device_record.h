// Reading the scanner library's device information record: the serial and
// the product name, each only within its own 128-byte field, and the model
// code and serial text derived from them.
#pragma once
#include <string>

// Longest serial kept: with "Quillomark_", two letters, "_" and the NUL the
// serial text then fits the 142 bytes callers provide.
const std::size_t kMaxSerialChars = 127;
const std::size_t kSerialTextSize = 142;

// Serial from its field at byte 0: up to the first NUL, at most 127 characters.
std::string SerialOfRecord(const unsigned char* record);
// Product name from its field at byte 128: up to the first NUL, at most 128 characters.
std::string ProductOfRecord(const unsigned char* record);
// Two-letter model code of a product name ("FV", "KJ", "WS", "SL", "DN", else "CB").
const char* ModelCodeOf(const std::string& product);
// "Quillomark_<model code>_<serial>", at most 141 characters.
std::string SerialTextOf(const std::string& modelCode, const std::string& serial);
