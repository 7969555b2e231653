// The preview window: a child of the caller's window at the given place,
// drawing the live print scaled, the background, the roll guide line and
// the overlays. Runs under Xvfb; saves a screenshot to look at.
#include <gtest/gtest.h>

#include "sim_lib.h"
#include "sim_shot.h"

namespace {

// The static initialiser registers the class once per process, since registering the same name
// again would fail. The popup style has no border, so the client area is exactly width x height.
HWND MakeParent(int width, int height) {
    static ATOM atom = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        wc.lpszClassName = "SimTestParent";
        return RegisterClassA(&wc);
    }();
    EXPECT_NE(atom, 0);
    HWND hwnd = CreateWindowExA(0, "SimTestParent", "parent", WS_POPUP | WS_VISIBLE, 10, 10, width, height, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(hwnd, nullptr);
    PumpMessagesFor(50);
    return hwnd;
}

std::string ShotDir() {
    const std::string dir = klixtest::BinDir() + "..\\..\\screenshots\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

TEST(SimWindow, ChildWindowAtTheGivenPlaceAndItsProperties) {
    SimLib lib;
    const int h = lib.Open();
    HWND parent = MakeParent(600, 500);
    // The last four arguments are edges, not a size: left 30, top 40, right 430 and bottom 415
    // make a window of 400 x 375.
    ASSERT_EQ(lib.IBSU_CreateClientWindow(h, parent, 30, 40, 430, 415), 0);
    HWND child = lib.GetClientWindow(0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_TRUE(GetWindowLongA(child, GWL_STYLE) & WS_CHILD);
    RECT rc;
    GetWindowRect(child, &rc);
    // GetWindowRect gives screen coordinates. Mapping both corners into the parent's client area
    // makes them comparable with the values passed in: the parent stands at 10, so a left edge of
    // 40 on the screen becomes 30.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, 30);
    EXPECT_EQ(rc.top, 40);
    EXPECT_EQ(rc.right, 430);
    EXPECT_EQ(rc.bottom, 415);

    char value[IBSU_PROPERTY_VALUE_MAX] = {};
    // 16777215 is 0xFFFFFF, the highest 24-bit colour. The value refused below, 0x1000000, is one
    // above it.
    ASSERT_EQ(lib.IBSU_SetClientDisplayProperty(h, 0, "16777215"), 0);
    ASSERT_EQ(lib.IBSU_GetClientWindowProperty(h, 0, value), 0);
    EXPECT_STREQ(value, "16777215");
    for (int p : {1, 8}) {
        ASSERT_EQ(lib.IBSU_SetClientDisplayProperty(h, p, "TRUE"), 0);
        ASSERT_EQ(lib.IBSU_GetClientWindowProperty(h, p, value), 0);
        EXPECT_STREQ(value, "TRUE");
        EXPECT_EQ(lib.IBSU_SetClientDisplayProperty(h, p, "yes"), IBSIM_ERR_INVALID_PARAM);
    }
    EXPECT_EQ(lib.IBSU_SetClientDisplayProperty(h, 5, "1"), IBSIM_ERR_PROPERTY_UNKNOWN);
    EXPECT_EQ(lib.IBSU_SetClientDisplayProperty(h, 0, "0x1000000"), IBSIM_ERR_INVALID_PARAM);

    // A second create replaces the window; destroy removes it (and the overlays with clear).
    int overlay = 0;
    // Added before the window is replaced, so that the destroy with TRUE has an overlay to clear.
    // Its id must be unknown afterwards.
    ASSERT_EQ(lib.IBSU_AddOverlayLine(h, &overlay, 0, 0, 10, 10, 1, 0xFF), 0);
    ASSERT_EQ(lib.IBSU_CreateClientWindow(h, parent, 0, 0, 100, 100), 0);
    // The old handle is kept on purpose: IsWindow tells whether the first window was really
    // destroyed and not just forgotten.
    EXPECT_FALSE(IsWindow(child));
    child = lib.GetClientWindow(0);
    ASSERT_EQ(lib.IBSU_DestroyClientWindow(h, TRUE), 0);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(lib.GetClientWindow(0), nullptr);
    EXPECT_EQ(lib.IBSU_RemoveOverlayObject(h, overlay), IBSIM_ERR_INVALID_PARAM);
    EXPECT_EQ(lib.IBSU_DestroyClientWindow(h, TRUE), 0);  // none left: nothing to do
    DestroyWindow(parent);
}

TEST(SimWindow, AnUnpluggedScannersWindowCanStillBeDestroyed) {
    SimLib lib;
    const int h = lib.Open();
    HWND parent = MakeParent(300, 300);
    ASSERT_EQ(lib.IBSU_CreateClientWindow(h, parent, 0, 0, 200, 200), 0);
    HWND child = lib.GetClientWindow(0);
    ASSERT_TRUE(IsWindow(child));
    ASSERT_EQ(lib.Plug(0, FALSE), 0);
    // With the scanner gone, drawing is refused but the destroy still has to work on the old
    // handle; otherwise the caller would be left with a dead child window.
    EXPECT_EQ(lib.IBSU_RedrawClientWindow(h), IBSIM_ERR_DEVICE_GONE);
    EXPECT_EQ(lib.IBSU_DestroyClientWindow(h, TRUE), 0);
    EXPECT_FALSE(IsWindow(child));
    // Closing the handle takes a window that is left with it.
    ASSERT_EQ(lib.Plug(0, TRUE), 0);
    const int h2 = lib.Open();
    ASSERT_EQ(lib.IBSU_CreateClientWindow(h2, parent, 0, 0, 200, 200), 0);
    child = lib.GetClientWindow(0);
    // No destroy call comes first, so the window can only disappear through the close itself.
    ASSERT_EQ(lib.IBSU_CloseDevice(h2), 0);
    EXPECT_FALSE(IsWindow(child));
    DestroyWindow(parent);
}

TEST(SimWindow, ScreenshotShowsThePrintTheGuideLineAndTheOverlays) {
    SimLib lib;
    const int h = lib.Open();
    HWND parent = MakeParent(560, 520);
    // Gives a client area of 520 x 480, and the overlay and screenshot coordinates below are
    // relative to it.
    ASSERT_EQ(lib.IBSU_CreateClientWindow(h, parent, 20, 20, 540, 500), 0);
    HWND child = lib.GetClientWindow(0);
    ASSERT_NE(child, nullptr);
    const uint32_t background = 0x00E8F8FF;  // 0x00BBGGRR: a pale cream
    // The property takes the colour as decimal text. Read as 0x00BBGGRR, the value has red FF,
    // green F8 and blue E8, which the screenshot holds as 0xFFF8E8.
    ASSERT_EQ(lib.IBSU_SetClientDisplayProperty(h, 0, std::to_string(background).c_str()), 0);
    ASSERT_EQ(lib.IBSU_SetClientDisplayProperty(h, 1, "TRUE"), 0);
    ASSERT_EQ(lib.IBSU_BeginCaptureImage(h, 1, 500, 4), 0);
    ASSERT_EQ(lib.FirePreview(0), 0);
    // Waits for the simulator to finish its work, so the picture doesn't change between the checks
    // below.
    ASSERT_EQ(lib.WaitIdle(20000), 0);

    // These are in the library's 0x00BBGGRR order, so red sits in the low byte. Screenshots use
    // 0x00RRGGBB, hence the Rgb call in each comparison.
    const uint32_t red = 0x000000FF, green = 0x0000C000, blue = 0x00FF0000, magenta = 0x00FF00FF;
    int text = 0, line = 0, quad = 0, shape = 0;
    ASSERT_EQ(lib.IBSU_AddOverlayText(h, &text, "Arial", 22, TRUE, "Roll the finger", 14, 10, red), 0);
    ASSERT_EQ(lib.IBSU_AddOverlayLine(h, &line, 20, 440, 500, 440, 4, green), 0);
    ASSERT_EQ(lib.IBSU_AddOverlayQuadrangle(h, &quad, 110, 40, 410, 40, 410, 430, 110, 430, 3, blue), 0);
    ASSERT_EQ(lib.IBSU_AddOverlayShape(h, &shape, 1, 200, 150, 320, 300, 2, magenta, 0, 0), 0);
    ASSERT_EQ(lib.IBSU_SetClientWindowOverlayText(h, "Arial", 16, FALSE, "Quality: good", 14, 452, 0x00006000), 0);
    EXPECT_NE(text, line);
    int count = 0;
    ASSERT_EQ(lib.GetOverlayCount(0, &count), 0);
    // Text, line, quadrangle and shape make four. The window overlay text set above has no id and
    // isn't counted.
    EXPECT_EQ(count, 4);
    // The screenshot copies what is already on the window, so the paint messages must be handled
    // first. The same holds for each pump before a later capture.
    PumpMessagesFor(300);

    const Shot shot = Capture(child);
    ASSERT_EQ(shot.width, 520);
    ASSERT_EQ(shot.height, 480);
    const std::string path = ShotDir() + "preview-window.png";
    EXPECT_TRUE(SavePng(shot, path)) << path;

    // Background in the corners, the print in the middle: many ridge edges along a row.
    EXPECT_EQ(shot.At(2, 470), Rgb(background));
    int edges = 0;
    // Compares the low byte of neighbouring pixels and counts each change across 128. A ridge
    // gives two changes, one on each side, so more than 20 needs over ten ridges within 220
    // columns.
    for (int x = 150; x < 370; ++x) {
        const int a = shot.At(x - 1, 250) & 0xFF, b = shot.At(x, 250) & 0xFF;
        edges += (a < 128) != (b < 128);
    }
    EXPECT_GT(edges, 20) << "no ridges across the print";
    // Each overlay in its colour where it was put.
    EXPECT_GT(shot.CountNear(Rgb(red), 40, RECT{10, 5, 260, 40}), 60);
    // The line is 480 long and 4 thick, about 1920 pixels. The limit of 400 leaves room for
    // differences in drawing but not for a missing line.
    EXPECT_GT(shot.CountNear(Rgb(green), 40, RECT{20, 436, 500, 445}), 400);
    // Covers only the top edge of the quadrangle, 300 pixels long and 3 thick.
    EXPECT_GT(shot.CountNear(Rgb(blue), 40, RECT{105, 35, 415, 45}), 250);
    EXPECT_GT(shot.CountNear(Rgb(magenta), 40, RECT{195, 145, 325, 305}), 150);
    EXPECT_GT(shot.CountNear(Rgb(0x00006000), 50, RECT{10, 450, 200, 475}), 20);
    // The roll guide line (red, across the image) at the end of the roll.
    EXPECT_GT(shot.CountNear(0xFF0000, 40, RECT{0, 100, 520, 400}), 200);

    // Hidden overlays are not drawn; shown again they are; removed they are gone.
    ASSERT_EQ(lib.IBSU_ShowAllOverlayObject(h, FALSE), 0);
    PumpMessagesFor(200);
    EXPECT_EQ(Capture(child).CountNear(Rgb(green), 40, RECT{20, 436, 500, 445}), 0);
    // Only the line is shown again. The blue edge must stay absent, which proves that showing one
    // object doesn't bring back the rest.
    ASSERT_EQ(lib.IBSU_ShowOverlayObject(h, line, TRUE), 0);
    PumpMessagesFor(200);
    const Shot again = Capture(child);
    EXPECT_GT(again.CountNear(Rgb(green), 40, RECT{20, 436, 500, 445}), 400);
    EXPECT_EQ(again.CountNear(Rgb(blue), 40, RECT{105, 35, 415, 45}), 0);
    // Moves the line up from y = 440 to 400: the old strip must become empty and the new one
    // filled, so the object is changed rather than drawn twice.
    ASSERT_EQ(lib.IBSU_ModifyOverlayLine(h, line, 20, 400, 500, 400, 4, green), 0);
    ASSERT_EQ(lib.IBSU_RemoveOverlayObject(h, text), 0);
    PumpMessagesFor(200);
    const Shot moved = Capture(child);
    EXPECT_EQ(moved.CountNear(Rgb(green), 40, RECT{20, 436, 500, 445}), 0);
    EXPECT_GT(moved.CountNear(Rgb(green), 40, RECT{20, 396, 500, 405}), 400);
    ASSERT_EQ(lib.GetOverlayCount(0, &count), 0);
    // Four objects less the removed text. The quadrangle and shape are still hidden, so hidden
    // objects count too.
    EXPECT_EQ(count, 3);
    ASSERT_EQ(lib.IBSU_RemoveAllOverlayObject(h), 0);
    ASSERT_EQ(lib.GetOverlayCount(0, &count), 0);
    EXPECT_EQ(count, 0);
    // An id from before the removal must be refused, not silently accepted.
    EXPECT_EQ(lib.IBSU_ModifyOverlayLine(h, line, 0, 0, 1, 1, 1, green), IBSIM_ERR_INVALID_PARAM);
    DestroyWindow(parent);
}

}  // namespace
