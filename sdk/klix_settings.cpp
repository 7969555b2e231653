#include "klix_settings.h"
#include "uKLIX_API.h"
#include "debug_log.h"
#include "module_path.h"
#include "recorder.h"
#include "settings.h"
#include <cstring>
#include <string>

namespace {

// Defaults of the access texts, used when KLIX.env does not give them.
const char kDefaultDeviceInfoAccess[] = "KLIX-DEVICE-INFO";
const char kDefaultPropertyAccess[] = "KLIX-RESERVED-PROPERTY";

// Plain buffers rather than std::string: they outlive every static
// finaliser of the library.
char g_szDeviceInfoAccess[256] = "KLIX-DEVICE-INFO";
char g_szPropertyAccess[256] = "KLIX-RESERVED-PROPERTY";

// Stores the configured access text, or the default when the key is missing
// or does not fit; the value itself is never logged.
void ReadAccessText(const TSettingsFile& file, const char* key, const char* fallback, char (&target)[256]) {
    std::string value = file.AnsiText("VENDOR", key);
    if (value.size() >= sizeof target) {
        DebugPrint(1, "[KLIX] ReadSettings() : VENDOR/%s refused, longer than 255 characters\n", key);
        value.clear();
    }
    if (value.empty()) value = fallback;
    std::memset(target, 0, sizeof target);
    std::memcpy(target, value.data(), value.size());
}

}  // namespace

// The file beside KLIXu is found through its wide path: a folder name outside
// the system's code page works.
void ReadSettings() {
    const std::wstring path = SettingsPathFor(g_wszModuleFileName);
    if (!SettingsFileExists(path)) return;
    const TSettingsFile file(path);
    ReadDebugSettings(file, "[KLIX] ");
    recorder::ReadSettings(file);  // into the log's folder, read just before
    g_bDryMode = file.Bool("OPTION", "DRYMODE", false);
    g_bOpenEx = file.Bool("OPTION", "OPENEX", false);
    ReadAccessText(file, "DEVICEINFOACCESS", kDefaultDeviceInfoAccess, g_szDeviceInfoAccess);
    ReadAccessText(file, "PROPERTYACCESS", kDefaultPropertyAccess, g_szPropertyAccess);
}

void ReadDryMode() {
    const std::wstring path = SettingsPathFor(g_wszModuleFileName);
    if (!SettingsFileExists(path)) return;
    g_bDryMode = ReadSettingBool(path, "OPTION", "DRYMODE", false);
}

const char* DeviceInfoAccessText() { return g_szDeviceInfoAccess; }
const char* PropertyAccessText() { return g_szPropertyAccess; }
