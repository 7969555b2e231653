/*
 * Scores a batch of pictures through one scanner handle: open the first device, read its name,
 * score the pictures one after another, close it. Scores keep the order of the input, and 0 stands
 * for no score, whether the picture was missing, the call failed or the number was out of range.
 */
#include "quality_check.h"

#include <cstdio>

#include "KLIX_API.h"
#include "picture_steps.h"

namespace {

constexpr int kPropertyProduct = 0;
constexpr int kPropertySerial = 1;

std::string Property(KLIX_HANDLE device, int property) {
    char value[256] = {};
    if (KLIX_GetProperty(device, property, value) != 0) return std::string();
    // Ends the text even if the library filled the whole buffer.
    value[sizeof value - 1] = '\0';
    return value;
}

}  // namespace

QualityCheck ScorePictures(const std::vector<const GreyImage*>& images) {
    QualityCheck check;
    // Sized before the early return, so the caller may index scores by picture even when no
    // scanner opens.
    check.scores.assign(images.size(), 0);
    int count = 0;
    Report("KLIX_GetDeviceCount(&count)", KLIX_GetDeviceCount(&count));
    KLIX_HANDLE device = nullptr;
    if (count < 1 || Report("KLIX_OpenDevice(0, &device)", KLIX_OpenDevice(0, &device)) != 0 || !device) {
        Say("  the scanner could not be opened: no quality scores");
        return check;
    }
    check.opened = true;
    const std::string product = Property(device, kPropertyProduct);
    const std::string serial = Property(device, kPropertySerial);
    check.scanner = product + (serial.empty() ? "" : " " + serial);
    char call[96];
    for (size_t i = 0; i < images.size(); ++i) {
        const GreyImage* image = images[i];
        if (!image || image->Empty()) continue;
        int score = 0;
        // The log counts from 1, so images[0] is picture 1; skipped entries still use up their
        // number.
        std::snprintf(call, sizeof call, "KLIX_GetNFIQScore(picture %u, %d x %d, 8 bits)",
                      static_cast<unsigned>(i + 1), image->width, image->height);
        const int r = Report(call, KLIX_GetNFIQScore(device, image->pixels.data(), static_cast<uint32_t>(image->width),
                                                     static_cast<uint32_t>(image->height), 8, &score));
        // Scores are 1 to 5; anything else is not a score.
        if (r == 0 && score >= 1 && score <= 5) check.scores[i] = score;
        else if (r == 0) std::printf("  score %d is outside 1..5: not shown\n", score);
    }
    Report("KLIX_CloseDevice(device)", KLIX_CloseDevice(device));
    return check;
}
