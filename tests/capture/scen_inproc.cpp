// Capture scenarios with the capture code linked into the program (as the
// soak does): what only a test seam of the capture code can provoke.
#define KLIX_SCENARIO_MAIN
#include <windows.h>

#include <string>

#include "NTGTEN_API.h"
#include "capture_state.h"
#include "child_support.h"
#include "mem_mgr.h"
#include "picture_slot.h"
#include "scenario_child.h"
#include "sim_control.h"

using namespace child;

namespace {

const Placement kRolled500x700 = {600, 600, 50, 0, 500, 600, 0, 50};

// The library's attach and detach around a scenario.
struct TAttached {
    TAttached() { Init(GetModuleHandleW(nullptr)); }
    ~TAttached() { Shutdown(false); }
};

}  // namespace

// args: "null" (the allocator returns null) | "throw" (it throws
// std::bad_alloc). The result image's memory cannot be had for the first
// picture: no image, reported as such; the second picture works; every
// tracked block is released by NTGTEN_MAIN_Exit.
SCENARIO(no_memory) {
    const bool throwing = !args.empty() && args[0] == "throw";
    TAttached attached;
    OpenFingerLive(1);
    Sim().SetResultShape(0, 0, 0, 1, 500, 700, FALSE, -2);
    FailCanvasAllocationsForTest(1, throwing);
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), NTGTEN_ERR_NO_MEMORY);
    CHECK(image.AllEqual(NTGTEN_ROLL_IMAGE_BYTES, 255));
    CHECK(image.GuardIntact());
    CHECK(!CanvasAllocated());
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), 0);
    CHECK_EQ(CountPatternMismatches(image.Data(), kRolled500x700, nullptr), 0);
    CHECK_EQ(CurMemAllocationCount, 1);  // the reused canvas
    CloseAll();
    CHECK_EQ(CurMemAllocationCount, 0);
}
