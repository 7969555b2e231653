// A stand-in scanner library that exports only a few library-wide names and
// no per-device name: KLIXu binds what is there, answers -3 for the rest and
// cannot make a valid device object.
#include <cstring>
#include "ibsu_vendor.h"

extern "C" {

int IBSU_CALL IBSU_GetDeviceCount(int* count) {
    if (!count) return -1;
    *count = 1;
    return 0;
}

int IBSU_CALL RESERVED_GetDeviceInfo(int index, const char* /*access_text*/, void* info_1288) {
    if (index != 0 || !info_1288) return -11;
    char* record = static_cast<char*>(info_1288);
    std::memset(record, 0, IBSU_DEVICE_INFO_SIZE);
    std::strcpy(record + IBSU_DEVICE_INFO_SERIAL_OFS, "PARTIAL1");
    std::strcpy(record + IBSU_DEVICE_INFO_PRODUCT_OFS, "KOJAK PARTIAL");
    return 0;
}

int IBSU_CALL IBSU_GetSDKVersion(void* version_256) {
    if (!version_256) return -1;
    char* record = static_cast<char*>(version_256);
    std::memset(record, 0, IBSU_VERSION_SIZE);
    std::strcpy(record, "9.8.7.6");
    std::strcpy(record + 128, "9.8.7.5");
    return 0;
}

}  // extern "C"
