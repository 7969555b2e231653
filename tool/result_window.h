// TfrmResult: the tool's window for the last picture's result image, the
// canvas exactly as the client gets it (600 x 600 rolled, 1576 x 1572 flat),
// shown reduced with its size, the call that took it and a button that saves
// it as a PNG file. A window of its own, owned by the main window, so that
// the main window keeps its layout; it opens beside the main window (over its
// right edge when the screen has no room beside it).
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base_window.h"
#include "result_image.h"

namespace tool {

class TfrmResult : public BaseWindow<TfrmResult> {
public:
    TfrmResult() = default;
    ~TfrmResult() override;

    // Shows `pixels` (size.Bytes() of them, copied) with the text `what`;
    // creates the window owned by `owner` on the first call.
    bool ShowPicture(HWND owner, UINT dpi, const unsigned char* pixels, CanvasSize size, const std::wstring& what);
    // A picture without an image: the window, when it is open, drops the
    // last image so that it is not taken for the new one.
    void ShowNoImage(const std::wstring& what);

    // The image shown now (empty when none).
    const std::vector<unsigned char>& Pixels() const { return pixels_; }
    CanvasSize Size() const { return size_; }
    // Used to name the saved file ("FINGER", "PALM").
    const std::wstring& Family() const { return family_; }
    void SetFamily(const std::wstring& family) { family_ = family; }

    // The save button: the owner asks for a file name and writes the file.
    std::function<void()> OnSave;

protected:
    PCWSTR ClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    bool CreateWindowFor(HWND owner, UINT dpi);
    void PlaceBeside(HWND owner);
    void DrawImage(const DRAWITEMSTRUCT& di) const;
    void SetTexts(const std::wstring& sizeText, const std::wstring& what);
    int Scale(int v) const { return MulDiv(v, static_cast<int>(dpi_), 96); }

    UINT dpi_ = 96;
    HFONT font_ = nullptr;
    HFONT bold_ = nullptr;
    std::vector<unsigned char> pixels_;
    CanvasSize size_;
    std::wstring family_;
};

}  // namespace tool
