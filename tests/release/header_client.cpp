// A C++ client of the public headers: std::min and std::max (which a min or
// max macro would break) right after the headers; then the socket headers
// and <windows.h>, whose types must be the headers' own (the function
// pointers take each function without a cast). Microsoft mode has no
// standard library here: a member named max stands in for std::max.
#if defined(__has_include)
#if __has_include(<algorithm>)
#include <algorithm>
#define KLIX_CLIENT_HAS_STL 1
#endif
#endif
#if defined(KLIX_CLIENT_NEEDS_STL) && !defined(KLIX_CLIENT_HAS_STL)
#error "no <algorithm>: std::min and std::max are not tried"
#endif

#include "header_client_first.h"

namespace {

struct Span {
    int low, high;
    int max() const { return high; }
};

int Extremes(int a, int b) {
    const Span span = {a, b};
#ifdef KLIX_CLIENT_HAS_STL
    return std::min(a, b) + std::max(a, b) + span.max();
#else
    return span.max();
#endif
}

}  // namespace

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

int klix_header_client_cpp(SOCKET s, int a, int b) {
    NTGTEN_RESULT(WINAPI * fingerInit)(HWND, int, int, int, int, short*, short*, short*, short*) = NTGTEN_FINGER_Init;
    NTGTEN_RESULT(WINAPI * check)(BOOL) = NTGTEN_MAIN_CheckDevice;
    int(WINAPI * create)(KLIX_HANDLE, HWND, uint32_t, uint32_t, uint32_t, uint32_t) = KLIX_CreateClientWindow;
    int(WINAPI * progress)(int, BOOL*, KLIX_HANDLE*, int*) = KLIX_BGetInitProgress;
    BOOL(__cdecl * load)(void) = LoadLibraryModule;
    void(WINAPI * client)(KLIX_HANDLE, int, void*) = nullptr;
    KLIX_CB_DeviceCount registered = client;
    int(WINAPI * vendorWindow)(int, HWND, uint32_t, uint32_t, uint32_t, uint32_t) = nullptr;
    PFN_IBSU_CreateClientWindow vendor = vendorWindow;
    return Extremes(a, b) + (s == INVALID_SOCKET) + (fingerInit != nullptr) + (check != nullptr) +
           (create != nullptr) + (progress != nullptr) + (load != nullptr) + (registered == nullptr) +
           (vendor == nullptr);
}
