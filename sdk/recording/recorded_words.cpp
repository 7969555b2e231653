#include "recorded_words.h"

#include <cstring>
#include <vector>

#include "safe_memory.h"

namespace recorder {
namespace {

// More than this is taken for garbage: its shape is written, its rows not read.
const unsigned long long kMaxPixels = 64ull << 20;
const long long kMaxArray = 64;

// Start and row distance of an image's rows, when they can all be read.
bool ImageRows(const void* buffer, long long width, long long height, long long pitch, const unsigned char** first,
               std::size_t* stride) {
    if (!buffer || width <= 0 || height <= 0) return false;
    const unsigned long long w = static_cast<unsigned long long>(width), h = static_cast<unsigned long long>(height);
    const unsigned long long p = static_cast<unsigned long long>(pitch < 0 ? -pitch : pitch);
    const unsigned long long s = p >= w ? p : w;
    if (w * h > kMaxPixels || s > (1ull << 20)) return false;
    const unsigned long long span = (h - 1) * s + w;
    if (!ReadableRange(buffer, static_cast<std::size_t>(span))) return false;
    *first = static_cast<const unsigned char*>(buffer);
    *stride = static_cast<std::size_t>(s);
    return true;
}

std::string HashOf(const void* buffer, long long width, long long height, long long pitch) {
    if (!buffer) return "null";
    const unsigned char* first = nullptr;
    std::size_t stride = 0;
    if (!ImageRows(buffer, width, height, pitch, &first, &stride)) return "?";
    return rec::HashText(rec::HashRows(first, static_cast<uint32_t>(width), static_cast<uint32_t>(height), stride));
}

}  // namespace

void AppendText(std::string& out, const char* text, std::size_t field) {
    std::size_t length = 0;
    bool terminated = false;
    if (!ReadableText(text, field, &length, &terminated)) {
        out += "?";
        return;
    }
    rec::AppendQuoted(out, text, length, !terminated);
}

void AppendImage(std::string& out, const IBSU_ScanImage& image) {
    rec::ImageShape shape;
    shape.width = image.width;
    shape.height = image.height;
    shape.pitch = image.pitch;
    shape.bits = image.bits_per_pixel;
    shape.hash = HashOf(image.buffer, image.width, image.height, image.pitch);
    out += rec::ImageToken(shape);
}

void AppendImageAt(std::string& out, const void* record) {
    if (!ReadableRange(record, sizeof(IBSU_ScanImage))) {
        out += "?";
        return;
    }
    IBSU_ScanImage image;
    std::memcpy(&image, record, sizeof image);
    AppendImage(out, image);
}

void AppendPixels(std::string& out, const void* pixels, long long width, long long height, long long pitch) {
    out += rec::PixelsToken(static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<int32_t>(pitch),
                            HashOf(pixels, width, height, pitch));
}

void AppendInt32At(std::string& out, const void* p) {
    int32_t value = 0;
    if (!ReadableRange(p, sizeof value)) {
        out += "?";
        return;
    }
    std::memcpy(&value, p, sizeof value);
    out += std::to_string(value);
}

void AppendTextAt(std::string& out, const void* p, std::size_t field) { AppendText(out, static_cast<const char*>(p), field); }

void AppendRecordAt(std::string& out, const void* p, std::size_t size) {
    if (!ReadableRange(p, size)) {
        out += "?";
        return;
    }
    out += rec::RecordToken(static_cast<const unsigned char*>(p), size);
}

void AppendHandle(std::string& out, const void* handle) {
    if (!handle) {
        out += "NULL";
        return;
    }
    out += "H" + std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(handle)));
}

void AppendHandleAt(std::string& out, const void* p) {
    void* handle = nullptr;
    if (!ReadableRange(p, sizeof handle)) {
        out += "?";
        return;
    }
    std::memcpy(&handle, p, sizeof handle);
    AppendHandle(out, handle);
}

void AppendQualities(std::string& out, const int* qualities, long long count) {
    if (count < 0 || count > kMaxArray || !ReadableRange(qualities, static_cast<std::size_t>(count) * sizeof(int))) {
        out += "[?]";
        return;
    }
    out += "[";
    for (long long i = 0; i < count; ++i) {
        if (i) out += ",";
        out += std::to_string(qualities[i]);
    }
    out += "]";
}

void AppendSegments(std::string& out, const IBSU_ScanImage* segments, long long count) {
    if (count < 0 || count > kMaxArray ||
        !ReadableRange(segments, static_cast<std::size_t>(count) * sizeof(IBSU_ScanImage))) {
        out += "[?]";
        return;
    }
    out += "[";
    for (long long i = 0; i < count; ++i) {
        if (i) out += ",";
        AppendImage(out, segments[i]);
    }
    out += "]";
}

}  // namespace recorder
