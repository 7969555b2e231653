#include "capture_run.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "KLIX_API.h"
#include "NTGTEN_API.h"
#include "box_watch.h"
#include "picture_steps.h"
#include "sim_person.h"

namespace {

constexpr double kResolutionPpi = 500.0;

struct Picture {
    int width;
    int height;
};

// The job's result canvas: a rolled finger 600 x 600, everything else
// 1576 x 1572.
Picture PictureFor(const CaptureOptions& o) {
    // The palm test comes first because job keeps its default of 1 for a palm, which would
    // otherwise select the rolled canvas.
    if (!o.palm && o.job <= 10) return {NTGTEN_ROLL_WIDTH, NTGTEN_ROLL_HEIGHT};
    return {NTGTEN_FLAT_WIDTH, NTGTEN_FLAT_HEIGHT};
}

}  // namespace

int RunCapture(const CaptureOptions& o) {
    TBoxWatch watch;
    const Picture picture = PictureFor(o);
    std::vector<uint8_t> image(NTGTEN_MAX_IMAGE_BYTES, 0);
    const size_t bytes = static_cast<size_t>(picture.width) * picture.height;

    HWND window = o.preview ? CreatePreviewWindow(480, 520) : nullptr;
    RECT area = {0, 0, 0, 0};
    if (window) GetClientRect(window, &area);

    if (Report("NTGTEN_MAIN_CheckDevice(TRUE)", NTGTEN_MAIN_CheckDevice(TRUE)) != 0) {
        Say("capture failed: no scanner attached");
        return 1;
    }
    if (static_cast<short>(Report("NTGTEN_MAIN_Init(NULL, 0)", NTGTEN_MAIN_Init(nullptr, 0))) < 0) {
        Say("capture failed: the scanner could not be opened");
        return 1;
    }

    bool ok = true;
    short height = 0, width = 0, rollHeight = 0, rollWidth = 0;
    char call[160];
    std::snprintf(call, sizeof call, "%s(%s, 0, 0, %ld, %ld, ...)", o.palm ? "NTGTEN_PALM_Init" : "NTGTEN_FINGER_Init",
                  window ? "window" : "NULL", area.right, area.bottom);
    const short init = static_cast<short>(
        Report(call, o.palm ? NTGTEN_PALM_Init(window, 0, 0, area.right, area.bottom, &height, &width, &rollHeight,
                                               &rollWidth)
                            : NTGTEN_FINGER_Init(window, 0, 0, area.right, area.bottom, &height, &width,
                                                 &rollHeight, &rollWidth)));
    if (init != 0) {
        Say("capture failed: the capture family could not be initialised");
        ok = false;
    } else {
        std::printf("  scanner image %d x %d, rolled image %d x %d\n", width, height, rollWidth, rollHeight);
        if (o.contrast >= 0) {
            std::snprintf(call, sizeof call, "NTGTEN_FINGER_optimizeContrast(%d)", o.contrast);
            Report(call, NTGTEN_FINGER_optimizeContrast(static_cast<unsigned char>(o.contrast)));
        }
    }

    if (ok) {
        // The simulator's own print (its seed setting) is kept here.
        TSimulatedPerson().Prepare(o.palm, 0);
        PictureRequest request;
        request.palm = o.palm;
        request.kind = o.job;
        request.settleMs = o.settleMs;
        request.timeoutMs = o.timeoutMs;
        const PictureOutcome taken = TakeOnePicture(request, watch, image, bytes);
        switch (taken.end) {
        case PictureEnd::Taken: break;
        case PictureEnd::NoLive: Say("capture failed: live capture did not start"); break;
        case PictureEnd::Failed: Say("capture failed: the picture request failed"); break;
        case PictureEnd::Refused: Say("capture failed: no good finger on the platen within the time limit"); break;
        case PictureEnd::NoImage:
            Say("capture failed: no image (white), the picture was refused or abandoned");
            break;
        case PictureEnd::Unplugged: Say("capture failed: the scanner was unplugged"); break;
        }
        ok = taken.end == PictureEnd::Taken;
        if (ok) {
            const std::string path = FullPath(o.outPath);
            std::snprintf(call, sizeof call, "KLIX_SavePngImage(\"%.80s\", %d x %d)", o.outPath.c_str(),
                          picture.width, picture.height);
            const int saved = Report(call, KLIX_SavePngImage(path.c_str(), image.data(), picture.width,
                                                             picture.height, picture.width, kResolutionPpi,
                                                             kResolutionPpi));
            if (saved != 0) {
                Say("capture failed: the PNG file could not be written");
                ok = false;
            } else {
                std::printf("image: %d x %d pixels, 8-bit grey, 500 ppi -> %s\n", picture.width, picture.height,
                            path.c_str());
            }
        }
    }

    Report(o.palm ? "NTGTEN_PALM_exit()" : "NTGTEN_FINGER_exit()", o.palm ? NTGTEN_PALM_exit() : NTGTEN_FINGER_exit());
    Report("NTGTEN_MAIN_Exit()", NTGTEN_MAIN_Exit());
    if (window) DestroyWindow(window);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
