// The controls of TfrmMain: one table of kind, parent, place, size, text,
// colours, font and enabled state at start.
#pragma once
#include <cstddef>

#include "ui_controls.h"

namespace tool {

// Client size of the form and its colours (red, green, blue).
constexpr int kFormWidth = 800;
constexpr int kFormHeight = 740;
constexpr COLORREF kTitleColor = RGB(20, 100, 190);
constexpr COLORREF kTitleBarColor = RGB(14, 73, 139);
constexpr COLORREF kStatusColor = RGB(51, 51, 51);
constexpr COLORREF kLogColor = RGB(240, 240, 240);
constexpr COLORREF kWhite = RGB(255, 255, 255);

extern const ControlDef kFrmMainControls[];
extern const size_t kFrmMainControlCount;
extern const FontDef kFrmMainFonts[];

}  // namespace tool
