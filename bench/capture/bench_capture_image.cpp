// Result image build: a 1600 x 1500 scanner image centred (cut) on the
// 1576 x 1572 canvas, with and without the row reversal of a negative pitch,
// against a memcpy plus a memset of the canvas size measured in the same run.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_util.h"
#include "capture_state.h"
#include "events.h"
#include "mem_mgr.h"
#include "picture_slot.h"
#include "result_image.h"

namespace {

constexpr int kSrcWidth = 1600, kSrcHeight = 1500;
constexpr int kRounds = 7, kPerRound = 40;

// Median over rounds of the mean time of one call, in microseconds.
template <class Fn>
double Measure(Fn fn) {
    std::vector<double> rounds;
    for (int r = 0; r < kRounds; ++r) {
        const double start = bench::NowUs();
        for (int i = 0; i < kPerRound; ++i) fn();
        rounds.push_back((bench::NowUs() - start) / kPerRound);
    }
    return bench::Median(rounds);
}

volatile unsigned g_sink;

}  // namespace

int main() {
    const size_t bytes = static_cast<size_t>(kFlatWidth) * kFlatHeight;
    std::vector<unsigned char> source(static_cast<size_t>(kSrcWidth) * kSrcHeight);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> canvas(bytes), other(bytes);

    const double baseline = Measure([&] {
        std::memset(canvas.data(), 255, bytes);
        std::memcpy(other.data(), source.data(), bytes);
        g_sink += canvas[bytes / 2] + other[bytes / 3];
    });
    const double plain = Measure([&] {
        CopyCentered(source.data(), kSrcWidth, kSrcHeight, canvas.data(), kFlatWidth, kFlatHeight);
        g_sink += canvas[bytes / 2];
    });
    const double mirrored = Measure([&] {
        CopyCentered(source.data(), kSrcWidth, kSrcHeight, canvas.data(), kFlatWidth, kFlatHeight);
        mirrorRaw(canvas.data(), kFlatWidth, kFlatHeight);
        g_sink += canvas[bytes / 2];
    });
    // As the result handler does it: the event claims the waiting picture
    // and builds straight into its reused canvas (the picture's reservation
    // and close, which the client's thread does, included).
    InitPictureSlot();
    IBSU_ScanImage record = {};
    record.buffer = source.data();
    record.width = kSrcWidth;
    record.height = kSrcHeight;
    record.pitch = kSrcWidth;
    const CanvasShape flat = {kFlatWidth, kFlatHeight};
    const double handler = Measure([&] {
        ReservePicture(flat);
        ArmPicture();
        onEvent_ResultImage_Ex(nullptr, nullptr, 0, record, 4, 4, 0, nullptr, nullptr);
        ClosePicture(nullptr);
    });
    ShutdownPictureSlot(false);
    // The former way, for comparison: a new tracked canvas for every result.
    const double allocated = Measure([&] {
        unsigned char* held = new ("uKLIX_PD", __LINE__) unsigned char[bytes];
        CopyCentered(source.data(), kSrcWidth, kSrcHeight, held, kFlatWidth, kFlatHeight);
        g_sink += held[bytes / 2];
        delete[] held;
    });

    std::printf("result image build, %d x %d from %d x %d (%zu bytes), median of %d rounds x %d\n", kFlatWidth,
                kFlatHeight, kSrcWidth, kSrcHeight, bytes, kRounds, kPerRound);
    std::printf("  baseline memcpy + memset      %8.1f us\n", baseline);
    std::printf("  build, pitch >= 0             %8.1f us   ratio %.2f (target < 2)\n", plain, plain / baseline);
    std::printf("  build, pitch < 0 (mirrored)   %8.1f us   ratio %.2f\n", mirrored, mirrored / baseline);
    std::printf("  result event, reused canvas   %8.1f us   ratio %.2f (target <= 2)\n", handler, handler / baseline);
    std::printf("  (former: new tracked block    %8.1f us   ratio %.2f)\n", allocated, allocated / baseline);
    std::printf("  tracked blocks left: %d\n", CurMemAllocationCount);
    return 0;
}
