/*
 * Drives the capture exports from the client's side and checks the pictures they deliver. A
 * scenario opens with OpenFingerLive or OpenPalmLive, which go as far as a live preview with
 * finger-count state 0 reported, and ends with CloseAll. In between, pictures go into one of two
 * buffer classes that expose writes past the end, one by a byte pattern checked later, one by an
 * immediate fault. The mismatch counters compare a canvas pixel by pixel with what a Placement
 * predicts.
 */
#include "child_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "scenario_child.h"
#include "sim_control.h"

namespace child {
namespace {

// GetModuleHandleA finds only a DLL that is already loaded and takes no reference to it. The
// result is null when the DLL or the export is not there, so a caller must check it before the
// call.
PFN_NTGTEN_takePicture_Old OldRoutine(const char* name) {
    HMODULE m = GetModuleHandleA("KLIX_PD.dll");
    return reinterpret_cast<PFN_NTGTEN_takePicture_Old>(
        reinterpret_cast<void*>(m ? GetProcAddress(m, name) : nullptr));
}

}  // namespace

HWND ClientWindow() {
    // Created once, on the first call. Windows delivers a window's messages to the thread that
    // created it, so that first call must come from the thread that pumps messages.
    static HWND window = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KlixCaptureScenarioClient";
        RegisterClassW(&wc);
        HWND w = CreateWindowW(wc.lpszClassName, L"capture scenario client", WS_OVERLAPPEDWINDOW, 0, 0, 400, 450,
                               nullptr, nullptr, wc.hInstance, nullptr);
        ShowWindow(w, SW_SHOWNOACTIVATE);
        return w;
    }();
    return window;
}

// GetProcAddress compares names exactly, including case, so the decorated names must stay
// character for character as exported.
PFN_NTGTEN_takePicture_Old FingerTakePictureOld() { return OldRoutine("@NTGTEN_FINGER_takePicture_Old$qqspuci"); }
PFN_NTGTEN_takePicture_Old PalmTakePictureOld() { return OldRoutine("@NTGTEN_PALM_takePicture_Old$qqspuci"); }

void OpenFingerLive(int job, bool window) {
    short h = 0, w = 0, rh = 0, rw = 0;
    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), 0);
    HWND parent = window ? ClientWindow() : nullptr;
    CHECK_EQ(NTGTEN_FINGER_Init(parent, 0, 0, 320, 360, &h, &w, &rh, &rw), 0);
    if (job) NTGTEN_GRABBER_JobKind(static_cast<unsigned short>(job));
    CHECK_EQ(NTGTEN_GRABBER_live(), 0);
    CHECK_EQ(Sim().FireFingerCount(0, 0), 0);
    CHECK_EQ(Sim().WaitIdle(5000), 0);
}

void OpenPalmLive() {
    short h, w, rh, rw;
    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), 0);
    CHECK_EQ(NTGTEN_PALM_Init(nullptr, 0, 0, 0, 0, &h, &w, &rh, &rw), 0);
    CHECK_EQ(NTGTEN_GRABBER_live(), 0);
    CHECK_EQ(Sim().FireFingerCount(0, 0), 0);
    CHECK_EQ(Sim().WaitIdle(5000), 0);
}

// Both family exits are called whichever family was opened, so one function ends finger and palm
// scenarios alike. Only the result of MAIN_Exit is checked.
void CloseAll() {
    NTGTEN_GRABBER_freeze();
    NTGTEN_FINGER_exit();
    NTGTEN_PALM_exit();
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
}

bool Capturing() {
    // Starts as FALSE, so a query that leaves it unset reads as not capturing.
    BOOL running = FALSE;
    Sim().IsCaptureRunning(0, &running);
    return running != FALSE;
}

// The whole vector starts as guard bytes, then the first part is overwritten with fill. With
// 360000 bytes the vector holds 364096, and the last 4096 stay 0xA5.
TClientBuffer::TClientBuffer(size_t bytes, unsigned char fill) : FSize(bytes), FBytes(bytes + kGuard, kGuardByte) {
    std::fill(FBytes.begin(), FBytes.begin() + bytes, fill);
}

