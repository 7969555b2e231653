/*
 * Watches the thread's dialogs through a CBT hook and answers them without a user. The constructor
 * publishes the object in g_pWatch and installs the hook, since the static callback receives no
 * object pointer. Each activated dialog has its texts stored and raises FCount, which TakeCount
 * hands over and clears.
 */
#include "box_watch.h"

#include <cwchar>

namespace {

TBoxWatch* g_pWatch = nullptr;  // the one watch of the thread
constexpr int kMessageBoxTextId = 0xFFFF;

std::wstring WindowText(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return buffer;
}

}  // namespace

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    // The length was passed explicitly, so n counts no terminator and fits the string exactly.
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

TBoxWatch::TBoxWatch() {
    g_pWatch = this;
    FHook = SetWindowsHookExW(WH_CBT, &TBoxWatch::Hook, nullptr, GetCurrentThreadId());
}

TBoxWatch::~TBoxWatch() {
    if (FHook) UnhookWindowsHookEx(FHook);
    g_pWatch = nullptr;
}

int TBoxWatch::TakeCount() {
    const int n = FCount;
    FCount = 0;
    return n;
}

LRESULT CALLBACK TBoxWatch::Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && g_pWatch) {
        HWND window = reinterpret_cast<HWND>(wParam);
        wchar_t cls[32] = {};
        GetClassNameW(window, cls, 32);
        if (std::wcscmp(cls, L"#32770") == 0) {
            g_pWatch->lastCaption = Utf8(WindowText(window));
            g_pWatch->lastText = Utf8(WindowText(GetDlgItem(window, kMessageBoxTextId)));
            ++g_pWatch->FCount;
            // Posted, not sent: the box handles OK from its message loop, after this activation
            // has finished.
            PostMessageW(window, WM_COMMAND, IDOK, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
