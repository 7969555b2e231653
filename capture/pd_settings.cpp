// ReadSettings of KLIX_PD: "KLIX.env" beside the DLL, read once at attach.
#include <string>

#include "capture_state.h"
#include "settings.h"

void ReadSettings() {
    const std::string path = SettingsPathFor(g_szModuleFileName);
    if (!SettingsFileExists(path)) return;
    ReadDebugSettings(path);
    // Kept in 8 bits without a range check (258 becomes 2).
    g_nContrast = static_cast<unsigned char>(ReadSettingInt(path, "OPTION", "CONTRAST", 2));
    g_bSkipDevCnt = ReadSettingBool(path, "OPTION", "SKIPDEVCNT", false);
}
