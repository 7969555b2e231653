// The text of a recording: each line is "<body> *<CRC-32 of the body>" and
// ends with CR LF; values inside a call's parentheses are tokens separated
// by ", " (texts quoted, images and arrays bracketed). Shared by the writer
// in KLIXu, the replay of the simulated scanner library and the replay
// command, so that all three read and write one form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rec {

// Version written into the header line ("KLIXREC 1 ...").
const int kFormatVersion = 1;
const char kMagic[] = "KLIXREC";

uint32_t Crc32(const char* data, std::size_t size);
// body + " *" + 8 hexadecimal digits + CR LF.
std::string FinishLine(const std::string& body);
// The body of one line (without its line end); false when the checksum is
// missing or does not match.
bool CheckLine(const std::string& line, std::string* body);

// A text as a quoted token: \" \\ and \xNN for bytes below 0x20 and 0x7F;
// a text cut at its field gets "..." after the closing quote.
void AppendQuoted(std::string& out, const char* text, std::size_t size, bool cut);
// The text of a quoted token; false when `token` is not one.
bool ParseQuoted(const std::string& token, std::string* text, bool* cut);

// Splits "a, b(c, d), [e, f], \"g, h\"" at its top-level separators.
std::vector<std::string> SplitTokens(const std::string& list);
// Position of the parenthesis closing the one at `open`, npos when none
// (quotes and brackets inside are skipped).
std::size_t ClosingParenthesis(const std::string& text, std::size_t open);

// Integers: decimal, any sign. Numbers compare modulo 2^32 where the two
// sides may differ in signedness only.
bool ParseInteger(const std::string& token, long long* value);
bool ParseReal(const std::string& token, double* value);
std::string RealText(double value);

// FNV-1a (64 bits) of `width` bytes of each of `height` rows, `stride`
// bytes apart from the first; the rows in the order they are stored.
uint64_t HashRows(const unsigned char* first, uint32_t width, uint32_t height, std::size_t stride);
std::string HashText(uint64_t hash);  // 16 hexadecimal digits

// The shape of an image as a token: image(WxH,pPITCH,bBITS,#HASH) where
// HASH is the 16-digit hash, "null" (no buffer) or "?" (not readable).
struct ImageShape {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t pitch = 0;
    int bits = 0;
    std::string hash;  // "null", "?" or 16 digits
};
std::string ImageToken(const ImageShape& shape);
bool ParseImageToken(const std::string& token, ImageShape* shape);

// Pixels handed in (pixels(WxH,pPITCH,#HASH)) and their parse.
std::string PixelsToken(uint32_t width, uint32_t height, int32_t pitch, const std::string& hash);

// Base64 of kept image rows.
std::string Base64(const unsigned char* data, std::size_t size);
bool FromBase64(const std::string& text, std::vector<unsigned char>* data);

// Hexadecimal bytes of a record, up to its last byte that is not zero.
std::string RecordToken(const unsigned char* data, std::size_t size);
bool ParseRecordToken(const std::string& token, std::vector<unsigned char>* data);

}  // namespace rec
