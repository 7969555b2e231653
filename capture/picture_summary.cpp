#include "picture_summary.h"

#include <cstdio>

#include "capture_state.h"
#include "job_tables.h"

namespace {

constexpr unsigned kJobKinds = 14;
constexpr unsigned char kInkBelow = 200;

// Job kinds 1 to 14, by their number.
const char* const kJobNames[kJobKinds] = {
    "right thumb rolled",  "right index rolled",  "right middle rolled", "right ring rolled",
    "right little rolled", "left thumb rolled",   "left index rolled",   "left middle rolled",
    "left ring rolled",    "left little rolled",  "right thumb flat",    "left thumb flat",
    "right four fingers flat", "left four fingers flat",
};

}  // namespace

JobTextBuffer JobText(int imageType, int fingerPosition) {
    JobTextBuffer out{};
    if (imageType == kImageTypePalm) {
        std::snprintf(out.text, sizeof out.text, "palm");
        return out;
    }
    for (unsigned kind = 1; kind <= kJobKinds; ++kind) {
        const JobKindEntry* job = FindJobKind(kind);
        if (job && job->imageType == imageType && job->fingerPosition == fingerPosition) {
            std::snprintf(out.text, sizeof out.text, "%u %s", kind, kJobNames[kind - 1]);
            return out;
        }
    }
    std::snprintf(out.text, sizeof out.text, "- (image type %d, finger %d)", imageType, fingerPosition);
    return out;
}

QualityText QualityOf(KLIX_HANDLE device, const unsigned char* pixels, CanvasShape shape) {
    QualityText out{};
    if (!device) {
        std::snprintf(out.text, sizeof out.text, "- (no scanner open)");
        return out;
    }
    int score = 0;
    const int status = KLIX_GetNFIQScore(device, pixels, static_cast<uint32_t>(shape.width),
                                         static_cast<uint32_t>(shape.height), 8, &score);
    if (status != 0) std::snprintf(out.text, sizeof out.text, "- (status %d)", status);
    else if (score < 1 || score > 5) std::snprintf(out.text, sizeof out.text, "- (score %d outside 1..5)", score);
    else std::snprintf(out.text, sizeof out.text, "%d", score);
    return out;
}

bool IsBlank(const unsigned char* pixels, int bytes) {
    for (int i = 0; i < bytes; ++i)
        if (pixels[i] < kInkBelow) return false;
    return true;
}
