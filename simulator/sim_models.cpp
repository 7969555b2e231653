#include "sim_models.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace sim {
namespace {

// Two bits per finger (see the finger LED table of the capture layer) and
// the four job bits 0x10 rolled, 0x20 left slap, 0x40 flat thumb, 0x80 right slap.
constexpr uint32_t kFingerLeds = 0x00040000 | 0x00080000 | 0x00001000 | 0x00002000 | 0x00004000 | 0x40000000 |
                                 0x00000100 | 0x00000200 | 0x00000400 | 0x00000800 | 0x00010000 | 0x00020000 |
                                 0x00400000 | 0x00800000 | 0x00100000 | 0x00200000 | 0x04000000 | 0x08000000 |
                                 0x01000000 | 0x02000000;
constexpr uint32_t kJobLeds = 0x10 | 0x20 | 0x40 | 0x80;

const Model kModels[] = {
    // word       4F     width height LEDs count mask                    beeper firmware
    {"KOJAK",    true,  1600, 1500, 1, 24, kFingerLeds | kJobLeds, 1, "2.1.0"},
    {"FIVE",     true,  1600, 1500, 0, 0,  0,                      0, "1.4.2"},
    {"WATSON",   false, 800,  750,  0, 0,  0,                      0, "3.0.1"},
    {"SHERLOCK", false, 800,  750,  0, 0,  0,                      0, "1.9.0"},
    {"DANNO",    false, 800,  750,  0, 0,  0,                      0, "1.2.7"},
    {"COLUMBO",  false, 800,  750,  0, 0,  0,                      0, "1.1.3"},
};

}  // namespace

const Model& ModelOf(const char* product) {
    std::string upper = product ? product : "";
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const Model& m : kModels)
        if (upper.find(m.word) != std::string::npos) return m;
    return kModels[sizeof kModels / sizeof kModels[0] - 1];
}

}  // namespace sim
