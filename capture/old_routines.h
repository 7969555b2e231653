// The two older picture routines, exported only under their literal names
// "@NTGTEN_FINGER_takePicture_Old$qqspuci" and
// "@NTGTEN_PALM_takePicture_Old$qqspuci" (clients use GetProcAddress).
#pragma once
#include <windows.h>

#include "NTGTEN_API.h"

extern "C" {
NTGTEN_RESULT WINAPI NTGTEN_FINGER_takePicture_Old(unsigned char* pImage, int showOverlays);
NTGTEN_RESULT WINAPI NTGTEN_PALM_takePicture_Old(unsigned char* pImage, int showOverlays);
}
