/* Stand-in for the Windows SDK's windows.h, which is not on the machines that
 * check the release: the names the header checks use, declared as the SDK
 * declares them, and what the SDK's windows.h does to its clients: min and
 * max macros unless NOMINMAX, and winsock.h unless WIN32_LEAN_AND_MEAN (which
 * then clashes with a later winsock2.h). */
#ifndef _WINDOWS_
#define _WINDOWS_

#define WINAPI __stdcall
#define CALLBACK __stdcall
typedef int BOOL;
typedef unsigned long DWORD;
#ifdef _WIN64
typedef unsigned long long UINT_PTR;
#else
typedef unsigned int UINT_PTR;
#endif
struct HWND__ {
    int unused;
};
typedef struct HWND__* HWND;
#define TRUE 1
#define FALSE 0

#ifndef NOMINMAX
#ifndef max
#define max(a, b) (((a) > (b)) ? (a) : (b))
#endif
#ifndef min
#define min(a, b) (((a) < (b)) ? (a) : (b))
#endif
#endif

#ifndef WIN32_LEAN_AND_MEAN
#include <winsock.h>
#endif

#endif
