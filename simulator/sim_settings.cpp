/*
 * Builds the simulator's settings by laying the keys of an ini file over built-in defaults.
 * LoadSettings drives it: small readers fetch each key as text through ReadKey, and the integer
 * and boolean ones leave their target alone when the key is absent or empty. Device entries are
 * parsed over the default device of the same slot, so a short entry still gives a complete device.
 */
#include "sim_settings.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ibsim_control.h"

namespace sim {
namespace {

const char kSection[] = "Simulator";

std::string ReadKey(const std::string& file, const char* key) {
    char buf[1024] = {};
    GetPrivateProfileStringA(kSection, key, "", buf, sizeof buf, file.c_str());
    return buf;
}

bool EqualsNoCase(const std::string& a, const char* b) { return _stricmp(a.c_str(), b) == 0; }

// The value keeps its default unless the whole text is a number within lo..hi; nothing is clamped.
// Base 0 also takes hex and octal, so "0x10" gives 16 and "010" gives 8, while "60ms" stops at the
// "m" and is ignored.
void ReadInt(const std::string& file, const char* key, int& value, int lo, int hi) {
    const std::string text = ReadKey(file, key);
    if (text.empty()) return;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (end && *end == '\0' && v >= lo && v <= hi) value = static_cast<int>(v);
}

void ReadBool(const std::string& file, const char* key, bool& value) {
    const std::string text = ReadKey(file, key);
    if (text.empty()) return;
    // Any other non-empty text, "on" included, counts as false, even over a default of true.
    value = text == "1" || EqualsNoCase(text, "true") || EqualsNoCase(text, "yes");
}

// "product|serial|readable"; missing parts keep the defaults.
DeviceConfig ParseDevice(const std::string& text, DeviceConfig d) {
    const size_t a = text.find('|');
    d.product = text.substr(0, a);
    if (a != std::string::npos) {
        const size_t b = text.find('|', a + 1);
        // For "A|B|0", a is 1 and b is 3, so the serial is the one character from index 2, "B",
        // and readable becomes false.
        d.serial = text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        if (b != std::string::npos) d.readable = text.substr(b + 1) != "0";
    }
    if (d.product.size() > kTextField) d.product.resize(kTextField);
    if (d.serial.size() > kTextField) d.serial.resize(kTextField);
    return d;
}

}  // namespace

DeviceConfig DefaultDevice(int index) {
    static const char* const kProducts[] = {"KOJAK", "WATSON MINI", "SHERLOCK", "DANNO", "COLUMBO", "FIVE-0"};
    DeviceConfig d;
    // Slots past the sixth wrap round: index 7 gives "WATSON MINI" with serial SIM1008. The index
    // must not be negative.
    d.product = kProducts[index % 6];
    char serial[32];
    std::snprintf(serial, sizeof serial, "SIM%04d", 1001 + index);
    d.serial = serial;
    return d;
}

Settings DefaultSettings() {
    Settings s;
    s.devices.push_back(DefaultDevice(0));
    return s;
}

Settings LoadSettings(const std::string& folder) {
    Settings s = DefaultSettings();
    const std::string file = folder + "IBScanUltimate.ini";
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return s;

    const std::string mode = ReadKey(file, "Mode");
    if (EqualsNoCase(mode, "scripted")) s.mode = IBSIM_MODE_SCRIPTED;

    const std::string journal = ReadKey(file, "JournalFile");
    if (!journal.empty()) {
        // A drive colon or a leading slash marks a path to use as it stands; "log.txt" is placed
        // in the folder instead.
        const bool absolute = journal.size() > 1 && (journal[1] == ':' || journal[0] == '\\' || journal[0] == '/');
        s.journalFile = absolute ? journal : folder + journal;
    }

    // Starts from the one default device, so a missing or out-of-range DeviceCount still yields
    // one slot, while 0 yields none.
    int count = static_cast<int>(s.devices.size());
    ReadInt(file, "DeviceCount", count, 0, kMaxDevices);
    s.devices.clear();
    for (int i = 0; i < count; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "Device%d", i);
        const std::string text = ReadKey(file, key);
        s.devices.push_back(text.empty() ? DefaultDevice(i) : ParseDevice(text, DefaultDevice(i)));
    }

    const std::string delivery = ReadKey(file, "ResultDelivery");
    if (EqualsNoCase(delivery, "atonce")) s.resultDelivery = IBSIM_RESULT_AT_ONCE;
    else if (EqualsNoCase(delivery, "manual")) s.resultDelivery = IBSIM_RESULT_MANUAL;
    ReadInt(file, "ResultDelayMs", s.resultDelayMs, 0, 600000);
    ReadInt(file, "FrameIntervalMs", s.frameIntervalMs, 10, 1000);
    ReadInt(file, "FingerArriveMs", s.fingerArriveMs, 0, 600000);
    ReadInt(file, "OpenDelayMs", s.openDelayMs, 0, 600000);
    ReadBool(file, "NegativePitch", s.negativePitch);
    if (EqualsNoCase(ReadKey(file, "FlatContent"), "palm")) s.flatContent = 1;
    int seed = static_cast<int>(s.seed);
    ReadInt(file, "Seed", seed, 0, 0x7FFFFFFF);
    s.seed = static_cast<uint32_t>(seed);
    s.deviceInfoAccessText = ReadKey(file, "DeviceInfoAccessText");
    s.propertyAccessText = ReadKey(file, "PropertyAccessText");
    return s;
}

}  // namespace sim
