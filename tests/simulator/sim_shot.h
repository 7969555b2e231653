// Screenshots of a window for the window tests: the pixels as drawn, and a
// colour PNG written with the Windows Imaging Component.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> bgr;  // 0x00RRGGBB per pixel, top row first
    uint32_t At(int x, int y) const { return bgr[size_t(y) * width + x]; }
    // Pixels of a rectangle whose colour is within `tol` of rgb (0x00RRGGBB).
    int CountNear(uint32_t rgb, int tol, RECT r) const;
};

Shot Capture(HWND hwnd);
bool SavePng(const Shot& shot, const std::string& path);
// 0x00BBGGRR (the library's colours) as 0x00RRGGBB.
inline uint32_t Rgb(uint32_t bbggrr) {
    return ((bbggrr & 0xFF) << 16) | (bbggrr & 0xFF00) | ((bbggrr >> 16) & 0xFF);
}
