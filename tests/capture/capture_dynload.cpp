// Loads KLIX_PD.dll at run time, takes a picture (the simulator in automatic
// mode delivers preview frames, qualities and counts on its own thread),
// starts live capture again and unloads the DLL with the scanner open,
// capturing and a result image held: the detach must close the scanner
// without waiting for ever on the event thread and release the image.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "NTGTEN_API.h"
#include "ibsim_control.h"
#include "message_pump.h"
#include "scale.h"

namespace {

template <class Fn>
Fn Bind(HMODULE m, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// The simulated person puts the finger down about a second after the live
// start (later on a slow machine, where drawing the frames takes longer):
// waits until it lies on the platen and the events that tell of it reached
// KLIX_PD, so that the picture waits for its result instead of being refused.
bool WaitForTheFinger(int round) {
    HMODULE sim = GetModuleHandleA("IBScanUltimate.dll");
    auto phaseOf = sim ? Bind<decltype(&IBSIM_GetFingerPhase)>(sim, "IBSIM_GetFingerPhase") : nullptr;
    auto waitIdle = sim ? Bind<decltype(&IBSIM_WaitIdle)>(sim, "IBSIM_WaitIdle") : nullptr;
    if (!phaseOf || !waitIdle) {
        std::printf("FAIL: the simulator's controls are missing\n");
        return false;
    }
    const int limitMs = 10000 * klixtest::TimeScale();
    int phase = IBSIM_FINGER_AWAY, status = 0;
    const ULONGLONG start = GetTickCount64();
    while ((status = phaseOf(0, &phase)) == 0 && phase == IBSIM_FINGER_AWAY &&
           GetTickCount64() - start < static_cast<ULONGLONG>(limitMs))
        PumpMessagesFor(20);
    if (status != 0 || phase == IBSIM_FINGER_AWAY || waitIdle(limitMs) != 0) {
        std::printf("FAIL: no finger within %d ms (IBSIM_GetFingerPhase %d, phase %d)\n", limitMs, status, phase);
        return false;
    }
    std::printf("round %d: the finger is down after %llu ms\n", round, GetTickCount64() - start);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
    for (int round = 0; round < rounds; ++round) {
        HMODULE m = LoadLibraryA("KLIX_PD.dll");
        if (!m) {
            std::printf("FAIL: KLIX_PD.dll not loaded (%lu)\n", GetLastError());
            return 1;
        }
        auto mainInit = Bind<decltype(&NTGTEN_MAIN_Init)>(m, "NTGTEN_MAIN_Init");
        auto fingerInit = Bind<decltype(&NTGTEN_FINGER_Init)>(m, "NTGTEN_FINGER_Init");
        auto jobKind = Bind<decltype(&NTGTEN_GRABBER_JobKind)>(m, "NTGTEN_GRABBER_JobKind");
        auto live = Bind<decltype(&NTGTEN_GRABBER_live)>(m, "NTGTEN_GRABBER_live");
        auto take = Bind<decltype(&NTGTEN_FINGER_takePicture)>(m, "NTGTEN_FINGER_takePicture");
        if (!mainInit || !fingerInit || !jobKind || !live || !take) {
            std::printf("FAIL: exports missing\n");
            return 1;
        }
        short h, w, rh, rw;
        const int a = mainInit(nullptr, 0);
        const int b = fingerInit(nullptr, 0, 0, 0, 0, &h, &w, &rh, &rw);
        jobKind(1);
        const int c = live();
        std::printf("round %d: MAIN_Init %d, FINGER_Init %d, live %d\n", round, a, b, c);
        if (a != 0 || b != 0 || c != 0) return 1;
        if (!WaitForTheFinger(round)) return 1;  // frames, qualities and counts flow
        static unsigned char image[NTGTEN_MAX_IMAGE_BYTES];
        const int d = take(image, 0);
        const int e = live();
        std::printf("round %d: takePicture %d, live %d\n", round, d, e);
        if (d != 0 || e != 0) return 1;
        PumpMessagesFor(300);
        const ULONGLONG start = GetTickCount64();
        FreeLibrary(m);
        std::printf("round %d: unloaded in %llu ms\n", round, GetTickCount64() - start);
        std::fflush(stdout);
    }
    std::printf("done\n");
    return 0;
}
