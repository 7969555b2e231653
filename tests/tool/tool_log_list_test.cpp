// The tool's log list paints each change in one piece. While a line is
// appended: the list draws its lines into a memory bitmap, never onto the
// window (its parent sees the DC it draws into when it answers the list's
// colour question); and an observer placed in front of the list's own window
// procedure reads the list's pixels back after every message the list
// receives (the erase, the paint, the selection, the scrolling): each state
// it sees must be the whole list before the change or the whole list after
// it, never a list half erased or half drawn.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "log_list.h"
#include "screen_pixels.h"

namespace {

constexpr COLORREF kListColor = RGB(240, 240, 240);
constexpr UINT_PTR kObserverId = 0x4F4253;

struct Frame {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    // The pixels inside `r` only.
    std::vector<uint32_t> Crop(const RECT& r) const {
        std::vector<uint32_t> out;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) out.push_back(px[static_cast<size_t>(y) * w + x]);
        return out;
    }
};

// Where the list draws its lines: it asks its parent for its colours with
// the DC it draws into. Drawing straight onto the window shows each line as
// it is drawn; drawing into a memory bitmap shows nothing until it is copied.
struct DrawTarget {
    DWORD kind;    // OBJ_DC (a window's) or OBJ_MEMDC
    bool visible;  // the list could show what is drawn
};
std::vector<DrawTarget>* g_targets = nullptr;

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    static HBRUSH brush = CreateSolidBrush(kListColor);
    if (msg == WM_CTLCOLORLISTBOX) {
        if (g_targets)
            g_targets->push_back({GetObjectType(reinterpret_cast<HDC>(wParam)),
                                  IsWindowVisible(reinterpret_cast<HWND>(lParam)) != FALSE});
        SetBkColor(reinterpret_cast<HDC>(wParam), kListColor);
        return reinterpret_cast<LRESULT>(brush);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A window holding a list box laid out as the tool's (no border, scroll
// bars, 13-pixel lines), shown on the display.
class Host {
public:
    Host() {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"LogListTestHost";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&wc);
        // Without WS_CLIPCHILDREN: the host's DC reads the list's pixels.
        // Shown without taking the foreground from anyone.
        host_ = CreateWindowExW(WS_EX_NOACTIVATE, wc.lpszClassName, L"log list", WS_POPUP, 40, 40, 420, 200, nullptr,
                                nullptr, wc.hInstance, nullptr);
        ShowWindow(host_, SW_SHOWNOACTIVATE);
        list_ = CreateWindowExW(0, L"LISTBOX", L"",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                                    LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                                0,
                                0, 400, 130, host_, nullptr, wc.hInstance, nullptr);
        SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        SendMessageW(list_, LB_SETITEMHEIGHT, 0, 13);
        SendMessageW(list_, LB_SETHORIZONTALEXTENT, 600, 0);
    }
    ~Host() {
        if (host_) DestroyWindow(host_);
    }
    HWND Window() const { return host_; }
    HWND List() const { return list_; }

    // Lets pending paints happen.
    void Settle() const {
        UpdateWindow(host_);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        UpdateWindow(host_);
    }

    // The pixels of the whole list window (scroll bars too) as they are on
    // the host window.
    Frame Read() const {
        RECT rc = {};
        GetWindowRect(list_, &rc);
        MapWindowPoints(nullptr, host_, reinterpret_cast<POINT*>(&rc), 2);
        Frame f;
        f.w = rc.right - rc.left;
        f.h = rc.bottom - rc.top;
        const HDC screen = GetDC(host_);
        f.px = tooltest::CopyPixels(screen, rc.left, rc.top, f.w, f.h);
        ReleaseDC(host_, screen);
        return f;
    }

    // The client area in the list window's own coordinates (the scroll bars
    // come and go, and move their thumbs, as a frame of their own).
    RECT ClientInWindow() const {
        RECT client = {}, window = {};
        GetClientRect(list_, &client);
        MapWindowPoints(list_, nullptr, reinterpret_cast<POINT*>(&client), 2);
        GetWindowRect(list_, &window);
        OffsetRect(&client, -window.left, -window.top);
        return client;
    }

private:
    HWND host_ = nullptr;
    HWND list_ = nullptr;
};

