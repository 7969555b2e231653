// Preview cost of the simulated scanner library: frames a second and share of
// one core while an automatic rolled capture previews at 800 x 750 from its
// precomputed frames, against the baseline of rendering each frame anew
// (scripted IBSIM_FirePreview), measured in the same run.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "ibsim_control.h"
#include "ibsu_vendor.h"

namespace {

std::atomic<int> g_frames{0};
std::atomic<unsigned> g_sum{0};

void WINAPI OnPreview(int, void*, IBSU_ScanImage image) {
    ++g_frames;
    g_sum += static_cast<const uint8_t*>(image.buffer)[image.width * image.height / 2];
}

double CpuSeconds() {
    FILETIME c, e, k, u;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k, &u);
    const auto v = [](FILETIME f) { return (double(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e7; };
    return v(k) + v(u);
}

template <class T>
T Bind(HMODULE m, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

}  // namespace

int main() {
    HMODULE lib = LoadLibraryA("IBScanUltimate.dll");
    if (!lib) {
        std::printf("IBScanUltimate.dll not found\n");
        return 1;
    }
    auto setMode = Bind<decltype(&IBSIM_SetMode)>(lib, "IBSIM_SetMode");
    auto fire = Bind<decltype(&IBSIM_FirePreview)>(lib, "IBSIM_FirePreview");
    auto waitIdle = Bind<decltype(&IBSIM_WaitIdle)>(lib, "IBSIM_WaitIdle");
    auto open = Bind<PFN_IBSU_OpenDevice>(lib, "IBSU_OpenDevice");
    auto reg = Bind<PFN_IBSU_RegisterCallbacks>(lib, "IBSU_RegisterCallbacks");
    auto begin = Bind<PFN_IBSU_BeginCaptureImage>(lib, "IBSU_BeginCaptureImage");
    auto cancel = Bind<PFN_IBSU_HandleOnly>(lib, "IBSU_CancelCaptureImage");
    auto unload = Bind<PFN_IBSU_CloseAllDevice>(lib, "IBSU_UnloadLibrary");
    int h = -1;
    if (!setMode || open(0, &h) != 0) return 1;
    reg(h, 2, reinterpret_cast<void*>(&OnPreview), nullptr);

    // Baseline: every frame rendered when fired (print already generated once).
    setMode(IBSIM_MODE_SCRIPTED);
    begin(h, 1, 500, 4);
    fire(0);
    waitIdle(60000);
    const int kFired = 40;
    g_frames = 0;
    double cpu0 = CpuSeconds();
    DWORD t0 = GetTickCount();
    for (int i = 0; i < kFired; ++i) fire(0);
    waitIdle(600000);
    const double renderCpu = (CpuSeconds() - cpu0) / g_frames;
    const double renderWall = (GetTickCount() - t0) / 1000.0 / g_frames;
    cancel(h);

    // Automatic mode: frames precomputed at the start, then only handed out.
    setMode(IBSIM_MODE_AUTOMATIC);
    begin(h, 1, 500, 4);
    Sleep(1500);  // frames built, finger landed
    g_frames = 0;
    cpu0 = CpuSeconds();
    t0 = GetTickCount();
    Sleep(4000);
    const double wall = (GetTickCount() - t0) / 1000.0;
    const int frames = g_frames;
    const double autoCpu = CpuSeconds() - cpu0;
    cancel(h);
    unload();

    std::printf("baseline: rendering one 800x750 frame when fired: %.2f ms CPU, %.2f ms wall (%d frames)\n",
                renderCpu * 1000, renderWall * 1000, kFired);
    std::printf("automatic preview: %d frames in %.2f s = %.1f frames/s\n", frames, wall, frames / wall);
    std::printf("automatic preview: %.2f ms CPU per frame, %.1f%% of one core\n", autoCpu * 1000 / frames,
                100.0 * autoCpu / wall);
    std::printf("ratio CPU per frame automatic / baseline: %.3f\n", (autoCpu / frames) / renderCpu);
    return 0;
}
