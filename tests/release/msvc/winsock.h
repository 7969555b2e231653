/* Stand-in for the SDK's winsock.h (see windows.h here). */
#ifndef _WINSOCKAPI_
#define _WINSOCKAPI_
typedef UINT_PTR SOCKET;
#define INVALID_SOCKET (SOCKET)(~0)
struct sockaddr {
    unsigned short sa_family;
    char sa_data[14];
};
#endif
