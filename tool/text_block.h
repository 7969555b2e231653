// The text overlay's 184-byte argument block.
#pragma once
#include <windows.h>

#include <string>

#include "NTGTEN_API.h"

namespace tool {

// `text` in `codePage`, cut after the last whole character that fits in
// `maxBytes` bytes.
std::string ToCodePage(const std::wstring& text, UINT codePage, size_t maxBytes);

// A zeroed block filled with the given fields. Text and font name are cut to
// leave their fields zero-terminated (127 and 31 bytes at most).
NTGTEN_TEXT_BLOCK MakeTextBlock(int x, int y, const std::string& text, int fontSize, const char* fontName,
                                int visible, uint32_t color);

}  // namespace tool
