// The C translation unit's checks, run as a scenario.
#include "child_support.h"

extern "C" int CHeaderCheck(void);

SCENARIO(c_header) { CHECK_EQ(CHeaderCheck(), 0); }
