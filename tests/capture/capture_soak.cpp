// Soak: full capture cycles in one process (MAIN_Init, FINGER_Init, JobKind,
// live, takePicture, freeze, FINGER_exit, MAIN_Exit) with the simulator in
// scripted mode delivering at once. The capture code is linked in, so the
// tracker's count can be read after every cycle.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "NTGTEN_API.h"
#include "capture_state.h"
#include "child_support.h"
#include "mem_mgr.h"
#include "private_bytes.h"
#include "sim_control.h"

namespace {

int g_failures = 0;

size_t Median(const std::vector<size_t>& values, size_t from, size_t to) {
    std::vector<size_t> part(values.begin() + from, values.begin() + to);
    std::nth_element(part.begin(), part.begin() + part.size() / 2, part.end());
    return part[part.size() / 2];
}

void Fail(int cycle, const char* what, long value) {
    if (++g_failures <= 20) std::printf("FAIL cycle %d: %s (%ld)\n", cycle, what, value);
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 1000;
    // A shortened run (slow machine) keeps the shape: warm-up, then an early
    // and a late window of the same length that do not overlap.
    const int warmUp = cycles >= 400 ? 100 : cycles / 4;
    if (warmUp < 5) {
        std::printf("soak: %d cycles are too few to compare early and late memory (20 at least)\n", cycles);
        return 2;
    }
    Init(GetModuleHandleW(nullptr));  // what the DLL's attach does
    const child::Placement rolled = {600, 600, 50, 0, 500, 600, 0, 50};
    child::TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    std::vector<size_t> samples;  // after each cycle
    const ULONGLONG start = GetTickCount64();

    for (int i = 1; i <= cycles; ++i) {
        short h, w, rh, rw;
        if (NTGTEN_MAIN_Init(nullptr, 0) != 0) Fail(i, "MAIN_Init", 0);
        if (NTGTEN_FINGER_Init(nullptr, 0, 0, 0, 0, &h, &w, &rh, &rw) != 0) Fail(i, "FINGER_Init", 0);
        NTGTEN_GRABBER_JobKind(1);
        Sim().SetResultDelivery(0, IBSIM_RESULT_ASYNC, 0);
        Sim().SetResultShape(0, 0, 0, 1, 500, 700, (i % 2) == 0, -2);  // every other one bottom-up
        if (NTGTEN_GRABBER_live() != 0) Fail(i, "live", 0);
        Sim().FireFingerCount(0, 0);
        Sim().WaitIdle(5000);
        std::fill(image.Data(), image.Data() + NTGTEN_ROLL_IMAGE_BYTES, 0x11);
        const short r = NTGTEN_FINGER_takePicture(image.Data(), 0);
        if (r != 0) Fail(i, "takePicture", r);
        const long bad = child::CountPatternMismatches(image.Data(), rolled, nullptr);
        if (bad) Fail(i, "pixels differ", bad);
        if (!image.GuardIntact()) Fail(i, "guard band written", 0);
        if (CurMemAllocationCount != 1) Fail(i, "tracked blocks while the image is held", CurMemAllocationCount);
        NTGTEN_GRABBER_freeze();
        NTGTEN_FINGER_exit();
        Sim().ClearJournal();  // the simulator keeps its journal in memory
        if (NTGTEN_MAIN_Exit() != 0) Fail(i, "MAIN_Exit", 0);
        if (CurMemAllocationCount != 0) Fail(i, "tracked blocks after the cycle", CurMemAllocationCount);

        const size_t now = klixtest::PrivateBytes();
        samples.push_back(now);
        if (i % 100 == 0 || i == cycles)
            std::printf("cycle %4d: private %8.1f KiB, tracked blocks %d, %llu ms\n", i, now / 1024.0,
                        CurMemAllocationCount, GetTickCount64() - start);
        std::fflush(stdout);
    }
    // Flat: the lowest level of the last cycles stays within well under one
    // held image (352 KiB) of the typical level right after the warm-up.
    // Leaked memory is never given back, so it lifts every late sample, the
    // lowest too; a heap segment that the heap keeps for a while and then
    // returns (seen in the emulated 32-bit machine under load: 2 MiB held
    // for several cycles, then released) lifts only some of them.
    const size_t window = static_cast<size_t>(warmUp);
    const size_t early = Median(samples, window, 2 * window);
    const size_t lateLow = *std::min_element(samples.end() - window, samples.end());
    const size_t late = Median(samples, samples.size() - window, samples.size());
    const size_t highest = *std::max_element(samples.begin() + window, samples.end());
    const double growthKiB = (static_cast<double>(lateLow) - static_cast<double>(early)) / 1024.0;
    std::printf("private memory: cycles %zu-%zu median %.1f KiB, last %zu median %.1f KiB and lowest %.1f KiB, "
                "growth %.1f KiB, highest after warm-up %.1f KiB\n",
                window + 1, 2 * window, early / 1024.0, window, late / 1024.0, lateLow / 1024.0, growthKiB,
                highest / 1024.0);
    if (early == 0) Fail(cycles, "private memory not measured", 0);
    if (growthKiB > 256.0) Fail(cycles, "private memory grows (KiB)", static_cast<long>(growthKiB));
    Shutdown(false);  // as an unload by FreeLibrary
    std::printf("soak: %d cycles, %d failure(s)\n", cycles, g_failures);
    return g_failures ? 1 : 0;
}
