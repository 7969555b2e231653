// The text of a settings file from its bytes, in whichever encoding an editor
// saved it: UTF-16 with its byte-order mark (either byte order), UTF-8 with
// or without its mark, or the system's 8-bit code page (949 on a Korean
// station).
#pragma once
#include <string>

enum class TextEncoding { Utf16Le, Utf16Be, Utf8Bom, Utf8, CodePage };

// Without a mark, bytes that are valid UTF-8 and include one above 0x7F are
// taken as UTF-8: Hangul in code page 949 (lead bytes 0x81-0xFE, mostly
// 0xB0-0xC8, which UTF-8 only uses inside a character) is hardly ever valid
// UTF-8. Everything else is read in the system's code page; pure ASCII reads
// the same either way.
std::wstring DecodeText(const std::string& bytes, TextEncoding* found = nullptr);
