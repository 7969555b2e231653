// What each scanner model can do, decided by a word of its product name.
#pragma once
#include <stdint.h>

namespace sim {

struct Model {
    const char* word;        // searched in the upper-cased product name
    bool fourFingers;        // can take image type 4 (slaps and palms)
    int width, height;       // native image size at 500 ppi
    int ledType;             // IBSU_GetOperableLEDs: 0 none, 1 finger LEDs
    int ledCount;
    uint32_t operableLeds;   // bits IBSU_SetLEDs accepts
    int beeperType;          // 0 none, 1 monotone beeper
    const char* firmware;
};

// The model of a product name; names without a known word get the last
// row (a single-finger scanner without LEDs or beeper).
const Model& ModelOf(const char* product);

}  // namespace sim
