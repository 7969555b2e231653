// The simulator's settings: built-in defaults, overridden by section
// [Simulator] of "IBScanUltimate.ini" beside the DLL (keys in README.md).
#pragma once
#include <stdint.h>
#include <string>
#include <vector>

namespace sim {

enum { kMaxDevices = 16, kTextField = 128 };

struct DeviceConfig {
    std::string product;
    std::string serial;
    bool readable = true;
};

struct Settings {
    int mode = 0;                      // IBSIM_MODE_AUTOMATIC / IBSIM_MODE_SCRIPTED
    std::string journalFile;           // full path, empty = no file
    std::vector<DeviceConfig> devices; // one default KOJAK-class scanner
    int resultDelivery = 0;            // IBSIM_RESULT_*
    int resultDelayMs = 0;
    int frameIntervalMs = 60;          // preview period in automatic mode (~16.7 frames/s)
    int fingerArriveMs = 1000;         // automatic mode: finger lands this long after the start
    int openDelayMs = 200;             // IBSU_AsyncOpenDevice: time to finish the open
    bool negativePitch = false;        // results stored bottom-up
    int flatContent = 0;               // image type 4: 0 four fingers, 1 palm
    uint32_t seed = 1;                 // synthetic prints
    std::string deviceInfoAccessText;  // empty = any text accepted
    std::string propertyAccessText;    // empty = any text accepted
};

// Built-in defaults (no settings file).
Settings DefaultSettings();
// Default product name and serial of device slot i (cycles the six models).
DeviceConfig DefaultDevice(int index);
// Reads "IBScanUltimate.ini" from `folder` (with trailing separator) over the defaults.
Settings LoadSettings(const std::string& folder);

}  // namespace sim
