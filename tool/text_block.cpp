/*
 * Prepares overlay text in two steps: ToCodePage converts and cuts it by character, then
 * MakeTextBlock copies the bytes into the fixed-size block.
 */
#include "text_block.h"

#include <cstring>

namespace tool {

std::string ToCodePage(const std::wstring& text, UINT codePage, size_t maxBytes) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // One character at a time (a surrogate pair is one character), so a
        // cut never splits a double-byte character.
        const size_t n = (IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size()) ? 2 : 1;
        char buf[16];
        const int got = WideCharToMultiByte(codePage, 0, text.data() + i, static_cast<int>(n), buf, sizeof buf,
                                            nullptr, nullptr);
        // The first character that fails or does not fit ends the text: with maxBytes 3, two
        // double-byte characters give 2 bytes.
        if (got <= 0 || out.size() + static_cast<size_t>(got) > maxBytes) break;
        out.append(buf, static_cast<size_t>(got));
        i += n;
    }
    return out;
}

NTGTEN_TEXT_BLOCK MakeTextBlock(int x, int y, const std::string& text, int fontSize, const char* fontName,
                                int visible, uint32_t color) {
    NTGTEN_TEXT_BLOCK block;
    // The zeros also supply the terminators after the copies below.
    std::memset(&block, 0, sizeof block);
    block.x = x;
    block.y = y;
    // Text as long as the field loses its last byte, so a zero remains; this cut counts bytes, not
    // characters.
    std::memcpy(block.text, text.data(), text.size() < sizeof block.text ? text.size() : sizeof block.text - 1);
    block.fontSize = fontSize;
    const size_t fontLen = std::strlen(fontName);
    std::memcpy(block.fontName, fontName, fontLen < sizeof block.fontName ? fontLen : sizeof block.fontName - 1);
    block.visible = visible;
    block.color = color;
    return block;
}

}  // namespace tool
