#include "client.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "scale.h"

namespace model {
namespace {

std::atomic<long> g_posted{0};
std::atomic<long> g_sent{0};
std::atomic<long> g_boxes{0};
HHOOK g_boxHook = nullptr;

LRESULT CALLBACK BoxHook(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW* cs = reinterpret_cast<const CBT_CREATEWNDW*>(lp)->lpcs;
        // Dialog boxes (message boxes among them) are of the class atom 32770.
        if (cs && IS_INTRESOURCE(cs->lpszClass) && LOWORD(reinterpret_cast<ULONG_PTR>(cs->lpszClass)) == 32770) {
            ++g_boxes;
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

LRESULT CALLBACK MessageProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kPostedMessage) {
        ++g_posted;
        return 0;
    }
    if (msg == kSentMessage) {
        ++g_sent;
        return 1;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

HWND MakeWindow(const wchar_t* cls, WNDPROC proc, bool visible) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
    HWND w = CreateWindowW(cls, cls, visible ? WS_OVERLAPPEDWINDOW : WS_POPUP, 0, 0, 360, 400, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    if (visible) ShowWindow(w, SW_SHOWNOACTIVATE);
    return w;
}

// Bound by name in the library that attack::Sim2() bound (it loaded it).
template <class Fn>
void BindOne(HMODULE m, const char* name, Fn* out) {
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(m ? GetProcAddress(m, name) : nullptr));
    if (!*out) {
        std::printf("FAIL: simulator export %s not found\n", name);
        std::fflush(stdout);
        std::exit(3);
    }
}

SimMore BindMore() {
    attack::Sim2();
    SimMore s;
    HMODULE m = GetModuleHandleA("IBScanUltimate.dll");
    BindOne(m, "IBSIM_FailNextCalls", &s.FailNextCalls);
    BindOne(m, "IBSIM_FailNextOpen", &s.FailNextOpen);
    BindOne(m, "IBSIM_FireInitProgress", &s.FireInitProgress);
    BindOne(m, "IBSIM_AtNextCall", &s.AtNextCall);
    BindOne(m, "IBSIM_WaitHeldCall", &s.WaitHeldCall);
    BindOne(m, "IBSIM_ReleaseHeldCall", &s.ReleaseHeldCall);
    return s;
}

}  // namespace

HWND PreviewParent() {
    static const HWND w = MakeWindow(L"KlixModelClient", DefWindowProcW, true);
    return w;
}

HWND MessageWindow() {
    static const HWND w = MakeWindow(L"KlixModelMessages", MessageProc, false);
    return w;
}

long PostedHandled() { return g_posted.load(); }

void RefuseMessageBoxes() {
    if (!g_boxHook) g_boxHook = SetWindowsHookExW(WH_CBT, BoxHook, nullptr, GetCurrentThreadId());
}

long MessageBoxesRefused() { return g_boxes.load(); }
long SentHandled() { return g_sent.load(); }

const SimMore& Sim3() {
    static const SimMore s = BindMore();
    return s;
}

std::string Journal() {
    for (;;) {
        const int n = Sim().GetJournal(nullptr, 0);
        if (n <= 0) return std::string();
        std::vector<char> buffer(static_cast<size_t>(n) + 64);
        const int m = Sim().GetJournal(buffer.data(), static_cast<int>(buffer.size()));
        if (m < static_cast<int>(buffer.size())) return std::string(buffer.data());
    }
}

void ClearJournal() { Sim().ClearJournal(); }

bool WaitIdlePumping(int ms) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms) * klixtest::TimeScale();
    for (;;) {
        // The simulator's own limit is not scaled here: 0 asks without waiting.
        if (Sim().WaitIdle(0) == 0) return true;
        if (GetTickCount64() >= end) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    }
}

bool PumpFor(DWORD ms) {
    bool quit = false;
    const ULONGLONG end = GetTickCount64() + ms;
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        }
    }
    return quit;
}

}  // namespace model
