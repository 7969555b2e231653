// The KLIXu functions the tool uses beside the NTGTEN interface: which
// scanner is open (its serial text), why no scanner is found (the scanner
// library missing), plug and unplug notices, and the PNG writer for a result
// image. KLIX_PD.dll binds KLIXu.dll at load time, so KLIXu is in the
// process from the start; the tool finds these functions by name and links
// KLIX_PD alone. Without KLIXu (or one of its functions) the call reports
// kNotBound and the tool goes on without that help.
#pragma once
#include <windows.h>

#include <string>

namespace tool {

class KlixExtras {
public:
    static constexpr int kNotBound = -3;  // as KLIXu's own "entry point not bound"
    // Posted by the plug and unplug notices (see WatchDevices).
    static constexpr UINT kDeviceCountMessage = WM_APP + 1;

    KlixExtras();
    KlixExtras(const KlixExtras&) = delete;
    KlixExtras& operator=(const KlixExtras&) = delete;

    // The folder KLIXu.dll was loaded from (trailing backslash), where it
    // looks for the scanner library; empty when KLIXu is not in the process.
    std::wstring LibraryFolder() const;
    // That folder and the scanner library's file name.
    std::wstring ScannerLibraryPath() const;
    bool ScannerLibraryFileExists() const;

    // KLIX_GetDeviceCount: loads the scanner library on demand, -10 when it
    // is missing.
    int DeviceCount(int* count) const;
    // KLIX_GetDevVersion, the scanner library's own version: -10 when the
    // file is missing, -3 when it is there but not a scanner library.
    int LibraryVersion() const;
    // The serial text of a listed scanner ("Quillomark_KJ_SIM1001"); empty
    // when it cannot be read.
    std::string DeviceSerial(int index) const;

    // Plug and unplug notices of the scanner library (device count
    // changed), posted to `window` as kDeviceCountMessage with the new count
    // in wParam and, in lParam, 1 when a scanner that was open left the list. The
    // registration lives as long as KLIXu's scanner library stays loaded
    // (NTGTEN_MAIN_Exit unloads it): register again after it was loaded anew.
    int WatchDevices(HWND window);
    // Ends the notices; only when the last WatchDevices succeeded and the
    // library was not unloaded since (a release would otherwise load it).
    void StopWatching();
    // The library was unloaded (NTGTEN_MAIN_Exit): the registration is gone.
    void WatchLost() { watching_ = false; }
    bool Watching() const { return watching_; }

    // KLIX_SavePngImage of an 8-bit grey image, rows of `width` bytes;
    // `path` in the system's code page.
    int SavePng(const std::string& path, const unsigned char* pixels, int width, int height) const;

private:
    HMODULE klixu_ = nullptr;
    bool watching_ = false;
};

}  // namespace tool