// Records the list's pixels after every message it receives.
struct Observer {
    const Host* host;
    std::vector<Frame> frames;
    std::vector<UINT> messages;
};

LRESULT CALLBACK ObserverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* o = reinterpret_cast<Observer*>(data);
    const LRESULT r = DefSubclassProc(hwnd, msg, wParam, lParam);
    o->frames.push_back(o->host->Read());
    o->messages.push_back(msg);
    return r;
}

size_t DarkPixels(const std::vector<uint32_t>& f) {
    size_t n = 0;
    for (uint32_t p : f)
        if (((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100) ++n;
    return n;
}

// Entry i: a line of its own (equal lines would be counted on one row).
tool::LogEntry Entry(int i) {
    return tool::LogEntry(L"12:00:00." + std::to_wstring(100 + i) + L" >> ",
                          L"NTGTEN_KEYPAD_setActiveKey(" + std::to_wstring(i) + L") : 0");
}
std::wstring Line(int i) { return Entry(i).prefix + Entry(i).text; }

// Appends one line (or clears the list) under observation: every state of
// the list's lines seen on the window is the list before or after.
void ExpectOnePiece(const Host& host, tool::TLogList& log, const tool::LogEntry* line, const char* what) {
    host.Settle();
    const Frame before = host.Read();
    const RECT clientBefore = host.ClientInWindow();
    Observer o{&host, {}, {}};
    std::vector<DrawTarget> targets;
    g_targets = &targets;
    ASSERT_TRUE(SetWindowSubclass(host.List(), ObserverProc, kObserverId, reinterpret_cast<DWORD_PTR>(&o)));
    if (!line) {
        log.Clear();
    } else {
        log.Append(*line);
    }
    RemoveWindowSubclass(host.List(), ObserverProc, kObserverId);
    g_targets = nullptr;
    // The lines are drawn into a memory bitmap, never onto the visible list.
    size_t intoMemory = 0;
    for (const DrawTarget& t : targets) {
        if (t.kind == OBJ_MEMDC) ++intoMemory;
        EXPECT_TRUE(t.kind == OBJ_MEMDC || !t.visible) << what << ": the list drew onto the window directly";
    }
    EXPECT_GE(intoMemory, 1u) << what << ": the list was drawn";
    const Frame after = host.Read();
    // The lines: the part of the window that is client area before and after.
    RECT lines = {};
    const RECT clientAfter = host.ClientInWindow();
    IntersectRect(&lines, &clientBefore, &clientAfter);
    const std::vector<uint32_t> old = before.Crop(lines), now = after.Crop(lines);
    EXPECT_NE(old, now) << what << ": the change shows";
    EXPECT_GE(o.frames.size(), 3u) << what << ": the list was observed";
    size_t torn = 0;
    for (size_t i = 0; i < o.frames.size() && torn < 3; ++i) {
        const std::vector<uint32_t> seen = o.frames[i].Crop(lines);
        if (seen == old || seen == now) continue;
        ++torn;
        ADD_FAILURE() << what << ": after message 0x" << std::hex << o.messages[i] << std::dec
                      << " the lines showed neither the old nor the new picture (" << DarkPixels(seen)
                      << " dark pixels; before " << DarkPixels(old) << ", after " << DarkPixels(now) << ")";
    }
    // Nothing changes once the call has returned: it painted everything.
    host.Settle();
    EXPECT_EQ(host.Read().Crop(lines), now) << what << ": painted completely by the call";
}

std::vector<uint32_t> Lines(const Host& host) { return host.Read().Crop(host.ClientInWindow()); }

TEST(ToolLogList, EachAppendReachesTheWindowInOnePiece) {
    Host host;
    ASSERT_TRUE(host.List());
    tool::TLogList log;
    ASSERT_TRUE(log.Attach(host.List()));

    // The first lines, then more than the list shows (it scrolls).
    for (int i = 0; i < 3; ++i) {
        const tool::LogEntry e = Entry(i);
        ExpectOnePiece(host, log, &e, "short list");
    }
    for (int i = 3; i < 14; ++i) log.Append(Entry(i));
    for (int i = 14; i < 18; ++i) {
        const tool::LogEntry e = Entry(i);
        ExpectOnePiece(host, log, &e, "scrolling list");
    }

    const HWND lb = host.List();
    ASSERT_EQ(SendMessageW(lb, LB_GETCOUNT, 0, 0), 18);
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 17) << "the last line is selected";
    RECT item = {}, client = {};
    SendMessageW(lb, LB_GETITEMRECT, 17, reinterpret_cast<LPARAM>(&item));
    GetClientRect(lb, &client);
    EXPECT_GE(item.top, 0);
    EXPECT_LE(item.bottom, client.bottom) << "and in view";
    wchar_t text[128] = {};
    SendMessageW(lb, LB_GETTEXT, 17, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::wstring(text), Line(17));
    EXPECT_GT(DarkPixels(Lines(host)), 500u) << "the lines are drawn";

    // "Clear list": the empty list, in one piece as well.
    ExpectOnePiece(host, log, nullptr, "clear");
    EXPECT_EQ(SendMessageW(lb, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(DarkPixels(Lines(host)), 0u) << "nothing left of the lines";
    const tool::LogEntry first = Entry(0);
    ExpectOnePiece(host, log, &first, "after clear");
    EXPECT_EQ(SendMessageW(lb, LB_GETCOUNT, 0, 0), 1);
}

TEST(ToolLogList, ListDestroyedWhileAttached) {
    Host host;
    tool::TLogList log;
    ASSERT_TRUE(log.Attach(host.List()));
    log.Append(Entry(0));
    DestroyWindow(host.List());
    EXPECT_EQ(log.Hwnd(), nullptr) << "forgets the list with its window";
    log.Append(Entry(1));  // nothing to write into: no crash
    log.Clear();
    EXPECT_FALSE(log.Attach(nullptr));
}

tool::LogEntry Tick(const wchar_t* text) { return tool::LogEntry(L"12:00:01.000 >> ", text, L"", true); }

int VisibleRows(HWND lb) {
    RECT rc = {};
    GetClientRect(lb, &rc);
    return rc.bottom / static_cast<int>(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0));
}

// The list follows new lines only while its end is in view: an operator who
// scrolled back (or chose a line) keeps the place while lines come in.
TEST(ToolLogList, KeepsThePlaceTheOperatorScrolledTo) {
    Host host;
    tool::TLogList log;
    ASSERT_TRUE(log.Attach(host.List()));
    const HWND lb = host.List();
    for (int i = 0; i < 30; ++i) log.Append(Entry(i));
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 29) << "following the end";
    EXPECT_GE(SendMessageW(lb, LB_GETTOPINDEX, 0, 0) + VisibleRows(lb), 30);

    // Scrolled back to line 3, line 5 chosen.
    SendMessageW(lb, LB_SETTOPINDEX, 3, 0);
    SendMessageW(lb, LB_SETCURSEL, 5, 0);
    for (int i = 30; i < 35; ++i) log.Append(Entry(i));
    for (int i = 0; i < 20; ++i) log.Append(Tick(i % 2 ? L"NTGTEN_GRABBER_live() : 0" : L"NTGTEN_KEYPAD_getActualState() : 0"));
    EXPECT_EQ(SendMessageW(lb, LB_GETCOUNT, 0, 0), 37) << "35 lines and the timer's two rows";
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 3) << "the place stays";
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 5) << "the chosen line stays chosen";
    EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 35, 0), 10) << "each row counts its ticks";
    EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 36, 0), 10);
    EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 7, 0), 1);

    // Back at the end: the list follows again.
    SendMessageW(lb, LB_SETTOPINDEX, static_cast<WPARAM>(37 - VisibleRows(lb)), 0);
    log.Append(Entry(40));
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 37);
    RECT item = {}, client = {};
    SendMessageW(lb, LB_GETITEMRECT, 37, reinterpret_cast<LPARAM>(&item));
    GetClientRect(lb, &client);
    EXPECT_LE(item.bottom, client.bottom) << "the new line in view";
}

