// The console client's message pump returns when its time is up, also when
// the live image repaints more slowly than new frames arrive (the queue then
// never runs empty).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "message_pump.h"
#include "scale.h"

namespace {

constexpr UINT kNewFrame = WM_APP + 1;
std::atomic<int> g_paints{0};

LRESULT CALLBACK SlowPreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case kNewFrame:
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        Sleep(20);  // four frame periods of the flood below
        EndPaint(window, &ps);
        ++g_paints;
        return 0;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(ClientMessagePump, ReturnsOnTimeWhileRepaintsNeverCatchUp) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = SlowPreviewProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KlixSlowPreview";
    RegisterClassW(&wc);
    HWND window = CreateWindowW(wc.lpszClassName, L"slow preview", WS_OVERLAPPED, 0, 0, 200, 200, nullptr, nullptr,
                                wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);

    // A new frame every 5 ms for 10 s (longer on a slower machine).
    const ULONGLONG floodMs = 10000ULL * klixtest::TimeScale();
    std::atomic<bool> stop{false};
    std::thread scanner([&] {
        const ULONGLONG end = GetTickCount64() + floodMs;
        while (!stop && GetTickCount64() < end) {
            PostMessageW(window, kNewFrame, 0, 0);
            Sleep(5);
        }
    });
    Sleep(50);
    g_paints = 0;
    const ULONGLONG start = GetTickCount64();
    PumpMessagesFor(300);
    const ULONGLONG took = GetTickCount64() - start;
    stop = true;
    scanner.join();
    DestroyWindow(window);

    EXPECT_GE(g_paints.load(), 3);  // the window was kept live meanwhile
    EXPECT_GE(took, 300u);
    // Well before the flood ends (a pump that waits for an empty queue
    // returns only then).
    EXPECT_LT(took, floodMs / 3) << g_paints.load() << " paints";
}

}  // namespace
