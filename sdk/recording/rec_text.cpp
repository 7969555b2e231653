#include "rec_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rec {
namespace {

const char kHex[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The CRC-32 table (polynomial 0xEDB88320), made by the compiler.
struct CrcTable {
    uint32_t v[256];
    constexpr CrcTable() : v() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            v[i] = c;
        }
    }
};
constexpr CrcTable kCrcTable;

// Skips a quoted token starting at `i` (the opening quote); returns the
// position after the closing quote, npos when it does not close.
std::size_t SkipQuoted(const std::string& text, std::size_t i) {
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return std::string::npos;
}

}  // namespace

uint32_t Crc32(const char* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        crc = kCrcTable.v[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string FinishLine(const std::string& body) {
    char tail[16];
    std::snprintf(tail, sizeof tail, " *%08X\r\n", static_cast<unsigned>(Crc32(body.data(), body.size())));
    return body + tail;
}

bool CheckLine(const std::string& line, std::string* body) {
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
    if (end < 10 || line[end - 10] != ' ' || line[end - 9] != '*') return false;
    uint32_t want = 0;
    for (std::size_t i = end - 8; i < end; ++i) {
        const int v = HexValue(line[i]);
        if (v < 0) return false;
        want = want << 4 | static_cast<uint32_t>(v);
    }
    if (Crc32(line.data(), end - 10) != want) return false;
    body->assign(line, 0, end - 10);
    return true;
}

void AppendQuoted(std::string& out, const char* text, std::size_t size, bool cut) {
    out += '"';
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += cut ? "\"..." : "\"";
}

bool ParseQuoted(const std::string& token, std::string* text, bool* cut) {
    if (token.empty() || token[0] != '"') return false;
    const std::size_t end = SkipQuoted(token, 0);
    if (end == std::string::npos) return false;
    const std::string rest = token.substr(end);
    if (!rest.empty() && rest != "...") return false;
    *cut = rest == "...";
    text->clear();
    for (std::size_t i = 1; i + 1 < end; ++i) {
        if (token[i] != '\\') {
            *text += token[i];
            continue;
        }
        ++i;
        if (token[i] == 'x' && i + 2 < end) {
            const int hi = HexValue(token[i + 1]), lo = HexValue(token[i + 2]);
            if (hi < 0 || lo < 0) return false;
            *text += static_cast<char>(hi << 4 | lo);
            i += 2;
        } else {
            *text += token[i];
        }
    }
    return true;
}

std::size_t ClosingParenthesis(const std::string& text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = SkipQuoted(text, i);
            if (i == std::string::npos) return std::string::npos;
            --i;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            if (--depth == 0) return c == ')' ? i : std::string::npos;
        }
    }
    return std::string::npos;
}

std::vector<std::string> SplitTokens(const std::string& list) {
    std::vector<std::string> tokens;
    if (list.empty()) return tokens;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const char c = list[i];
        if (c == '"') {
            const std::size_t end = SkipQuoted(list, i);
            if (end == std::string::npos) break;
            i = end - 1;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 0) {
            tokens.push_back(list.substr(start, i - start));
            start = i + 1;
            while (start < list.size() && list[start] == ' ') ++start;
            i = start - 1;
        }
    }
    tokens.push_back(list.substr(start));
    return tokens;
}

bool ParseInteger(const std::string& token, long long* value) {
    if (token.empty()) return false;
    const char* s = token.c_str();
    char* end = nullptr;
    errno = 0;
    if (token[0] == '-') {
        const long long v = std::strtoll(s, &end, 10);
        if (errno || *end) return false;
        *value = v;
    } else {
        if (token[0] < '0' || token[0] > '9') return false;
        const unsigned long long v = std::strtoull(s, &end, 10);
        if (errno || *end) return false;
        *value = static_cast<long long>(v);
    }
    return true;
}

bool ParseReal(const std::string& token, double* value) {
    if (token.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(token.c_str(), &end);
    return *end == 0;
}

std::string RealText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

uint64_t HashRows(const unsigned char* first, uint32_t width, uint32_t height, std::size_t stride) {
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = first + static_cast<std::size_t>(y) * stride;
        for (uint32_t x = 0; x < width; ++x) {
            hash ^= row[x];
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

std::string HashText(uint64_t hash) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(hash));
    return text;
}

std::string ImageToken(const ImageShape& shape) {
    char text[96];
    std::snprintf(text, sizeof text, "image(%ux%u,p%d,b%d,#", shape.width, shape.height, shape.pitch, shape.bits);
    return text + shape.hash + ")";
}

bool ParseImageToken(const std::string& token, ImageShape* shape) {
    unsigned w = 0, h = 0;
    int pitch = 0, bits = 0, used = 0;
    if (std::sscanf(token.c_str(), "image(%ux%u,p%d,b%d,#%n", &w, &h, &pitch, &bits, &used) != 4 || used <= 0)
        return false;
    if (token.back() != ')') return false;
    shape->width = w;
    shape->height = h;
    shape->pitch = pitch;
    shape->bits = bits;
    shape->hash = token.substr(static_cast<std::size_t>(used), token.size() - 1 - static_cast<std::size_t>(used));
    return !shape->hash.empty();
}

std::string PixelsToken(uint32_t width, uint32_t height, int32_t pitch, const std::string& hash) {
    char text[80];
    std::snprintf(text, sizeof text, "pixels(%ux%u,p%d,#", width, height, pitch);
    return text + hash + ")";
}

std::string Base64(const unsigned char* data, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const uint32_t a = data[i];
        const uint32_t b = i + 1 < size ? data[i + 1] : 0;
        const uint32_t c = i + 2 < size ? data[i + 2] : 0;
        const uint32_t v = a << 16 | b << 8 | c;
        out += kBase64[v >> 18 & 63];
        out += kBase64[v >> 12 & 63];
        out += i + 1 < size ? kBase64[v >> 6 & 63] : '=';
        out += i + 2 < size ? kBase64[v & 63] : '=';
    }
    return out;
}

bool FromBase64(const std::string& text, std::vector<unsigned char>* data) {
    data->clear();
    if (text.size() % 4) return false;
    data->reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad) return false;
            v[k] = Base64Value(c);
            if (v[k] < 0) return false;
        }
        const uint32_t word = static_cast<uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        data->push_back(static_cast<unsigned char>(word >> 16));
        if (pad < 2) data->push_back(static_cast<unsigned char>(word >> 8));
        if (pad < 1) data->push_back(static_cast<unsigned char>(word));
    }
    return true;
}

std::string RecordToken(const unsigned char* data, std::size_t size) {
    std::size_t used = size;
    while (used > 0 && data[used - 1] == 0) --used;
    std::string out = "hex(" + std::to_string(size) + "):";
    for (std::size_t i = 0; i < used; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 15];
    }
    return out;
}

bool ParseRecordToken(const std::string& token, std::vector<unsigned char>* data) {
    unsigned size = 0;
    int used = 0;
    if (std::sscanf(token.c_str(), "hex(%u):%n", &size, &used) != 1 || used <= 0) return false;
    const std::size_t digits = token.size() - static_cast<std::size_t>(used);
    if (digits % 2 || digits / 2 > size || size > (1u << 20)) return false;
    data->assign(size, 0);
    for (std::size_t i = 0; i < digits / 2; ++i) {
        const int hi = HexValue(token[used + 2 * i]), lo = HexValue(token[used + 2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        (*data)[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return true;
}

}  // namespace rec
