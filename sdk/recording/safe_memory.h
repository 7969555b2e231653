// Reading memory the recording only looks at: a client's or the scanner
// library's pointer may be garbage, and the recording must never fault
// where the call without it would not. A range is read only when every page
// of it is committed and readable.
#pragma once
#include <cstddef>

// Every byte of [p, p + size) lies in readable pages.
bool ReadableRange(const void* p, std::size_t size);
// The length of a text within `field` bytes, reading page by page: false
// when its first byte is not readable; `terminated` false when no
// terminator came within the field or before an unreadable page.
bool ReadableText(const char* p, std::size_t field, std::size_t* length, bool* terminated);
