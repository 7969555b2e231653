/*
 * Copies the client area of a window into memory, counts pixels near a colour and writes the
 * picture as a PNG. Capture reads what is on the window at that moment, so the caller must let it
 * paint first. The pixels are stored top row first with the unused byte cleared, so they compare
 * directly with 0x00RRGGBB values. SavePng hands the same buffer to the encoder without converting
 * it.
 */
#include "sim_shot.h"

#include <wincodec.h>

#include <algorithm>
#include <cstdlib>

// The rectangle is clipped to the picture, and its right and bottom edges are excluded. The
// tolerance holds for each channel separately: with 40, 0xD80000 matches 0xFF0000 (39 off) but
// 0xC00000 does not (63 off).
int Shot::CountNear(uint32_t rgb, int tol, RECT r) const {
    int n = 0;
    for (int y = std::max(0L, r.top); y < std::min<LONG>(height, r.bottom); ++y)
        for (int x = std::max(0L, r.left); x < std::min<LONG>(width, r.right); ++x) {
            const uint32_t p = At(x, y);
            bool match = true;
            for (int s = 0; s < 24; s += 8)
                match = match && std::abs(int((p >> s) & 0xFF) - int((rgb >> s) & 0xFF)) <= tol;
            n += match;
        }
    return n;
}

Shot Capture(HWND hwnd) {
    Shot shot;
    RECT rc;
    GetClientRect(hwnd, &rc);
    shot.width = rc.right;
    shot.height = rc.bottom;
    HDC dc = GetDC(hwnd);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = shot.width;
    // A negative height makes the bitmap top-down, so row 0 in memory is the top row that At
    // expects.
    bi.bmiHeader.biHeight = -shot.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, shot.width, shot.height, dc, 0, 0, SRCCOPY);
    // GDI may batch its calls; the copy has to be finished before the bits are read directly.
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    // Rows of 32-bit pixels need no padding, so the picture is one run of width * height values.
    // It must be copied before DeleteObject frees the bits.
    shot.bgr.assign(p, p + size_t(shot.width) * shot.height);
    for (uint32_t& v : shot.bgr) v &= 0x00FFFFFF;
    // A bitmap must not be deleted while it is selected into a DC.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(hwnd, dc);
    return shot;
}

bool SavePng(const Shot& shot, const std::string& path) {
    // This fails if the thread already runs COM in another mode; COM is usable then, so the work
    // goes on. Only a successful call is balanced by CoUninitialize.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool ok = false;
    {
        // Widens byte by byte, so the path has to be plain ASCII.
        std::wstring wpath(path.begin(), path.end());
        IWICImagingFactory* factory = nullptr;
        IWICStream* stream = nullptr;
        IWICBitmapEncoder* encoder = nullptr;
        IWICBitmapFrameEncode* frame = nullptr;
        IPropertyBag2* props = nullptr;
        // SetPixelFormat may replace this with the nearest format the encoder supports. The
        // comparison after it then stops the chain, so pixels aren't written in the wrong layout.
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
        ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                        reinterpret_cast<void**>(&factory))) &&
             SUCCEEDED(factory->CreateStream(&stream)) &&
             SUCCEEDED(stream->InitializeFromFilename(wpath.c_str(), GENERIC_WRITE)) &&
             SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
             SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
             SUCCEEDED(encoder->CreateNewFrame(&frame, &props)) && SUCCEEDED(frame->Initialize(props)) &&
             SUCCEEDED(frame->SetSize(shot.width, shot.height)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
             format == GUID_WICPixelFormat32bppBGR &&
             SUCCEEDED(frame->WritePixels(shot.height, shot.width * 4, UINT(shot.bgr.size() * 4),
                                          reinterpret_cast<BYTE*>(const_cast<uint32_t*>(shot.bgr.data())))) &&
             SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
        // After a failure part way, the later pointers are still null and are skipped. The objects
        // are released before COM is shut down.
        for (IUnknown* u : {static_cast<IUnknown*>(props), static_cast<IUnknown*>(frame),
                            static_cast<IUnknown*>(encoder), static_cast<IUnknown*>(stream),
                            static_cast<IUnknown*>(factory)})
            if (u) u->Release();
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return ok;
}
