#include "sim_person.h"

#include <cstdio>

namespace {

// The scanner KLIX_PD opens is the first one listed: the simulator's slot 0.
constexpr int kSlot = 0;
// IBSIM_CONTENT_FINGERS / IBSIM_CONTENT_PALM of the simulator's controls.
constexpr int kContentFingers = 0;
constexpr int kContentPalm = 1;

template <typename T>
T Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

TSimulatedPerson::TSimulatedPerson() {
    // Loaded by KLIXu beside itself when the process started; not loaded here.
    HMODULE library = GetModuleHandleA("IBScanUltimate.dll");
    if (!library) return;
    FSetSeed = Lookup<PFN_SetSeed>(library, "IBSIM_SetSeed");
    FSetFlatContent = Lookup<PFN_SetFlatContent>(library, "IBSIM_SetFlatContent");
}

void TSimulatedPerson::Prepare(bool palm, uint32_t seed) {
    if (!Present()) return;
    const int content = FSetFlatContent(kSlot, palm ? kContentPalm : kContentFingers);
    if (seed != 0) {
        const int seeded = FSetSeed(kSlot, seed);
        std::printf("  simulated scanner: %s, print %u (IBSIM_SetFlatContent -> %d, IBSIM_SetSeed -> %d)\n",
                    palm ? "a palm" : "fingers", seed, content, seeded);
    } else {
        std::printf("  simulated scanner: %s (IBSIM_SetFlatContent -> %d)\n", palm ? "a palm" : "fingers", content);
    }
    std::fflush(stdout);
}
