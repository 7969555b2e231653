// Job kinds and finger LEDs, as data.
#pragma once
#include <cstdint>

// The job fields that NTGTEN_GRABBER_JobKind sets for kinds 1 to 14 (the
// friction-ridge position codes: 1-10 rolled fingers, 11-12 plain thumbs,
// 13-14 plain four-finger slaps).
struct JobKindEntry {
    int imageType;
    int fingerPosition;
    uint32_t ledMask;
};

// The entry of a kind, or null for 0 and for kinds above 14.
const JobKindEntry* FindJobKind(unsigned kind);

// LED mask for the qualities the scanner reports (0 absent, 1 good, other
// neither) in the job given by image type and finger position. Palm jobs
// (and any other image type) light nothing.
uint32_t QualityLedMask(int imageType, int fingerPosition, const int* qualities, int count);
