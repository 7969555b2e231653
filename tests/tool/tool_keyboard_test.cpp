// The real KLIX_PD_Tool.exe by keyboard and by look: Tab reaches every
// control of the page shown (not only the tab strip), arrow keys on the tab
// strip change the page, Space presses a button; no button's caption touches
// the button's edges; the log list's menu speaks Korean like the window.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "control_ids.h"
#include "screen_pixels.h"
#include "tool_steps.h"

namespace {

using klixtest::ScenarioDir;
using klixtest::Vendor;
using namespace tooltest;

HWND Focus(const ToolProcess& tool) {
    GUITHREADINFO gti = {};
    gti.cbSize = sizeof gti;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(tool.Form(), nullptr), &gti)) return nullptr;
    return gti.hwndFocus;
}

// A key typed into the window that has the focus (the tool's message loop
// hands it to the dialog navigation first); waits until the focus moved or
// a while passed.
void Type(const ToolProcess& tool, WPARAM key) {
    const HWND before = Focus(tool);
    const HWND target = before ? before : tool.Form();
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    for (int i = 0; i < 25 && Focus(tool) == before; ++i) Sleep(20);
}

struct Reachable {
    std::set<HWND>* out;
};

BOOL CALLBACK ReachableProc(HWND hwnd, LPARAM lParam) {
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    if ((style & WS_TABSTOP) && IsWindowVisible(hwnd) && IsWindowEnabled(hwnd))
        reinterpret_cast<Reachable*>(lParam)->out->insert(hwnd);
    return TRUE;
}

// Every control that takes the keyboard on the page shown: visible, enabled,
// a tab stop.
std::set<HWND> TabStops(const ToolProcess& tool) {
    std::set<HWND> stops;
    Reachable r = {&stops};
    EnumChildWindows(tool.Form(), ReachableProc, reinterpret_cast<LPARAM>(&r));
    return stops;
}

std::string Names(const std::set<HWND>& windows) {
    std::string names;
    for (const HWND h : windows) names += std::to_string(GetDlgCtrlID(h)) + " ";
    return names;
}

// A push button's frame, in pixels from its outer edge.
constexpr int kBorder = 3;

int Luma(uint32_t p) { return (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10; }

// Ink of the caption near a button's left or right edge: pixels inside the
// border, within `band` pixels of it, much darker than the button's face.
int EdgeInk(HWND button, int band) {
    RECT rc = {};
    GetWindowRect(button, &rc);
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    const std::vector<uint32_t> px = ScreenPixels(rc);
    const auto at = [&](int x, int y) { return Luma(px[static_cast<size_t>(y) * w + x]); };
    std::vector<int> columns;
    for (int i = 0; i < band; ++i) {
        columns.push_back(kBorder + i);
        columns.push_back(w - 1 - kBorder - i);
    }
    // The face: the lightest pixel of the bands (the caption is darker).
    int face = 0;
    for (int y = kBorder; y < h - kBorder; ++y)
        for (const int x : columns) face = std::max(face, at(x, y));
    int ink = 0;
    for (int y = kBorder; y < h - kBorder; ++y)
        for (const int x : columns)
            if (face - at(x, y) > 50) ++ink;
    return ink;
}

BOOL CALLBACK ButtonsProc(HWND hwnd, LPARAM lParam) {
    wchar_t cls[32] = {};
    GetClassNameW(hwnd, cls, 32);
    const LONG type = GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK;
    if (lstrcmpiW(cls, L"Button") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) && IsWindowVisible(hwnd))
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
    return TRUE;
}

