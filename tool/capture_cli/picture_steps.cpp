/*
 * Takes one picture by looping over live start, settle wait, picture request and a look at the
 * buffer, printing each scanner call with its result. A single deadline, fixed before the first
 * attempt, bounds two loops: the inner one in RequestPicture repeats a refused request while live
 * capture goes on, the outer one in TakeOnePicture starts live again when no image came. The waits
 * pump messages, so the preview window keeps repainting. The caller's buffer holds a print only
 * when the outcome is Taken.
 */
#include "picture_steps.h"

#include <cstdio>

#include "NTGTEN_API.h"
#include "plug_watch.h"
#include "sim_person.h"

namespace {

constexpr DWORD kRetryPauseMs = 500;

// The needed time is added to the clock rather than the clock subtracted from the deadline,
// because an unsigned difference would wrap once the deadline has passed. With 400 ms left, a
// pause of 500 ms is not begun.
bool TimeLeft(ULONGLONG deadline, DWORD needed) { return GetTickCount64() + needed < deadline; }

// An unplugged scanner answers every call with a failure of its own (which
// one is the scanner library's); the device count says it plainly, and the
// plug watch also when it was plugged in again meanwhile.
bool ScannerGone(const PictureRequest& q) {
    const bool none = static_cast<short>(Report("NTGTEN_MAIN_CheckDevice(TRUE)", NTGTEN_MAIN_CheckDevice(TRUE))) ==
                      NTGTEN_ERR_NO_DEVICE;
    // Said only when a scanner is attached, as the printed device check would then not explain why
    // the picture ends as Unplugged. Changed() does not clear the count, so it can be asked again
    // below.
    if (!none && q.plugWatch && q.plugWatch->Changed()) Say("  the scanner library reported a change of its scanners");
    return none || (q.plugWatch && q.plugWatch->Changed());
}

// Asks for the picture; a refusal is asked again while the time lasts.
short RequestPicture(bool palm, TBoxWatch& watch, std::vector<uint8_t>& image, ULONGLONG deadline, bool& refused) {
    const char* call = palm ? "NTGTEN_PALM_takePicture(image, FALSE)" : "NTGTEN_FINGER_takePicture(image, FALSE)";
    for (;;) {
        const short r = static_cast<short>(
            Report(call, palm ? NTGTEN_PALM_takePicture(image.data(), FALSE)
                              : NTGTEN_FINGER_takePicture(image.data(), FALSE)));
        // The box watch's count decides what a refusal is, not the result r, which is only handed
        // back.
        refused = watch.TakeCount() != 0;
        if (!refused) return r;
        std::printf("  refused, message box \"%s\" (closed): no good finger on the platen yet\n",
                    watch.lastCaption.c_str());
        // Giving up here leaves `refused` true, so the caller ends the picture as Refused whatever
        // r is.
        if (!TimeLeft(deadline, kRetryPauseMs)) {
            Say("  no good finger within the time limit");
            return r;
        }
        PumpMessagesFor(kRetryPauseMs);
    }
}

}  // namespace

// Hands the result back so that a call can be wrapped where its value is used. The call has
// already returned when its line is printed; the flush keeps the log current if the next call
// blocks.
int Report(const char* call, int result) {
    std::printf("%-58s -> %d\n", call, result);
    std::fflush(stdout);
    return result;
}

void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

HWND CreatePreviewWindow(int width, int height) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"KlixCapturePreview";
    // A second registration of the same class fails harmlessly: CreateWindowW then uses the class
    // already there.
    RegisterClassW(&wc);
    RECT r = {0, 0, width, height};
    // `width` and `height` are meant for the client area, so the frame and title bar are added
    // around them.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND w = CreateWindowW(wc.lpszClassName, L"klix_capture - live image", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (w) ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
}

bool AllWhite(const std::vector<uint8_t>& image, size_t bytes) {
    for (size_t i = 0; i < bytes && i < image.size(); ++i)
        if (image[i] != 255) return false;
    return true;
}

std::string FullPath(const std::string& path) {
    char full[MAX_PATH] = {};
    const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    // 0 is a failure, and MAX_PATH or more means the buffer was too small; the path then goes back
    // as it was given.
    if (n == 0 || n >= MAX_PATH) return path;
    return full;
}

PictureOutcome TakeOnePicture(const PictureRequest& q, TBoxWatch& watch, std::vector<uint8_t>& image, size_t bytes) {
    PictureOutcome out;
    char call[64];
    if (!q.palm) {
        std::snprintf(call, sizeof call, "NTGTEN_GRABBER_JobKind(%d)", q.kind);
        Report(call, NTGTEN_GRABBER_JobKind(static_cast<unsigned short>(q.kind)));
    }
    // The first settle is added on top of the limit: 4500 ms of settling and a timeout of 10000
    // give 14500 ms in all. With a timeout of 0 a settle wait of settleMs uses up everything, and
    // the first attempt is the last.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(q.settleMs) + q.timeoutMs;
    for (int attempt = 1;; ++attempt) {
        const short live = static_cast<short>(Report("NTGTEN_GRABBER_live()", NTGTEN_GRABBER_live()));
        if (live != 0) {
            Say("  live capture did not start");
            out = {ScannerGone(q) ? PictureEnd::Unplugged : PictureEnd::NoLive, live};
            break;
        }
        if (q.person && q.person->Watchable()) {
            const ULONGLONG now = GetTickCount64();
            // From the second attempt on the deadline may be past; the unsigned difference would
            // then wrap to a huge wait, so 1 ms is passed instead.
            q.person->WaitForRest(q.palm, static_cast<DWORD>(deadline > now ? deadline - now : 1));
        } else {
            std::printf("  waiting %d ms for the %s to settle on the platen\n", q.settleMs, q.palm ? "hand" : "finger");
            std::fflush(stdout);
            PumpMessagesFor(static_cast<DWORD>(q.settleMs));
        }
        bool refused = false;
        const short r = RequestPicture(q.palm, watch, image, deadline, refused);
        if (refused) {
            out = {PictureEnd::Refused, r};
            break;
        }
        // Result 0 alone does not prove a print, so the buffer must also hold a pixel that is not
        // white.
        if (r == 0 && !AllWhite(image, bytes)) {
            out = {PictureEnd::Taken, r};
            break;
        }
        // No image: white with result 0, or a result that says why.
        out = {r == 0 ? PictureEnd::NoImage : PictureEnd::Failed, r};
        if (r == NTGTEN_ERR_NOT_READY) break;  // not open or not initialised: no attempt can change that
        // Asked before the time check, so that a scanner lost on the last attempt is still
        // reported as Unplugged and not as Failed or NoImage.
        if (ScannerGone(q)) {
            out.end = PictureEnd::Unplugged;
            break;
        }
        // A new attempt costs the pause and a settle wait: with 4500 ms of settling, more than
        // 5000 ms must be left. Otherwise `out` stands as set above.
        if (!TimeLeft(deadline, static_cast<DWORD>(q.settleMs) + kRetryPauseMs)) break;
        if (r == 0)
            std::printf("  no print on the image (white: lifted, or not yet down); attempt %d, taken again\n", attempt);
        else
            std::printf("  no image (result %d); attempt %d, taken again\n", r, attempt);
        Report("NTGTEN_GRABBER_freeze()", NTGTEN_GRABBER_freeze());
        PumpMessagesFor(kRetryPauseMs);
    }
    // Every way out of the loop passes here, a failed live start included.
    Report("NTGTEN_GRABBER_freeze()", NTGTEN_GRABBER_freeze());
    return out;
}
