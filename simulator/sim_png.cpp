// PNG files through the Windows Imaging Component (8-bit grey).
#include <windows.h>
#include <wincodec.h>

#include <vector>

#include "ibsim_control.h"
#include "sim_image.h"

namespace sim {
namespace {

// Owns one COM interface pointer and releases it when its scope ends. operator& hands out the
// inner pointer for a call to fill and releases nothing first, so fill each holder only once.
template <class T>
struct Com {
    T* p = nullptr;
    ~Com() { if (p) p->Release(); }
    T** operator&() { return &p; }
    T* operator->() { return p; }
};

}  // namespace

int WritePng(const char* path, const PixelsIn& in, double resX, double resY) {
    // Any apartment will do; keep the caller's if it has one.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // S_FALSE (COM already initialized on this thread) counts as success and needs its own
    // CoUninitialize; a failure such as RPC_E_CHANGED_MODE must not be balanced by one.
    const bool uninit = SUCCEEDED(init);
    int status = IBSIM_ERR_INVALID_PARAM;
    {
        // The inner block ends before the label, so the holders release their interfaces while COM
        // is still initialized.
        wchar_t wpath[MAX_PATH] = {};
        if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wpath, MAX_PATH)) goto done;
        Com<IWICImagingFactory> factory;
        Com<IWICStream> stream;
        Com<IWICBitmapEncoder> encoder;
        Com<IWICBitmapFrameEncode> frame;
        Com<IPropertyBag2> props;
        WICPixelFormatGUID format = GUID_WICPixelFormat8bppGray;
        // Rows are packed without padding: the stride passed to WritePixels is the width itself.
        std::vector<uint8_t> rows(size_t(in.width) * in.height);
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x) rows[size_t(y) * in.width + x] = in.At(x, y);
        // The first failure ends the chain with the error still in status. SetPixelFormat writes
        // back the format the encoder settled on, hence the comparison. The frame has to be
        // committed before the encoder.
        if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(&factory))) ||
            FAILED(factory->CreateStream(&stream)) || FAILED(stream->InitializeFromFilename(wpath, GENERIC_WRITE)) ||
            FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
            FAILED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) ||
            FAILED(encoder->CreateNewFrame(&frame, &props)) || FAILED(frame->Initialize(props.p)) ||
            FAILED(frame->SetSize(in.width, in.height)) || FAILED(frame->SetResolution(resX, resY)) ||
            FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat8bppGray ||
            FAILED(frame->WritePixels(in.height, in.width, static_cast<UINT>(rows.size()), rows.data())) ||
            FAILED(frame->Commit()) || FAILED(encoder->Commit()))
            goto done;
        status = IBSIM_STATUS_OK;
    }
done:
    if (uninit) CoUninitialize();
    return status;
}

}  // namespace sim
