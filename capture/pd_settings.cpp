// ReadSettings of KLIX_PD: "KLIX.env" beside the DLL, read once at attach.
// The file is found through the DLL's wide path: a folder name outside the
// system's code page works.
#include <string>

#include "capture_state.h"
#include "setting_value.h"
#include "settings.h"

int g_nPictureTimeoutS = kDefaultPictureTimeoutS;
bool g_bNoGuidanceBox = false;

void ReadSettings() {
    const std::wstring path = SettingsPathFor(g_hModule);
    if (!SettingsFileExists(path)) return;
    const TSettingsFile file(path);
    ReadDebugSettings(file, "[KLIX_PD] ");
    // Kept in 8 bits (258 becomes 2), then held to 2..35.
    const int contrast = file.Int("OPTION", "CONTRAST", 2);
    g_nContrast = static_cast<unsigned char>(
        RangedSetting("[KLIX_PD] ", "ReadSettings", "CONTRAST", contrast, static_cast<unsigned char>(contrast)));
    g_bSkipDevCnt = file.Bool("OPTION", "SKIPDEVCNT", false);
    const int timeout = file.Int("OPTION", "PICTURETIMEOUT", kDefaultPictureTimeoutS);
    g_nPictureTimeoutS = RangedSetting("[KLIX_PD] ", "ReadSettings", "PICTURETIMEOUT", timeout, timeout);
    g_bNoGuidanceBox = file.Bool("OPTION", "NOGUIDANCEBOX", false);
}
