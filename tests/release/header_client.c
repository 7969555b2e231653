/*
 * A client of the public headers as an integrator writes one: the headers
 * first, then the socket headers and <windows.h>. The headers must not have
 * brought in a Windows header themselves, nor min/max macros, and the
 * Windows types must be the very types of their declarations: a function
 * pointer of the Windows types takes each function without a cast.
 */
#include "header_client_first.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

typedef NTGTEN_RESULT(WINAPI* ClientFingerInit)(HWND, int, int, int, int, short*, short*, short*, short*);
typedef NTGTEN_RESULT(WINAPI* ClientCheckDevice)(BOOL);
typedef int(WINAPI* ClientCreateWindow)(KLIX_HANDLE, HWND, uint32_t, uint32_t, uint32_t, uint32_t);
typedef int(WINAPI* ClientInitProgress)(int, BOOL*, KLIX_HANDLE*, int*);
typedef BOOL(__cdecl* ClientLoadModule)(void);
typedef void(WINAPI* ClientDeviceCount)(KLIX_HANDLE, int, void*);
typedef int(WINAPI* ClientVendorWindow)(int, HWND, uint32_t, uint32_t, uint32_t, uint32_t);

int klix_header_client(SOCKET s)
{
    ClientFingerInit fingerInit = NTGTEN_FINGER_Init;
    ClientFingerInit palmInit = NTGTEN_PALM_Init;
    ClientCheckDevice check = NTGTEN_MAIN_CheckDevice;
    ClientCreateWindow create = KLIX_CreateClientWindow;
    ClientInitProgress progress = KLIX_BGetInitProgress;
    ClientLoadModule load = LoadLibraryModule;
    KLIX_CB_DeviceCount client = (ClientDeviceCount)0;
    PFN_IBSU_CreateClientWindow vendor = (ClientVendorWindow)0;
    return (s == INVALID_SOCKET) + (fingerInit != 0) + (palmInit != 0) + (check != 0) + (create != 0) +
           (progress != 0) + (load != 0) + (client == 0) + (vendor == 0);
}