// Reddish pixels: the words painted beside a failing result.
size_t NotePixels(const std::vector<uint32_t>& f) {
    size_t n = 0;
    for (uint32_t p : f) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r > 110 && g < 100 && b < 100 && r - g > 60) ++n;
    }
    return n;
}

// A failing result's row shows its meaning beside the line, and a counted
// row its count; the row's string stays the line as it always was, and the
// text as painted can be asked of the list.
TEST(ToolLogList, MeaningAndCountArePaintedBesideTheLine) {
    Host host;
    tool::TLogList log;
    ASSERT_TRUE(log.Attach(host.List()));
    const HWND lb = host.List();
    tool::LogEntry failed = Entry(0);
    failed.text = L"NTGTEN_FINGER_Init() : -204";
    failed.note = L"스캐너가 열리지 않았거나 Init 전 (not ready: no scanner open, or Init not done)";
    log.Append(failed);
    log.Append(Entry(1));
    for (int i = 0; i < 6; ++i) log.Append(Tick(i % 2 ? L"NTGTEN_GRABBER_live() : 0" : L"NTGTEN_KEYPAD_getActualState() : 0"));
    host.Settle();

    wchar_t text[256] = {};
    SendMessageW(lb, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::wstring(text), L"12:00:00.100 >> NTGTEN_FINGER_Init() : -204") << "the line itself is unchanged";

    // The painted text, as another process reads it.
    struct Block {
        unsigned length;
        wchar_t text[tool::TLogList::kShownTextChars];
    };
    const auto shown = [&](size_t row) {
        const auto* b = reinterpret_cast<const Block*>(SendMessageW(lb, tool::TLogList::ShownTextMessage(), row, 0));
        return b ? std::wstring(b->text, b->length) : std::wstring(L"(none)");
    };
    EXPECT_EQ(shown(0), std::wstring(text) + L"  " + failed.note);
    EXPECT_EQ(shown(1), Line(1));
    EXPECT_EQ(shown(3), L"12:00:01.000 >> NTGTEN_GRABBER_live() : 0  \u00D73 (마지막 / last 12:00:01.000)");
    EXPECT_EQ(shown(4), L"(none)") << "no such row";
    EXPECT_GT(SendMessageW(lb, LB_GETHORIZONTALEXTENT, 0, 0), 600) << "scrolls as far as the words reach";

    // The words are painted: reddish pixels on the failing row only (no row
    // chosen: a chosen row is painted in the selection's colours).
    SendMessageW(lb, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    host.Settle();
    const Frame f = host.Read();
    const RECT client = host.ClientInWindow();
    const auto rowPixels = [&](int row) {
        RECT item = {};
        SendMessageW(lb, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        OffsetRect(&item, client.left, client.top);
        IntersectRect(&item, &item, &client);
        return f.Crop(item);
    };
    EXPECT_GT(NotePixels(rowPixels(0)), 30u) << "the meaning beside the -204";
    EXPECT_EQ(NotePixels(rowPixels(1)), 0u) << "nothing beside a 0";
    EXPECT_GT(NotePixels(rowPixels(3)), 10u) << "the count beside the counted row";

}

}  // namespace
