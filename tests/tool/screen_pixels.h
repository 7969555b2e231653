// Pixels read back from a device context (the screen, a window's DC) into
// a top-down 32-bit copy, 0x00RRGGBB each.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

namespace tooltest {

// `w` x `h` pixels at (x, y) of `source`; empty when no copy can be made.
std::vector<uint32_t> CopyPixels(HDC source, int x, int y, int w, int h);
// The same of a rectangle of the screen.
std::vector<uint32_t> ScreenPixels(const RECT& rc);

}  // namespace tooltest
