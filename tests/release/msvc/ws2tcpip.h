/* Stand-in for the SDK's ws2tcpip.h (see windows.h here). */
#ifndef _WS2TCPIP_H_
#define _WS2TCPIP_H_
#include <winsock2.h>
#endif
