// Numbers typed into the tool's edit boxes.
#pragma once
#include <string>

namespace tool {

// The text as a signed decimal integer (optional sign, digits only, within
// the 32-bit range); `fallback` when it is empty or anything else.
int IntOrDefault(const std::wstring& text, int fallback);

}  // namespace tool
