// Helpers of the capture scenarios' child program: the client's window, the
// client's timers (actions run from the message processing of a waiting
// picture request, as a client's handlers do), the older routines and
// picture checks.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "NTGTEN_API.h"
#include "timer_actions.h"

namespace child {

// A visible top-level window of the client's thread, to parent the preview.
HWND ClientWindow();

// Runs `action` once, `ms` from now, from this thread's message processing.
using klixtest::After;

// The two older routines, by their literal export names.
PFN_NTGTEN_takePicture_Old FingerTakePictureOld();
PFN_NTGTEN_takePicture_Old PalmTakePictureOld();

// MAIN_Init, FINGER_Init (with or without the window), JobKind (0 = none),
// live, and the finger-count state 0 reported by the scanner.
void OpenFingerLive(int job, bool window = false);
// MAIN_Init, PALM_Init without a window, live, finger-count state 0.
void OpenPalmLive();
// freeze, both family exits and MAIN_Exit (which must return 0).
void CloseAll();
// The simulator's device 0 is capturing.
bool Capturing();

// A client buffer of `bytes` plus a guard band that must stay untouched.
class TClientBuffer {
public:
    static constexpr size_t kGuard = 4096;
    static constexpr unsigned char kGuardByte = 0xA5;
    explicit TClientBuffer(size_t bytes, unsigned char fill = 0x11);
    unsigned char* Data() { return FBytes.data(); }
    const unsigned char* Data() const { return FBytes.data(); }
    bool GuardIntact() const;
    bool AllEqual(size_t bytes, unsigned char value) const;
private:
    size_t FSize;
    std::vector<unsigned char> FBytes;
};

// A client buffer of `bytes` that ends right at a page the process may not
// touch: a write past its end faults at once. The bytes before it are
// filled with `fill`.
class TGuardPageBuffer {
public:
    explicit TGuardPageBuffer(size_t bytes, unsigned char fill = 0x11);
    ~TGuardPageBuffer();
    unsigned char* Data() { return FData; }
    bool AllEqual(size_t bytes, unsigned char value) const;
    TGuardPageBuffer(const TGuardPageBuffer&) = delete;
    TGuardPageBuffer& operator=(const TGuardPageBuffer&) = delete;
private:
    void* FBase = nullptr;
    unsigned char* FData = nullptr;
};

// Where the scanner's image lands on the canvas: canvas pixel (x, y) inside
// the copied block is pattern pixel (x - left + srcColumn, y - top + srcRow)
// of the pattern (px + py) & 0xFF; everything else is white.
struct Placement {
    int canvasWidth, canvasHeight;
    int left, top, copyWidth, copyHeight, srcColumn, srcRow;
};
// Number of pixels that differ; the first difference goes to `where`.
long CountPatternMismatches(const unsigned char* image, const Placement& p, std::string* where);
// The same for a block of one constant value `fill`.
long CountBlockMismatches(const unsigned char* image, const Placement& p, unsigned char fill, std::string* where);

// The guidance message box's texts as the scanner's client sees them.
extern const wchar_t kRolledCaption[];
extern const wchar_t kFlatCaption[];
extern const wchar_t kGuidanceText[];

// What a second thread saw of the guidance box before pressing its OK.
struct BoxSeen {
    bool found = false;
    std::wstring text;
    HWND owner = nullptr;
    std::atomic<bool> stop{false};  // set to end the search early (no box came)
};

// A thread that waits (up to 15 s, or until `seen.stop`) for a box of
// `caption` among the windows of the calling thread, notes it in `seen` and
// presses its OK. Join it.
std::thread CloseBoxWhenShown(const wchar_t* caption, BoxSeen& seen);

int ArgInt(const std::vector<std::string>& args, size_t i, int fallback);
// "1,0,2" as numbers; "" as none.
std::vector<int> ParseList(const std::string& text);

// Milliseconds of a steady clock.
unsigned long long NowMs();

}  // namespace child