TEST(ToolKeyboard, TabReachesEveryControlOfThePageAndCaptionsKeepClearOfTheEdges) {
    ScenarioDir dir(ToolSetup(Vendor::Simulator, "[Simulator]\r\nMode=scripted\r\n"));
    ToolProcess tool(dir.Path());
    ASSERT_TRUE(tool.Started()) << tool.StartError();
    tool.BringToFront();
    const HWND tab = tool.Control(IDC_pcMenu);

    for (int page = 0; page < 6; ++page) {
        tool.SelectTab(IDC_pcMenu, page);
        Sleep(200);
        const std::set<HWND> stops = TabStops(tool);
        EXPECT_TRUE(stops.count(tab) && stops.count(tool.Control(IDC_lbLog)) && stops.count(tool.Control(IDC_btnExit)))
            << "page " << page;
        std::set<HWND> reached;
        for (size_t i = 0; i < stops.size() + 3; ++i) {
            Type(tool, VK_TAB);
            if (const HWND f = Focus(tool)) reached.insert(f);
        }
        std::set<HWND> missed;
        for (const HWND h : stops)
            if (!reached.count(h)) missed.insert(h);
        EXPECT_TRUE(missed.empty()) << "page " << page << ": Tab never reached controls " << Names(missed);
        EXPECT_GE(stops.size(), 5u) << "page " << page << ": the page's own controls are tab stops";

        // No caption comes near its button's edges (the focus on the log
        // list: a focused button draws its dotted frame inside its edges).
        const HWND list = tool.Control(IDC_lbLog);
        for (int i = 0; i < 40 && Focus(tool) != list; ++i) Type(tool, VK_TAB);
        Sleep(100);
        std::vector<HWND> buttons;
        EnumChildWindows(tool.Form(), ButtonsProc, reinterpret_cast<LPARAM>(&buttons));
        for (const HWND b : buttons)
            EXPECT_EQ(EdgeInk(b, 3), 0) << "page " << page << ": the caption of control " << GetDlgCtrlID(b) << " \""
                                        << Utf8(tool.Text(b)) << "\" touches the button's edge";
        if (!tool.Screenshot(std::string(KLIX_SCREENSHOT_DIR) + "/tool-page" + std::to_string(page) + ".png"))
            std::printf("no screenshot taken (no ImageMagick import)\n");
    }

    // On the tab strip the arrow keys change the page; Tab then goes into it
    // and Space presses the button reached.
    for (int i = 0; i < 40 && Focus(tool) != tab; ++i) Type(tool, VK_TAB);
    ASSERT_EQ(Focus(tool), tab);
    ASSERT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 5);
    Type(tool, VK_LEFT);
    for (int i = 0; i < 25 && SendMessageW(tab, TCM_GETCURSEL, 0, 0) != 4; ++i) Sleep(20);
    EXPECT_EQ(SendMessageW(tab, TCM_GETCURSEL, 0, 0), 4);
    EXPECT_TRUE(IsWindowVisible(tool.Control(IDC_btnGRABBER_live))) << "the GRABBER page is shown";
    Type(tool, VK_RIGHT);
    for (int i = 0; i < 25 && SendMessageW(tab, TCM_GETCURSEL, 0, 0) != 5; ++i) Sleep(20);
    const HWND getState = tool.Control(IDC_btnKEYPAD_getActualState);
    for (int i = 0; i < 20 && Focus(tool) != getState; ++i) Type(tool, VK_TAB);
    ASSERT_EQ(Focus(tool), getState);
    PostMessageW(getState, WM_KEYDOWN, VK_SPACE, 1);
    PostMessageW(getState, WM_KEYUP, VK_SPACE, 0xC0000001);
    ASSERT_TRUE(tool.WaitForLogCount(1, 5000));
    ExpectEntries(tool, 0, {L"NTGTEN_KEYPAD_getActualState() : 0"});

    // The log list's menu, opened from the keyboard, in Korean with English beside.
    PostMessageW(tool.Form(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tool.Control(IDC_lbLog)), -1);
    HWND popup = nullptr;
    for (int i = 0; i < 100 && !popup; ++i) {
        Sleep(20);
        popup = FindWindowW(L"#32768", nullptr);
    }
    ASSERT_TRUE(popup) << "the menu";
    const HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    EXPECT_EQ(Utf8(tool.MenuText(menu, IDM_Clearlist1)), "목록 지우기 (Clear list)");
    if (!tool.Screenshot(std::string(KLIX_SCREENSHOT_DIR) + "/tool-log-menu.png"))
        std::printf("no screenshot taken (no ImageMagick import)\n");
    PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 1);
    for (int i = 0; i < 100 && IsWindowVisible(popup); ++i) Sleep(20);
    CloseWithYes(tool);
}

}  // namespace
