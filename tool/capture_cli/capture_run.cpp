#include "capture_run.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "KLIX_API.h"
#include "NTGTEN_API.h"
#include "box_watch.h"

namespace {

constexpr int kRetryPauseMs = 500;
constexpr double kResolutionPpi = 500.0;

// Prints one call and its result, as the test tool's log does.
short Report(const char* call, short result) {
    std::printf("%-58s -> %d\n", call, result);
    std::fflush(stdout);
    return result;
}

void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

// Runs the thread's messages for `ms` (the preview window stays live).
void PumpFor(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (GetTickCount64() < end);
}

HWND CreatePreviewWindow(int width, int height) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"KlixCapturePreview";
    RegisterClassW(&wc);
    RECT r = {0, 0, width, height};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND w = CreateWindowW(wc.lpszClassName, L"klix_capture - live image", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (w) ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
}

bool AllWhite(const std::vector<unsigned char>& image, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        if (image[i] != 255) return false;
    return true;
}

std::string FullPath(const std::string& path) {
    char full[MAX_PATH] = {};
    if (GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr) == 0) return path;
    return full;
}

struct Picture {
    int width;
    int height;
};

// The job's result canvas: a rolled finger 600 x 600, everything else
// 1576 x 1572.
Picture PictureFor(const CaptureOptions& o) {
    if (!o.palm && o.job <= 10) return {NTGTEN_ROLL_WIDTH, NTGTEN_ROLL_HEIGHT};
    return {NTGTEN_FLAT_WIDTH, NTGTEN_FLAT_HEIGHT};
}

// Asks for the picture until one is taken or the time is up; a refusal
// (something not a finger on the platen) is retried like an operator would.
short TakePicture(const CaptureOptions& o, TBoxWatch& watch, std::vector<unsigned char>& image) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(o.timeoutMs);
    char call[128];
    std::snprintf(call, sizeof call, "%s(image, FALSE)",
                  o.palm ? "NTGTEN_PALM_takePicture" : "NTGTEN_FINGER_takePicture");
    for (;;) {
        const short r = Report(call, o.palm ? NTGTEN_PALM_takePicture(image.data(), FALSE)
                                            : NTGTEN_FINGER_takePicture(image.data(), FALSE));
        if (watch.TakeCount() == 0) return r;
        std::printf("  refused, message box \"%s\" (closed): no good finger on the platen yet\n",
                    watch.lastCaption.c_str());
        if (GetTickCount64() + kRetryPauseMs >= deadline) {
            Say("  no good finger within the time limit");
            return r;
        }
        PumpFor(kRetryPauseMs);
    }
}

}  // namespace

int RunCapture(const CaptureOptions& o) {
    TBoxWatch watch;
    const Picture picture = PictureFor(o);
    std::vector<unsigned char> image(NTGTEN_MAX_IMAGE_BYTES, 0);
    const size_t bytes = static_cast<size_t>(picture.width) * picture.height;

    HWND window = o.preview ? CreatePreviewWindow(480, 520) : nullptr;
    RECT area = {0, 0, 0, 0};
    if (window) GetClientRect(window, &area);

    if (Report("NTGTEN_MAIN_CheckDevice(TRUE)", NTGTEN_MAIN_CheckDevice(TRUE)) != 0) {
        Say("capture failed: no scanner attached");
        return 1;
    }
    if (Report("NTGTEN_MAIN_Init(NULL, 0)", NTGTEN_MAIN_Init(nullptr, 0)) < 0) {
        Say("capture failed: the scanner could not be opened");
        return 1;
    }

    bool ok = true;
    short height = 0, width = 0, rollHeight = 0, rollWidth = 0;
    char call[160];
    std::snprintf(call, sizeof call, "%s(%s, 0, 0, %ld, %ld, ...)", o.palm ? "NTGTEN_PALM_Init" : "NTGTEN_FINGER_Init",
                  window ? "window" : "NULL", area.right, area.bottom);
    const short init = Report(call, o.palm ? NTGTEN_PALM_Init(window, 0, 0, area.right, area.bottom, &height, &width,
                                                              &rollHeight, &rollWidth)
                                           : NTGTEN_FINGER_Init(window, 0, 0, area.right, area.bottom, &height,
                                                                &width, &rollHeight, &rollWidth));
    if (init != 0) {
        Say("capture failed: the capture family could not be initialised");
        ok = false;
    } else {
        std::printf("  scanner image %d x %d, rolled image %d x %d\n", width, height, rollWidth, rollHeight);
        if (o.contrast >= 0) {
            std::snprintf(call, sizeof call, "NTGTEN_FINGER_optimizeContrast(%d)", o.contrast);
            Report(call, NTGTEN_FINGER_optimizeContrast(static_cast<unsigned char>(o.contrast)));
        }
        if (!o.palm) {
            std::snprintf(call, sizeof call, "NTGTEN_GRABBER_JobKind(%d)", o.job);
            Report(call, NTGTEN_GRABBER_JobKind(static_cast<unsigned short>(o.job)));
        }
        const short live = Report("NTGTEN_GRABBER_live()", NTGTEN_GRABBER_live());
        if (live != 0) {
            Say("capture failed: live capture did not start");
            ok = false;
        }
    }

    if (ok) {
        std::printf("  waiting %d ms for the finger to settle on the platen\n", o.settleMs);
        PumpFor(static_cast<DWORD>(o.settleMs));
        const short r = TakePicture(o, watch, image);
        if (r != 0) {
            Say("capture failed: the picture request failed");
            ok = false;
        } else if (AllWhite(image, bytes)) {
            Say("capture failed: no image (white), the picture was refused or abandoned");
            ok = false;
        } else {
            const std::string path = FullPath(o.outPath);
            std::snprintf(call, sizeof call, "KLIX_SavePngImage(\"%s\", %d x %d)", o.outPath.c_str(), picture.width,
                          picture.height);
            const int saved = KLIX_SavePngImage(path.c_str(), image.data(), picture.width, picture.height,
                                                picture.width, kResolutionPpi, kResolutionPpi);
            Report(call, static_cast<short>(saved));
            if (saved != 0) {
                Say("capture failed: the PNG file could not be written");
                ok = false;
            } else {
                std::printf("image: %d x %d pixels, 8-bit grey, 500 ppi -> %s\n", picture.width, picture.height,
                            path.c_str());
            }
        }
    }

    Report("NTGTEN_GRABBER_freeze()", NTGTEN_GRABBER_freeze());
    Report(o.palm ? "NTGTEN_PALM_exit()" : "NTGTEN_FINGER_exit()",
           o.palm ? NTGTEN_PALM_exit() : NTGTEN_FINGER_exit());
    Report("NTGTEN_MAIN_Exit()", NTGTEN_MAIN_Exit());
    if (window) DestroyWindow(window);
    std::fflush(stdout);
    return ok ? 0 : 1;
}
