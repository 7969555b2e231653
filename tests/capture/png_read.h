// Reads a PNG file back as 8-bit grey pixels through the Windows Imaging
// Component (any PNG pixel format is converted).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PngPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> grey;  // rows of exactly `width` bytes
    uint8_t At(int x, int y) const { return grey[static_cast<size_t>(y) * width + x]; }
};

// False when the file cannot be read or decoded.
bool ReadPngGrey(const std::string& path, PngPixels& out);
