/* Stand-in for the Windows SDK's windows.h, which is not on the machines that
 * check the release: the names the public headers use, declared as the SDK
 * declares them, so that clang in Microsoft mode compiles the headers. */
#ifndef KLIX_MSVC_STANDIN_WINDOWS_H
#define KLIX_MSVC_STANDIN_WINDOWS_H

#define WINAPI __stdcall
#define CALLBACK __stdcall
typedef int BOOL;
typedef unsigned long DWORD;
struct HWND__ {
    int unused;
};
typedef struct HWND__* HWND;
#define TRUE 1
#define FALSE 0

#endif
