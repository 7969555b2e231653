// Moments inside a call: a scanner plugged in or pulled before or after an
// entry point's work (its events handled before the call returns), a call
// held until released, and events held back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sim_lib.h"
#include "sim_recorder.h"

namespace {

struct MomentCase {
    const char* what;
    int action;
    BOOL afterWork;
    int countSeen;   // what the call reports
    int countAfter;  // what the next call reports
};

TEST(SimCalls, PlugOrPullInsideACallIsHandledBeforeItReturns) {
    // Three scanners; a plug-in brings slot 2 back, a pull takes slot 1.
    const MomentCase cases[] = {
        {"pull before the work", IBSIM_AT_CALL_UNPLUG, FALSE, 2, 2},
        {"pull after the work", IBSIM_AT_CALL_UNPLUG, TRUE, 3, 2},
        {"plug-in before the work", IBSIM_AT_CALL_PLUG, FALSE, 3, 3},
        {"plug-in after the work", IBSIM_AT_CALL_PLUG, TRUE, 2, 3},
    };
    for (const MomentCase& c : cases) {
        SimLib lib;
        ASSERT_TRUE(lib.Loaded());
        ASSERT_EQ(lib.SetDeviceCount(3), 0);
        const bool plugIn = c.action == IBSIM_AT_CALL_PLUG;
        if (plugIn) {
            ASSERT_EQ(lib.Plug(2, FALSE), 0);
            ASSERT_EQ(lib.WaitIdle(5000), 0);
        }
        Recorder rec;
        rec.Register(lib, 0, {0});
        ASSERT_EQ(lib.AtNextCall("IBSU_GetDeviceCount", c.action, plugIn ? 2 : 1, c.afterWork), 0);
        int count = -1;
        ASSERT_EQ(lib.IBSU_GetDeviceCount(&count), 0);
        EXPECT_EQ(count, c.countSeen) << c.what;
        // Its event 0 was delivered before the call returned.
        ASSERT_EQ(rec.Count(0), 1) << c.what;
        EXPECT_EQ(rec.Of(0)[0].handle, c.countAfter) << c.what;
        ASSERT_EQ(lib.IBSU_GetDeviceCount(&count), 0);
        EXPECT_EQ(count, c.countAfter) << c.what;
        // Once: the next call changes nothing.
        EXPECT_EQ(rec.Count(0), 1) << c.what;
    }
}

TEST(SimCalls, HeldCallGoesOnWhenReleased) {
    SimLib lib;
    ASSERT_TRUE(lib.Loaded());
    EXPECT_EQ(lib.ReleaseHeldCall(), -1);  // none held
    EXPECT_EQ(lib.WaitHeldCall(0), -1);
    ASSERT_EQ(lib.AtNextCall("IBSU_GetSDKVersion", IBSIM_AT_CALL_HOLD, 0, FALSE), 0);
    std::atomic<int> status{1};
    std::thread call([&] {
        char version[256];
        status = lib.IBSU_GetSDKVersion(version);
    });
    ASSERT_EQ(lib.WaitHeldCall(10000), 0);
    // Held with the library's lock free: other calls go on.
    int count = -1;
    EXPECT_EQ(lib.IBSU_GetDeviceCount(&count), 0);
    EXPECT_EQ(lib.Journal().find("IBSU_GetSDKVersion("), std::string::npos);
    EXPECT_EQ(status.load(), 1);
    ASSERT_EQ(lib.ReleaseHeldCall(), 0);
    call.join();
    EXPECT_EQ(status.load(), 0);
    EXPECT_NE(lib.Journal().find("IBSU_GetSDKVersion(out) = 0"), std::string::npos);
}

TEST(SimCalls, HeldEventsWaitUntilReleased) {
    SimLib lib;
    ASSERT_TRUE(lib.Loaded());
    lib.Open();
    Recorder rec;
    rec.Register(lib, 1, {7});
    ASSERT_EQ(lib.HoldEvents(TRUE), 0);
    ASSERT_EQ(lib.FireFingerCount(0, 2), 0);
    ASSERT_EQ(lib.FireFingerCount(0, 0), 0);
    EXPECT_EQ(lib.WaitIdle(1000), -1);  // held: it says so at once
    EXPECT_EQ(rec.Count(7), 0);
    ASSERT_EQ(lib.HoldEvents(FALSE), 0);
    ASSERT_EQ(lib.WaitIdle(5000), 0);
    ASSERT_EQ(rec.Count(7), 2);
    EXPECT_EQ(rec.Of(7)[0].words, std::vector<int>{2});
    EXPECT_EQ(rec.Of(7)[1].words, std::vector<int>{0});
}

TEST(SimCalls, BadMomentsAreRefused) {
    SimLib lib;
    ASSERT_TRUE(lib.Loaded());
    EXPECT_EQ(lib.AtNextCall(nullptr, IBSIM_AT_CALL_PLUG, 0, FALSE), IBSIM_ERR_INVALID_PARAM);
    EXPECT_EQ(lib.AtNextCall("", IBSIM_AT_CALL_PLUG, 0, FALSE), IBSIM_ERR_INVALID_PARAM);
    EXPECT_EQ(lib.AtNextCall("IBSU_GetDeviceCount", 0, 0, FALSE), IBSIM_ERR_INVALID_PARAM);
    EXPECT_EQ(lib.AtNextCall("IBSU_GetDeviceCount", IBSIM_AT_CALL_UNPLUG, 5, FALSE), IBSIM_ERR_DEVICE_NOT_FOUND);
    // A reset removes what is armed.
    ASSERT_EQ(lib.AtNextCall("IBSU_GetDeviceCount", IBSIM_AT_CALL_UNPLUG, 0, FALSE), 0);
    ASSERT_EQ(lib.Reset(), 0);
    int count = -1;
    ASSERT_EQ(lib.IBSU_GetDeviceCount(&count), 0);
    EXPECT_EQ(count, 1);
}

}  // namespace
