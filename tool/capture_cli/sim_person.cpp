#include "sim_person.h"

#include <cstdio>

#include "message_pump.h"
#include <utility>

namespace {

// The scanner KLIX_PD opens is the first one listed: the simulator's slot 0.
constexpr int kSlot = 0;
// IBSIM_CONTENT_FINGERS / IBSIM_CONTENT_PALM of the simulator's controls.
constexpr int kContentFingers = 0;
constexpr int kContentPalm = 1;
// A finger laid down without being rolled: its rolled result keeps a strip
// this wide (print pixels) around the print's middle.
constexpr int kNarrowWidth = 240;
// A print that does not show: every pixel of the result this light grey.
constexpr int kBlankGrey = 250;
// IBSIM_FINGER_RESTING of the simulator's controls: rolled to its end, or a
// flat print settled.
constexpr int kFingerResting = 3;
constexpr DWORD kPhasePollMs = 20;

TSimulatedPerson* g_pPerson = nullptr;  // the one person of the thread, for its timers

template <typename T>
T Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

TSimulatedPerson::TSimulatedPerson(std::vector<SimAct> acts) : FActs(std::move(acts)), FUnplugDone(FActs.size()) {
    // Loaded by KLIXu beside itself when the process started; not loaded here.
    HMODULE library = GetModuleHandleA("IBScanUltimate.dll");
    if (library) {
        FSetSeed = Lookup<PFN_SetSeed>(library, "IBSIM_SetSeed");
        FSetFlatContent = Lookup<PFN_SetFlatContent>(library, "IBSIM_SetFlatContent");
        FSetResultShape = Lookup<PFN_SetResultShape>(library, "IBSIM_SetResultShape");
        FPlug = Lookup<PFN_Plug>(library, "IBSIM_Plug");
        FGetFingerPhase = Lookup<PFN_GetFingerPhase>(library, "IBSIM_GetFingerPhase");
        FWaitIdle = Lookup<PFN_WaitIdle>(library, "IBSIM_WaitIdle");
    }
    g_pPerson = this;
}

TSimulatedPerson::~TSimulatedPerson() {
    if (FUnplugTimer) KillTimer(nullptr, FUnplugTimer);
    if (FPlugTimer) KillTimer(nullptr, FPlugTimer);
    if (g_pPerson == this) g_pPerson = nullptr;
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

void TSimulatedPerson::WaitForRest(bool palm, DWORD limitMs) {
    if (!Watchable()) return;
    const char* what = palm ? "hand" : "finger";
    std::printf("  waiting for the simulated person's %s to rest on the platen (at most %lu ms)\n", what,
                static_cast<unsigned long>(limitMs));
    std::fflush(stdout);
    const ULONGLONG start = GetTickCount64();
    int phase = 0, status = 0;
    // An unplug (a timer of Act) may come during the wait: the messages run.
    while ((status = FGetFingerPhase(kSlot, &phase)) == 0 && phase != kFingerResting &&
           GetTickCount64() - start < limitMs)
        PumpMessagesFor(kPhasePollMs);
    const DWORD spent = static_cast<DWORD>(GetTickCount64() - start);
    // The events that told of the finger were queued before the phase was read.
    const int idle = status == 0 ? FWaitIdle(static_cast<int>(limitMs > spent ? limitMs - spent : 1)) : 0;
    if (status == 0 && phase == kFingerResting && idle == 0)
        std::printf("  simulated person: the %s rests on the platen after %lu ms\n", what,
                    static_cast<unsigned long>(GetTickCount64() - start));
    else
        std::printf("  simulated person: the %s is not at rest after %lu ms (IBSIM_GetFingerPhase -> %d, phase %d, "
                    "IBSIM_WaitIdle -> %d)\n",
                    what, static_cast<unsigned long>(GetTickCount64() - start), status, phase, idle);
    std::fflush(stdout);
}

void TSimulatedPerson::Act(int picture) {
    if (FActs.empty()) return;
    if (!Present() || !FSetResultShape || !FPlug) {
        if (!FToldAbsent)
            std::printf("  --sim-act: the scanner library is not the simulated one; nothing is acted\n");
        FToldAbsent = true;
        std::fflush(stdout);
        return;
    }
    // Each picture starts from the simulator's own result shape.
    if (FShapeChanged) {
        FSetResultShape(kSlot, 0, 0, -1, 0, 0, FALSE, -1);
        FShapeChanged = false;
    }
    for (size_t i = 0; i < FActs.size(); ++i) {
        const SimAct& a = FActs[i];
        if (a.picture != picture) continue;
        switch (a.kind) {
        case SimActKind::Narrow:
            std::printf("  simulated person: lays the finger down and hardly rolls it (IBSIM_SetResultShape -> %d)\n",
                        FSetResultShape(kSlot, 0, 0, -1, kNarrowWidth, 0, FALSE, -1));
            FShapeChanged = true;
            break;
        case SimActKind::Blank:
            std::printf("  simulated person: the print does not show (IBSIM_SetResultShape -> %d)\n",
                        FSetResultShape(kSlot, 0, 0, -1, 0, 0, FALSE, kBlankGrey));
            FShapeChanged = true;
            break;
        case SimActKind::Unplug:
            if (FUnplugDone[i] || FUnplugTimer) break;
            FUnplugDone[i] = true;
            FDownMs = a.downMs;
            FUnplugTimer = SetTimer(nullptr, 0, static_cast<UINT>(a.atMs), &TSimulatedPerson::OnTimer);
            if (FUnplugTimer)
                std::printf("  simulated person: will pull the scanner's cable in %d ms%s\n", a.atMs,
                            a.downMs < 0 ? " and leave it out" : "");
            else
                std::printf("  simulated person: no timer for the cable (error %lu): it stays in\n", GetLastError());
            break;
        }
    }
    std::fflush(stdout);
}

void TSimulatedPerson::Plug(bool attached) {
    const int r = FPlug(kSlot, attached ? TRUE : FALSE);
    std::printf("  simulated person: %s (IBSIM_Plug(%d, %s) -> %d)\n",
                attached ? "plugs the scanner in again" : "pulls the scanner's cable", kSlot,
                attached ? "TRUE" : "FALSE", r);
    std::fflush(stdout);
}

// Thread timers: they run from whatever message processing the thread is in
// (KLIX_PD's picture wait, the client's own waits).
void CALLBACK TSimulatedPerson::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    TSimulatedPerson* p = g_pPerson;
    KillTimer(nullptr, id);
    if (!p) return;
    if (id == p->FUnplugTimer) {
        p->FUnplugTimer = 0;
        p->Plug(false);
        if (p->FDownMs >= 0) {
            p->FPlugTimer = SetTimer(nullptr, 0, static_cast<UINT>(p->FDownMs), &TSimulatedPerson::OnTimer);
            if (!p->FPlugTimer) p->Plug(true);  // no timer: plugged in again at once rather than never
        }
    } else if (id == p->FPlugTimer) {
        p->FPlugTimer = 0;
        p->Plug(true);
    }
}
