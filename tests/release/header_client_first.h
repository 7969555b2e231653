/* What the header clients (header_client.c, .cpp) include first: the public
 * headers alone, which must bring in no Windows header and no min/max
 * macros. */
#include "NTGTEN_API.h"
#include "KLIX_API.h"
#include "ibsu_vendor.h"

#if defined(min) || defined(max)
#error "min/max macros came with the public headers"
#endif
#if defined(_WINDOWS_) || defined(_INC_WINDOWS) || defined(_WINDEF_) || defined(_WINDEF_H) || defined(WINAPI)
#error "the public headers brought in Windows headers"
#endif
