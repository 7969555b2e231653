// Malformed events (IBSIM_FireMalformed): arguments that break what the
// scanner library's interface promises, so that tests can check that its
// callers guard against them. Applied on delivery, after the event's
// arguments were built as usual.
#pragma once
#include <vector>

#include "ibsu_vendor.h"

namespace sim {

// Result event (12): changes the main image, the segments and their count.
void MalformResult(int kind, IBSU_ScanImage& image, std::vector<IBSU_ScanImage>& segments, int& segmentCount,
                   const IBSU_ScanImage*& segmentArray);
// Finger-quality event (6): changes the array pointer and the count.
void MalformQualities(int kind, const int*& qualities, int& count);

}  // namespace sim
