// Devices: listing and records, open and close, properties, plug and unplug.
#include <gtest/gtest.h>

#include <cstring>

#include "sim_lib.h"
#include "sim_recorder.h"

namespace {

TEST(SimDevices, DefaultIsOneKojakWithItsRecords) {
    SimLib lib;
    ASSERT_TRUE(lib.Loaded());
    int count = -1;
    ASSERT_EQ(lib.IBSU_GetDeviceCount(&count), 0);
    EXPECT_EQ(count, 1);
    char info[IBSU_DEVICE_INFO_SIZE + 16];
    std::memset(info, 0x5A, sizeof info);
    ASSERT_EQ(lib.RESERVED_GetDeviceInfo(0, "any", info), 0);
    EXPECT_STREQ(info, "SIM1001");
    EXPECT_STREQ(info + 128, "KOJAK");
    for (size_t i = IBSU_DEVICE_INFO_SIZE; i < sizeof info; ++i) ASSERT_EQ(info[i], 0x5A) << "written past the record";
    char version[IBSU_VERSION_SIZE] = {};
    ASSERT_EQ(lib.IBSU_GetSDKVersion(version), 0);
    EXPECT_STREQ(version, "1.0.0.0");
    EXPECT_STREQ(version + 128, "1.0.0.0");
}

}  // namespace
