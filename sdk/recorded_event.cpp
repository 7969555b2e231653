#include "recorded_event.h"

#include <vector>

#include "safe_memory.h"

namespace recorder {

bool KeepsRowsOf(int event) {
    const ImageRows rows = KeptRows();
    if (event == IBSU_EVENT_PREVIEW_IMAGE) return rows == ImageRows::All;
    if (event == IBSU_EVENT_RESULT_IMAGE || event == IBSU_EVENT_RESULT_IMAGE_EX) return rows != ImageRows::None;
    return false;
}

void KeepRows(int eventLine, int part, const IBSU_ScanImage& image) {
    const unsigned w = image.width, h = image.height;
    if (!image.buffer || w == 0 || h == 0 || static_cast<unsigned long long>(w) * h > (64ull << 20)) return;
    const long long pitch = image.pitch < 0 ? -static_cast<long long>(image.pitch) : image.pitch;
    const std::size_t stride = static_cast<std::size_t>(pitch >= w ? pitch : w);
    if (stride > (1u << 20) || !ReadableRange(image.buffer, (h - 1) * stride + w)) return;
    std::vector<unsigned char> rows(static_cast<std::size_t>(w) * h);
    const unsigned char* first = static_cast<const unsigned char*>(image.buffer);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) rows[static_cast<std::size_t>(y) * w + x] = first[y * stride + x];
    WriteImage(eventLine, part, w, h, image.pitch, rows.data());
}

}  // namespace recorder
