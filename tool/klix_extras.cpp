#include "klix_extras.h"

#include "KLIX_API.h"

namespace tool {
namespace {

constexpr wchar_t kKlixuName[] = L"KLIXu.dll";
constexpr wchar_t kScannerLibraryName[] = L"IBScanUltimate.dll";
constexpr int kSerialBytes = 142;
constexpr int kVersionBytes = 256;
constexpr double kResolutionPpi = 500.0;

template <typename Fn>
Fn Bind(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// Runs on the scanner library's thread: only a message to the window's
// thread, which does everything else. A window already gone drops it.
void WINAPI OnDeviceCount(KLIX_HANDLE deviceOrNull, int deviceCount, void* context) {
    PostMessageW(static_cast<HWND>(context), KlixExtras::kDeviceCountMessage,
                 static_cast<WPARAM>(deviceCount < 0 ? 0 : deviceCount), deviceOrNull ? 1 : 0);
}

}  // namespace

KlixExtras::KlixExtras() : klixu_(GetModuleHandleW(kKlixuName)) {}

std::wstring KlixExtras::LibraryFolder() const {
    if (!klixu_) return std::wstring();
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(klixu_, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::wstring();
    std::wstring folder(path, n);
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

std::wstring KlixExtras::ScannerLibraryPath() const {
    const std::wstring folder = LibraryFolder();
    return folder.empty() ? std::wstring() : folder + kScannerLibraryName;
}

bool KlixExtras::ScannerLibraryFileExists() const {
    const std::wstring path = ScannerLibraryPath();
    const DWORD a = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

int KlixExtras::DeviceCount(int* count) const {
    const auto fn = Bind<decltype(&KLIX_GetDeviceCount)>(klixu_, "KLIX_GetDeviceCount");
    return fn ? fn(count) : kNotBound;
}

int KlixExtras::LibraryVersion() const {
    const auto fn = Bind<decltype(&KLIX_GetDevVersion)>(klixu_, "KLIX_GetDevVersion");
    char version[kVersionBytes] = {};
    return fn ? fn(version) : kNotBound;
}

std::string KlixExtras::DeviceSerial(int index) const {
    const auto fn = Bind<decltype(&KLIX_GetDeviceSerial)>(klixu_, "KLIX_GetDeviceSerial");
    char serial[kSerialBytes + 2] = {};
    if (!fn || fn(index, serial) != 0) return std::string();
    serial[kSerialBytes] = '\0';
    return serial;
}

int KlixExtras::WatchDevices(HWND window) {
    const auto fn = Bind<decltype(&KLIX_RegisterCallbacks)>(klixu_, "KLIX_RegisterCallbacks");
    if (!fn) return kNotBound;
    const int status = fn(nullptr, ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT, reinterpret_cast<void*>(&OnDeviceCount),
                          window);
    watching_ = status == 0;
    return status;
}

void KlixExtras::StopWatching() {
    if (!watching_) return;
    watching_ = false;
    if (const auto fn = Bind<decltype(&KLIX_ReleaseCallbacks)>(klixu_, "KLIX_ReleaseCallbacks"))
        fn(nullptr, ENUM_KLIX_ESSENTIAL_EVENT_DEVICE_COUNT);
}

int KlixExtras::SavePng(const std::string& path, const unsigned char* pixels, int width, int height) const {
    const auto fn = Bind<decltype(&KLIX_SavePngImage)>(klixu_, "KLIX_SavePngImage");
    if (!fn) return kNotBound;
    return fn(path.c_str(), pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height), width,
              kResolutionPpi, kResolutionPpi);
}

}  // namespace tool
