/*
 * Breaks the arguments of an already built event in place, through references to the caller's own
 * pointers and counts; the pixel and quality data stay untouched, and a kind meant for the other
 * event changes nothing.
 */
#include "sim_malformed.h"

#include "ibsim_control.h"

namespace sim {

void MalformResult(int kind, IBSU_ScanImage& image, std::vector<IBSU_ScanImage>& segments, int& segmentCount,
                   const IBSU_ScanImage*& segmentArray) {
    switch (kind) {
    case IBSIM_MALFORMED_SEGMENTS_NULL:
        // An empty result is raised to one segment, since a null array with count 0 would break no
        // promise.
        segmentCount = segmentCount > 0 ? segmentCount : 1;
        segmentArray = nullptr;
        break;
    case IBSIM_MALFORMED_BUFFER_NULL:
        image.buffer = nullptr;
        for (IBSU_ScanImage& s : segments) s.buffer = nullptr;
        break;
    case IBSIM_MALFORMED_SIZE_HUGE:
        // Far more pixels than the buffers hold.
        image.width = image.height = 0x7FFFFFF0u;
        for (IBSU_ScanImage& s : segments) s.width = s.height = 0x7FFFFFF0u;
        break;
    case IBSIM_MALFORMED_WIDTH_OVER_PITCH:
        // Rows said to be wider than the pitch the buffer was laid out with.
        image.width = image.width * 4;
        for (IBSU_ScanImage& s : segments) s.width = s.width * 4;
        break;
    default:
        break;
    }
}

void MalformQualities(int kind, const int*& qualities, int& count) {
    switch (kind) {
    case IBSIM_MALFORMED_QUALITIES_NULL:
        count = count > 0 ? count : 4;
        qualities = nullptr;
        break;
    case IBSIM_MALFORMED_QUALITY_COUNT_HUGE:
        // Claims 16777216 entries while the pointer still leads to the short real list.
        count = 0x01000000;
        break;
    default:
        break;
    }
}

}  // namespace sim
