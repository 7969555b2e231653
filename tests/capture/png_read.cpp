/*
 * Runs a chain of WIC calls, from factory to decoder, first frame and grey converter, and copies
 * the pixels out only if the whole chain succeeded.
 */
#include "png_read.h"

#include <windows.h>
#include <wincodec.h>

namespace {

template <class T>
struct Com {
    T* p = nullptr;
    ~Com() { if (p) p->Release(); }
    // Gives out-parameters the raw pointer slot without releasing what it holds, so fill each Com
    // only once.
    T** operator&() { return &p; }
    T* operator->() { return p; }
};

}  // namespace

bool ReadPngGrey(const std::string& path, PngPixels& out) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool ok = false;
    {
        std::wstring wpath(path.begin(), path.end());
        Com<IWICImagingFactory> factory;
        Com<IWICBitmapDecoder> decoder;
        Com<IWICBitmapFrameDecode> frame;
        Com<IWICFormatConverter> converter;
        UINT w = 0, h = 0;
        // The && chain stops at the first failure, so no later call goes through a pointer that
        // was not obtained.
        ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                        reinterpret_cast<void**>(&factory))) &&
             SUCCEEDED(factory->CreateDecoderFromFilename(wpath.c_str(), nullptr, GENERIC_READ,
                                                          WICDecodeMetadataCacheOnDemand, &decoder)) &&
             SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) && w > 0 && h > 0 &&
             SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
             SUCCEEDED(converter->Initialize(frame.p, GUID_WICPixelFormat8bppGray, WICBitmapDitherTypeNone, nullptr,
                                             0.0, WICBitmapPaletteTypeCustom));
        if (ok) {
            out.width = static_cast<int>(w);
            out.height = static_cast<int>(h);
            out.grey.assign(static_cast<size_t>(w) * h, 0);
            // One byte per pixel makes the stride equal the width: 500 x 700 gives stride 500 and
            // 350000 bytes.
            ok = SUCCEEDED(converter->CopyPixels(nullptr, w, static_cast<UINT>(out.grey.size()), out.grey.data()));
        }
    }
    // The block above has already released the COM objects, which must happen before this; a
    // failed CoInitializeEx must not be balanced.
    if (SUCCEEDED(init)) CoUninitialize();
    return ok;
}