bool TClientBuffer::GuardIntact() const {
    for (size_t i = FSize; i < FBytes.size(); ++i)
        if (FBytes[i] != kGuardByte) return false;
    return true;
}

bool TClientBuffer::AllEqual(size_t bytes, unsigned char value) const {
    for (size_t i = 0; i < bytes; ++i)
        if (FBytes[i] != value) return false;
    return true;
}

TGuardPageBuffer::TGuardPageBuffer(size_t bytes, unsigned char fill) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    // Rounds up to whole pages, and one more page is allocated as the barrier. With 4096-byte
    // pages, 360000 bytes need 88 pages, so 89 are allocated.
    const size_t pages = (bytes + page - 1) / page;
    FBase = VirtualAlloc(nullptr, (pages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    unsigned char* base = static_cast<unsigned char*>(FBase);
    DWORD old = 0;
    VirtualProtect(base + pages * page, page, PAGE_NOACCESS, &old);
    // Pushes the data against the barrier page: in the same example it starts 448 bytes into the
    // block, and FData + bytes is the first address that faults. FData is therefore usually not
    // page-aligned.
    FData = base + pages * page - bytes;
    std::fill(FData, FData + bytes, fill);
}

// MEM_RELEASE needs size 0 and the exact address VirtualAlloc returned, which is why FBase is kept
// beside FData.
TGuardPageBuffer::~TGuardPageBuffer() {
    if (FBase) VirtualFree(FBase, 0, MEM_RELEASE);
}

bool TGuardPageBuffer::AllEqual(size_t bytes, unsigned char value) const {
    for (size_t i = 0; i < bytes; ++i)
        if (FData[i] != value) return false;
    return true;
}

namespace {

// Walks the canvas row by row, one byte per pixel without row padding. Pixels in the copied block
// must equal inside(x, y), the others 255. When nothing differs, where keeps its old text.
template <class Expected>
long CountMismatches(const unsigned char* image, const Placement& p, std::string* where, Expected inside) {
    long bad = 0;
    for (int y = 0; y < p.canvasHeight; ++y) {
        for (int x = 0; x < p.canvasWidth; ++x) {
            const bool in = x >= p.left && x < p.left + p.copyWidth && y >= p.top && y < p.top + p.copyHeight;
            const int want = in ? inside(x, y) : 255;
            const int got = image[static_cast<size_t>(y) * p.canvasWidth + x];
            if (got != want) {
                if (bad == 0 && where) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d) is %d, expected %d", x, y, got, want);
                    *where = text;
                }
                ++bad;
            }
        }
    }
    return bad;
}

}  // namespace

long CountPatternMismatches(const unsigned char* image, const Placement& p, std::string* where) {
    return CountMismatches(image, p, where, [&](int x, int y) {
        // With left 50, top 0, srcColumn 0 and srcRow 50, canvas pixel (50, 0) is pattern pixel
        // (0, 50) and must be 50. Pixel (549, 599) gives 499 + 649 = 1148, which wraps to 124.
        return ((x - p.left + p.srcColumn) + (y - p.top + p.srcRow)) & 0xFF;
    });
}

long CountBlockMismatches(const unsigned char* image, const Placement& p, unsigned char fill, std::string* where) {
    return CountMismatches(image, p, where, [&](int, int) { return static_cast<int>(fill); });
}

int ArgInt(const std::vector<std::string>& args, size_t i, int fallback) {
    if (i >= args.size()) return fallback;
    // Base 0 accepts "0x10" as 16 and reads "010" as octal 8. The fallback covers only an absent
    // argument; text that is not a number gives 0.
    return static_cast<int>(std::strtol(args[i].c_str(), nullptr, 0));
}

unsigned long long NowMs() { return GetTickCount64(); }

}  // namespace child
