// Capture scenarios, child side: MAIN family, model kinds, keypad, detach.
#define KLIX_SCENARIO_MAIN
#include <windows.h>

#include "child_support.h"
#include "scenario_child.h"
#include "sim_control.h"

using namespace child;

// args: the result expected from the check after the scanner was unplugged.
SCENARIO(check_device) {
    CHECK_EQ(NTGTEN_MAIN_CheckDevice(TRUE), 0);
    CHECK_EQ(Sim().Plug(0, FALSE), 0);
    Sim().WaitIdle(5000);
    CHECK_EQ(NTGTEN_MAIN_CheckDevice(TRUE), ArgInt(args, 0, -201));
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
    // Exit forgets the count: the next check asks again.
    CHECK_EQ(NTGTEN_MAIN_CheckDevice(TRUE), -201);
}

// The simulator lists no scanner.
SCENARIO(no_device) {
    (void)args;
    CHECK_EQ(NTGTEN_MAIN_CheckDevice(FALSE), -201);
    const short open = NTGTEN_MAIN_Init(nullptr, 0);
    std::printf("MAIN_Init = %d\n", open);
    CHECK(open < 0);
    short h = -7, w = -7, rh = -7, rw = -7;
    CHECK_EQ(NTGTEN_FINGER_Init(ClientWindow(), 0, 0, 100, 100, &h, &w, &rh, &rw), -204);
    CHECK_EQ(NTGTEN_PALM_Init(nullptr, 0, 0, 100, 100, &h, &w, &rh, &rw), -204);
    CHECK(h == -7 && w == -7 && rh == -7 && rw == -7);
    CHECK_EQ(NTGTEN_GRABBER_live(), -204);
    TClientBuffer image(NTGTEN_FLAT_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), -204);
    CHECK_EQ(NTGTEN_PALM_takePicture(image.Data(), 0), -204);
    CHECK_EQ(FingerTakePictureOld()(image.Data(), 0), -204);
    CHECK(image.AllEqual(NTGTEN_FLAT_IMAGE_BYTES, 0x11));
    CHECK_EQ(NTGTEN_GRABBER_freeze(), 0);
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
}

SCENARIO(init_twice) {
    (void)args;
    CHECK_EQ(NTGTEN_MAIN_Init("client.cfg", 7), 0);
    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), 0);
    short h = -7, w = -7, rh = -7, rw = -7;
    CHECK_EQ(NTGTEN_FINGER_Init(ClientWindow(), 0, 0, 320, 360, &h, &w, &rh, &rw), 0);
    std::printf("FINGER_Init: %d x %d, roll %d x %d\n", w, h, rw, rh);
    CHECK(h > 0 && w > 0);
    CHECK_EQ(rh, 600);
    CHECK_EQ(rw, 600);
    short h2 = -7, w2 = -7, rh2 = -7, rw2 = -7;
    CHECK_EQ(NTGTEN_FINGER_Init(ClientWindow(), 0, 0, 320, 360, &h2, &w2, &rh2, &rw2), 0);
    CHECK(h2 == -7 && w2 == -7 && rh2 == -7 && rw2 == -7);
    CHECK_EQ(NTGTEN_PALM_Init(ClientWindow(), 0, 0, 320, 360, &h, &w, &rh, &rw), 0);
    CHECK_EQ(h, 1572);
    CHECK_EQ(w, 1576);
    CHECK_EQ(NTGTEN_PALM_Init(ClientWindow(), 0, 0, 320, 360, &h2, &w2, &rh2, &rw2), 0);
    CHECK(h2 == -7 && w2 == -7 && rh2 == -7 && rw2 == -7);
    CHECK_EQ(NTGTEN_PALM_exit(), 0);
    CHECK_EQ(NTGTEN_FINGER_exit(), 0);
    CHECK_EQ(NTGTEN_FINGER_exit(), 0);
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
}

// Opens the scanner and takes a rolled picture, so that the log shows the
// model kind and which beeper greeted the result.
SCENARIO(model_kind) {
    (void)args;
    OpenFingerLive(1);
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), 0);
    CHECK(!image.AllEqual(NTGTEN_ROLL_IMAGE_BYTES, 255));
    NTGTEN_GRABBER_freeze();
    NTGTEN_FINGER_exit();
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
}

// As model_kind, with the product name unreadable.
SCENARIO(model_unreadable) {
    (void)args;
    CHECK_EQ(Sim().SetFault("IBSU_GetProperty", IBSIM_ERR_PROPERTY_UNKNOWN), 0);
    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), 0);
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
}

SCENARIO(keypad) {
    (void)args;
    unsigned char state = 99;
    CHECK_EQ(NTGTEN_KEYPAD_getActualState(&state), 0);
    CHECK_EQ(state, 0);
    CHECK_EQ(NTGTEN_KEYPAD_setActiveKey(23), 0);
    state = 99;
    NTGTEN_KEYPAD_getActualState(&state);
    CHECK_EQ(state, 23);
    // A client passing the key in a full 32-bit word: only its low 8 bits count.
    using SetKey32 = NTGTEN_RESULT(WINAPI*)(unsigned);
    const SetKey32 setKey = reinterpret_cast<SetKey32>(reinterpret_cast<void*>(&NTGTEN_KEYPAD_setActiveKey));
    CHECK_EQ(setKey(0), 0);
    CHECK_EQ(setKey(279), 0);
    state = 99;
    NTGTEN_KEYPAD_getActualState(&state);
    CHECK_EQ(state, 23);
}

// Leaves the scanner open, capturing, with a held result image: the DLL's
// detach must close it.
SCENARIO(detach_open) {
    (void)args;
    OpenFingerLive(1, true);
    TClientBuffer image(NTGTEN_ROLL_IMAGE_BYTES);
    CHECK_EQ(NTGTEN_FINGER_takePicture(image.Data(), 0), 0);
    CHECK_EQ(NTGTEN_GRABBER_live(), 0);
    BOOL running = FALSE;
    Sim().IsCaptureRunning(0, &running);
    CHECK(running);
    std::printf("leaving with the scanner open\n");
}

// No scanner can be used at all (the library missing, of the other width,
// incomplete, not loadable, refusing the scanners' information; or no
// scanner attached). args: the check's result, MAIN_Init's result.
SCENARIO(library_cause) {
    const int check = ArgInt(args, 0, 0);
    const int open = ArgInt(args, 1, 0);
    // Asked twice, as a client's check timer does: the same cause each time.
    CHECK_EQ(NTGTEN_MAIN_CheckDevice(TRUE), check);
    CHECK_EQ(NTGTEN_MAIN_CheckDevice(TRUE), check);
    CHECK_EQ(NTGTEN_MAIN_Init(nullptr, 0), open);
    short h = -7, w = -7, rh = -7, rw = -7;
    CHECK_EQ(NTGTEN_FINGER_Init(ClientWindow(), 0, 0, 100, 100, &h, &w, &rh, &rw), -204);
    CHECK_EQ(NTGTEN_MAIN_Exit(), 0);
    // After the exit the library is asked again, with the same answer.
    CHECK_EQ(NTGTEN_MAIN_CheckDevice(TRUE), check);
}
