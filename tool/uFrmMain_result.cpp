// The result buffer the picture calls write into, the picture call itself
// with its wait, and the result image shown and saved afterwards.
#include <windows.h>

#include <commdlg.h>

#include "control_ids.h"
#include "result_names.h"
#include "uFrmMain.h"

namespace tool {
namespace {

constexpr wchar_t kSaveTitle[] = L"PNG로 저장 (Save as PNG)";

std::wstring SizeText(CanvasSize size) { return std::to_wstring(size.width) + L" x " + std::to_wstring(size.height); }

}  // namespace

bool TfrmMain::RenewResultImage(const InitOutputs& out) {
    if (!out.Written()) return true;  // no sizes: the previous buffer stays
    g_ResultImage.reset();
    g_ResultImage = ResultImage::Allocate(out.BufferBytes());
    if (!g_ResultImage) {
        OutOfMemory();
        return false;
    }
    return true;
}

bool TfrmMain::EnsureResultImage() {
    if (g_ResultImage) return true;
    g_ResultImage = ResultImage::Allocate(NTGTEN_MAX_IMAGE_BYTES);
    if (!g_ResultImage) {
        OutOfMemory();
        return false;
    }
    return true;
}

bool TfrmMain::TakePicture(const FamilyDef& f, const PictureOrigin& origin, short* result) {
    if (!EnsureResultImage()) return false;
    // Held for the whole call: an exit clicked inside the wait releases only
    // the tool's reference, never the memory the library writes into.
    const std::shared_ptr<ResultImage> image = g_ResultImage;
    image->MarkUnwritten();
    short r;
    {
        BusyScope wait(*this, ToolState::PictureWait, f.pictureName, &origin);
        r = f.takePicture(image->Data(), f.showOverlays);
    }
    *result = r;
    const CanvasSize size = r == NTGTEN_OK ? image->WrittenCanvas() : CanvasSize{};
    AddCall(f.pictureText, r, r == NTGTEN_OK ? SizeText(size) : results::ResultMeaning(r));
    if (!closing_) ShowResultImage(*image, r, f.pictureName, f.familyName);
    return true;
}

void TfrmMain::ShowResultImage(const ResultImage& image, short result, const wchar_t* call, const wchar_t* family) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    const std::wstring what = std::wstring(call) + L" : " + std::to_wstring(result) + L"   " + TimeText(t);
    if (result != NTGTEN_OK) {
        result_.ShowNoImage(what + L"  " + results::ResultMeaning(result));
        return;
    }
    const CanvasSize size = image.WrittenCanvas();
    if (size.Bytes() == 0) return;
    result_.SetFamily(family);
    result_.ShowPicture(m_hwnd, controls_.Dpi(), image.Data(), size, what);
}

void TfrmMain::SaveResultImage() {
    if (closing_ || result_.Pixels().empty()) return;
    HandlerScope scope(*this);  // the file dialog processes messages
    // The image the button was pressed for: a picture taken while the
    // dialog is open replaces the window's, not this one.
    const std::vector<unsigned char> pixels = result_.Pixels();
    const CanvasSize size = result_.Size();
    SYSTEMTIME t;
    GetLocalTime(&t);
    wchar_t file[MAX_PATH * 2] = {};
    wsprintfW(file, L"%s_%04u%02u%02u_%02u%02u%02u.png", result_.Family().c_str(), t.wYear, t.wMonth, t.wDay,
              t.wHour, t.wMinute, t.wSecond);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = result_.Window();
    ofn.lpstrFilter = L"PNG (*.png)\0*.png\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file / sizeof file[0];
    ofn.lpstrDefExt = L"png";
    ofn.lpstrTitle = kSaveTitle;
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&ofn) || closing_) return;
    // KLIXu takes the path in the system's code page: a name it cannot carry
    // is refused here rather than written somewhere else.
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, file, -1, nullptr, 0, nullptr, &lossy);
    std::string path(static_cast<size_t>(n > 0 ? n : 1), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, file, -1, &path[0], n, nullptr, nullptr);
    path.resize(path.size() - 1);
    const std::wstring callText =
        std::wstring(L"KLIX_SavePngImage(\"") + file + L"\", " + SizeText(size) + L") : ";
    if (n <= 0 || lossy) {
        AddLog(L"저장 안 함 (not saved) : " + std::wstring(file));
        MessageBoxOk(L"이 파일 이름에는 시스템 코드 페이지로 쓸 수 없는 글자가 있습니다.\n(The file name has characters the "
                     L"system's code page cannot carry: the image is not saved.)",
                     MB_ICONWARNING);
        return;
    }
    const int r = extras_.SavePng(path, pixels.data(), size.width, size.height);
    AddCall(callText.c_str(), static_cast<short>(r));
    if (r != 0) {
        const std::wstring text = L"PNG 파일을 쓰지 못했습니다 (the PNG file was not written):\n" + std::wstring(file) +
                                  L"\n" + std::to_wstring(r) + L" " + results::ResultMeaning(static_cast<short>(r));
        MessageBoxOk(text.c_str(), MB_ICONWARNING);
    }
}

}  // namespace tool
