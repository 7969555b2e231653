/* Stand-in for the SDK's winsock2.h (see windows.h here): it keeps
 * windows.h from including winsock.h and declares the socket names itself,
 * so a winsock.h included before it makes them clash, as in the SDK. */
#ifndef _WINSOCK2API_
#define _WINSOCK2API_
#define _WINSOCKAPI_
#include <windows.h>
typedef UINT_PTR SOCKET;
#define INVALID_SOCKET (SOCKET)(~0)
struct sockaddr {
    unsigned short sa_family;
    char sa_data[14];
};
#endif
