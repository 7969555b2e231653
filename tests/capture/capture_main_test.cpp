// KLIX_PD as a process loads it: MAIN family, model kinds, live/freeze,
// contrast, jobs and LEDs, overlays, keypad, detach.
#include "capture_test_support.h"

#include <algorithm>

using namespace capturetest;
using Strings = std::vector<std::string>;

namespace {

const char kPd[] = "[KLIX_PD] ";

std::string Pd(const std::string& rest) { return kPd + rest; }

}  // namespace

// ---- device check -----------------------------------------------------------

struct CheckDeviceCase {
    const char* options;
    int afterUnplug;  // result of the check once the scanner is gone
    bool skips;
};

void PrintTo(const CheckDeviceCase& c, std::ostream* os) { *os << (*c.options ? c.options : "no_option"); }

class CheckDevice : public ::testing::TestWithParam<CheckDeviceCase> {};

TEST_P(CheckDevice, CountsOrSkipsAfterTheFirstCount) {
    const CheckDeviceCase& c = GetParam();
    // The expected result after the unplug goes to the child as its argument, since the child is
    // what sees the return values; the log is judged here.
    const Outcome o = RunScenario({"check_device", std::to_string(c.afterUnplug), "", c.options});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(HasLine(o, Pd("NTGTEN_MAIN_CheckDevice() : Skip internal check : 1")), c.skips);
    // Every check that asks logs the count it got: 1, then 0 (or skipped), then 0 after Exit.
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_MAIN_CheckDevice : Device count : 1")), 1);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_MAIN_CheckDevice : Device count : 0")), c.skips ? 1 : 2);
}

// 2 skips just as 1 does, and the key is read in lower case too. -201 is the check's result
// without a scanner, 0 its success.
INSTANTIATE_TEST_SUITE_P(Settings, CheckDevice,
                         ::testing::Values(CheckDeviceCase{"", -201, false},
                                           CheckDeviceCase{"SKIPDEVCNT=0", -201, false},
                                           CheckDeviceCase{"SKIPDEVCNT=1", 0, true},
                                           CheckDeviceCase{"SKIPDEVCNT=2", 0, true},
                                           CheckDeviceCase{"skipdevcnt=1", 0, true}));

// The refusals come from KLIX_PD itself: IBSU_OpenDevice is not called once. Exit then has no
// device to close but still unloads the scanner library.
TEST(CaptureMain, WithoutScannerEveryFamilyRefuses) {
    const Outcome o = RunScenario({"no_device", "", "DeviceCount=0\r\n"});
    EXPECT_CHILD_OK(o);
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_MAIN_Init : Device Open fail")));
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_FINGER_Init : Device not open")));
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_PALM_Init() : Device not open")));
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_GRABBER_live() : Device not open")));
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_FINGER_takePicture() : Device not open")), 2);  // current and older
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_PALM_takePicture() : Device not open")));
    EXPECT_FALSE(HasLine(o, Pd("NTGTEN_MAIN_Exit : KLIX_CloseDevice()")));
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_MAIN_Exit : KLIX_UnloadLibrary()")));
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_OpenDevice"), 0);
}

// The second MAIN_Init logs its arguments like the first, yet the device is opened once. The
// second FINGER and PALM Init stop at "Already init", and a FINGER exit without an Init in force
// is logged as "Not init".
TEST(CaptureMain, SecondInitsChangeNothing) {
    const Outcome o = RunScenario({"init_twice"});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_OpenDevice"), 1);
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_MAIN_Init() : configFile = client.cfg ")));
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_MAIN_Init() : mode = 7 ")));
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_MAIN_Init() : configFile = (null) ")));
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_MAIN_Init : Opened")), 1);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_FINGER_Init : Already init")), 1);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_PALM_Init() : Already init")), 1);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_FINGER_exit() : Not init")), 1);
    // Roll mode 1 and roll level 0 once, by the first FINGER Init.
    const Strings properties = ArgOf(o, "IBSU_SetProperty", 1);
    // Counted over the property numbers of all IBSU_SetProperty calls, so a second FINGER Init
    // that set them again would give 2.
    EXPECT_EQ(std::count(properties.begin(), properties.end(), "19"), 1);
    EXPECT_EQ(std::count(properties.begin(), properties.end(), "20"), 1);
}

// ---- model kinds -------------------------------------------------------------

struct ModelCase {
    const char* product;
    // -1 is a model that is not recognised.
    int kind;
    // 1 if the scanner's own beeper is used, which the journal shows as an IBSU_SetBeeper call; 0
    // if it is not.
    int scannerBeeper;  // beepOk's log value
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.product; }

class ModelKind : public ::testing::TestWithParam<ModelCase> {};

// The product name is the first field of the simulator's Device0 line, so each case runs the same
// child against another model.
TEST_P(ModelKind, ProductNameDecidesKindAndBeeper) {
    const ModelCase& c = GetParam();
    const Outcome o = RunScenario({"model_kind", "", std::string("Device0=") + c.product + "|SIM1001|1\r\n"});
    EXPECT_CHILD_OK(o);
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_MAIN_Init - Check Device Type : " + std::to_string(c.kind))));
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 1);
    EXPECT_TRUE(HasLine(o, Pd("beepOk() : " + std::to_string(c.scannerBeeper))));
    const auto beeps = klixjournal::Named(o.journal, "IBSU_SetBeeper");
    if (c.scannerBeeper) {
        ASSERT_EQ(beeps.size(), 1u);
        EXPECT_EQ(Strings(beeps[0].args.begin() + 1, beeps[0].args.end()), (Strings{"0", "2", "4", "0", "0"}));
    } else {
        EXPECT_TRUE(beeps.empty());
    }
    // Only kind 4 drives the finger LEDs.
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_SetLEDs") > 0, c.kind == 4);
}

// Kind 4 needs a name that begins with KOJAK, in upper or lower case: "kojak ten print" is 4,
// "DANNO KOJAK" is 1. A name that fits no model, such as "ACME READER", gives -1.
INSTANTIATE_TEST_SUITE_P(Products, ModelKind,
                         ::testing::Values(ModelCase{"KOJAK", 4, 1}, ModelCase{"kojak ten print", 4, 1},
                                           ModelCase{"DANNO KOJAK", 1, 0}, ModelCase{"COLUMBO", 1, 0},
                                           ModelCase{"WATSON MINI", 2, 0}, ModelCase{"SHERLOCK", 3, 0},
                                           ModelCase{"FIVE-0", 5, 0}, ModelCase{"ACME READER", -1, 0}));

TEST(CaptureMain, UnreadableProductNameKeepsKindUnknown) {
    const Outcome o = RunScenario({"model_unreadable"});
    EXPECT_CHILD_OK(o);
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_MAIN_Init - Check Device Type : -1")));
}

// ---- live and freeze ---------------------------------------------------------

TEST(CaptureGrabber, LiveRegistersFourEventsThenStarts) {
    // live logs its two refusals, without an open device and without an Init, and neither reaches
    // the scanner: the journal holds four registrations and one begin, those of the call that
    // starts the capture.
    const Outcome o = RunScenario({"live_checks"});
    EXPECT_CHILD_OK(o);
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_GRABBER_live() : Device not open")));
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_GRABBER_live() : Not init")));
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_GRABBER_live() : Capture Activated.")), 1);
    EXPECT_EQ(DeviceEvents(o, "IBSU_RegisterCallbacks"), (Strings{"6", "7", "12", "2"}));
    const auto begins = klixjournal::Named(o.journal, "IBSU_BeginCaptureImage");
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(Strings(begins[0].args.begin() + 1, begins[0].args.end()), (Strings{"1", "500", "0x00000005"}));
    // Two freezes: the first cancels the running capture, the second finds none.
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_CancelCaptureImage"), 1);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_GRABBER_freeze : call KLIX_CancelCaptureImage()")), 1);
    // Both freezes release the four events, also the second, which has no capture to cancel.
    EXPECT_EQ(DeviceEvents(o, "IBSU_ReleaseCallbacks"), (Strings{"6", "7", "12", "2", "6", "7", "12", "2"}));
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_RemoveAllOverlayObject"), 3);  // two freezes, one Exit
}

struct ContrastCase {
    const char* options;
    Strings contrastCalls;  // IBSU_SetContrast values
    // As the journal prints it; bit 0 is set in the cases that send no contrast and clear in the
    // others.
    const char* captureOptions;
};

void PrintTo(const ContrastCase& c, std::ostream* os) { *os << (*c.options ? c.options : "no_option"); }

class ContrastSetting : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(ContrastSetting, LiveStartsWithTheSetting) {
    const ContrastCase& c = GetParam();
    const Outcome o = RunScenario({"contrast_live", "", "", c.options});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(ArgOf(o, "IBSU_SetContrast", 1), c.contrastCalls);
    EXPECT_EQ(ArgOf(o, "IBSU_BeginCaptureImage", 3), Strings{c.captureOptions});
}

// The scanner gets the setting less 2: 10 sends 8, and 0x0C, which is 12, sends 10. 258 behaves
// like 2 because just the low byte counts (258 - 256 = 2), and 2 sends nothing. A hexadecimal
// value and a lower-case key are accepted.
INSTANTIATE_TEST_SUITE_P(Settings, ContrastSetting,
                         ::testing::Values(ContrastCase{"", {}, "0x00000005"},
                                           ContrastCase{"CONTRAST=2", {}, "0x00000005"},
                                           ContrastCase{"CONTRAST=10", {"8"}, "0x00000004"},
                                           ContrastCase{"contrast=10", {"8"}, "0x00000004"},
                                           ContrastCase{"CONTRAST=258", {}, "0x00000005"},
                                           ContrastCase{"CONTRAST=0x0C", {"10"}, "0x00000004"}));

struct OptimizeCase {
    const char* family;
    int value;
    Strings contrastCalls;  // at once, then again at live
    const char* captureOptions;
};

void PrintTo(const OptimizeCase& c, std::ostream* os) { *os << c.family << "_" << c.value; }

class OptimizeContrast : public ::testing::TestWithParam<OptimizeCase> {};

// The call sends the contrast at once and live sends it again, hence each value twice in the list;
// 0 and 2 send nothing either time. The log shows the value as the client gave it, before the
// limit is applied.
TEST_P(OptimizeContrast, ClampsSendsAndKeeps) {
    const OptimizeCase& c = GetParam();
    const Outcome o = RunScenario({"optimize_contrast", std::string(c.family) + " " + std::to_string(c.value)});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(ArgOf(o, "IBSU_SetContrast", 1), c.contrastCalls);
    EXPECT_EQ(ArgOf(o, "IBSU_BeginCaptureImage", 3), Strings{c.captureOptions});
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_FINGER_optimizeContrast() : " + std::to_string(c.value))));
    if (std::string(c.family) == "palm") {
        // The palm call logs its own line and then goes through the finger one, whose line follows
        // directly.
        EXPECT_EQ(IndexOfLine(o, Pd("NTGTEN_PALM_optimizeContrast() : " + std::to_string(c.value))) + 1,
                  IndexOfLine(o, Pd("NTGTEN_FINGER_optimizeContrast() : " + std::to_string(c.value))));
    }
}

// The value less 2 is sent, and no more than 33: 3 gives 1, while 40 and 200 both give 33.
INSTANTIATE_TEST_SUITE_P(Values, OptimizeContrast,
                         ::testing::Values(OptimizeCase{"finger", 0, {}, "0x00000005"},
                                           OptimizeCase{"finger", 2, {}, "0x00000005"},
                                           OptimizeCase{"finger", 3, {"1", "1"}, "0x00000004"},
                                           OptimizeCase{"finger", 200, {"33", "33"}, "0x00000004"},
                                           OptimizeCase{"palm", 40, {"33", "33"}, "0x00000004"}));

// ---- jobs and LEDs (kind-4 scanner) -------------------------------------------

struct LedCase {
    // Job kinds the client sets in turn, separated by commas; empty for none.
    const char* jobs;
    // The LED mask expected once the jobs are set, in hexadecimal; afterQualities is the one after
    // the quality event.
    const char* afterJobs;
    const char* qualities;
    const char* afterQualities;
    const char* when;
};

void PrintTo(const LedCase& c, std::ostream* os) {
    *os << "jobs_" << (*c.jobs ? c.jobs : "none") << "_q_" << c.qualities << "_" << c.when;
}

class JobLeds : public ::testing::TestWithParam<LedCase> {};

TEST_P(JobLeds, JobAndQualityLightTheFingers) {
    const LedCase& c = GetParam();
    // The child's arguments are separated by spaces, so an empty job list is passed as a quoted
    // empty string; without it the mask behind it would be taken for the jobs.
    const std::string jobs = *c.jobs ? c.jobs : "\"\"";
    // Both masks go to the child, which compares them with the LEDs, so nothing but its success is
    // judged here.
    const Outcome o = RunScenario({"leds", jobs + " " + c.afterJobs + " " + c.qualities + " " + c.afterQualities +
                                               " " + c.when});
    EXPECT_CHILD_OK(o);
}

// In the first row the job gives 40002A80. Quality 1 for the first finger gives 00001000, 0 for
// the second leaves its 40000000, 2 for the third gives 00000300 and 1 for the fourth 00000400.
// With the 00000080 that belongs to the job this adds up to 40001780. In the last row the
// qualities come after the result and the LEDs stay dark.
INSTANTIATE_TEST_SUITE_P(
    Table, JobLeds,
    ::testing::Values(LedCase{"13", "40002A80", "1,0,2,1", "40001780", "live"},        // right slap
                      LedCase{"13", "40002A80", "1,1,1,1,2", "00005D80", "live"},      // fifth entry: little finger
                      LedCase{"14", "0AA00020", "1,1,1,1", "05500020", "live"},        // left slap
                      LedCase{"14", "0AA00020", "1,1,1,1,0", "05D00020", "live"},      // fifth entry: index finger
                      LedCase{"3", "40000010", "0,1", "00004010", "live"},             // first non-zero counts
                      LedCase{"3", "40000010", "0,0", "40000010", "live"},             // none: absent
                      LedCase{"5", "00000810", "3", "00000C10", "live"},               // neither: both bits
                      LedCase{"10", "02000010", "1", "01000010", "live"},
                      LedCase{"11", "00080040", "2", "000C0000", "live"},              // flat thumb, no job bit
                      LedCase{"12", "00020040", "0", "00020000", "live"},
                      LedCase{"1,15", "00000000", "1", "00040010", "live"},            // 15 keeps the job
                      LedCase{"1,0", "00080010", "1", "00040010", "live"},             // 0 changes nothing
                      LedCase{"", "00000010", "1", "00000010", "live"},                // no job: no LEDs
                      LedCase{"13", "40002A80", "1,1,1,1", "00000000", "after_result"}));

// FIVE-0 is kind 5. The job is still taken and logged, but no LED call reaches the scanner.
TEST(CaptureGrabber, OtherKindsDriveNoLeds) {
    const Outcome o = RunScenario({"leds_other_kind", "", "Device0=FIVE-0|SIM1001|1\r\n"});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_SetLEDs"), 0);
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_GRABBER_JobKind : Job kind : 3")));
}

// ---- overlays and keypad -------------------------------------------------------

TEST(CaptureOverlays, EachKindReplacesItself) {
    const Outcome o = RunScenario({"overlays"});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_GRABBER_overlayCross : Not visible>>")), 2);
    // The corners run round the frame: (2,2), (317,2), (317,352) and (2,352).
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_GRABBER_overlayQuadrangle : x1=2, y1=2, x2=317, y2=2, x3=317, y3=352, "
                              "x4=2, y4=352, Width=3, Color=ff00")));
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_GRABBER_overlayText() ---->>")), 1);
}

// 279 is 256 + 23, so it is logged and read back as 23. The keypad needs no open scanner:
// IBSU_OpenDevice is not called.
TEST(CaptureKeypad, StoresTheLowEightBits) {
    const Outcome o = RunScenario({"keypad"});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_KEYPAD_setActiveKey() : 23")), 2);  // 23, then 279
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_KEYPAD_getActualState() : 23")), 2);
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_KEYPAD_getActualState() : 0")));
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_OpenDevice"), 0);
}

// ---- detach --------------------------------------------------------------------

// At process exit the scanner library has been detached before KLIX_PD: the
// detach releases KLIX_PD's own image and calls nothing of it.
TEST(CaptureDetach, ProcessExitLeavesTheScannerToTheSystem) {
    const Outcome o = RunScenario({"detach_open"});
    EXPECT_CHILD_OK(o);
    const int start = IndexOfLine(o, Pd("Shutdown() ----<<"));
    ASSERT_GE(start, 0) << o.Output();
    // start + 1 demands that the very next line is this one: no Exit step may be logged before the
    // process end is noticed.
    EXPECT_EQ(IndexOfLine(o, Pd("Shutdown() : process ending -> scanner library already detached, not called"),
                          start),
              start + 1);
    const int report = IndexOfLine(o, "[KLIX_PD.dll][DYN_MEM_MGR][PRINT] CurMemAllocationCount=0", start);
    ASSERT_GT(report, start);
    EXPECT_EQ(IndexOfLine(o, Pd("Shutdown() ---->>"), report), report + 1);
    EXPECT_EQ(CountLinesStarting(o, "[KLIX_PD.dll][DYN_MEM_MGR][PRINT]["), 0);  // the held image is released
    EXPECT_EQ(CountLinesStarting(o, "[KLIX_PD] NTGTEN_MAIN_Exit"), 0);
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_CloseDevice"), 0);
}

// FreeLibrary with the scanner open, capturing, events flowing and an image
// held: the Exit steps run in order and nothing is left.
TEST(CaptureDetach, FreeLibraryRunsTheExitStepsWithoutHanging) {
    // The first field is the scenario's name elsewhere; capture_dynload.exe reads it as the number
    // of rounds, three here.
    Request r{"3", "", "Mode=automatic\r\n"};
    r.program = "capture_dynload.exe";
    // A detach that hangs on the event thread ends as a timeout instead of blocking the run.
    r.timeoutMs = 90000;
    const Outcome o = RunScenario(r);
    EXPECT_CHILD_OK(o);
    std::printf("%s", o.Output().c_str());
    // Each search starts where the one before ended, so a round cannot be satisfied by lines of an
    // earlier one. A line that is not found gives a negative index, which breaks the rising chain
    // checked below.
    int from = 0;
    for (int round = 0; round < 3; ++round) {
        const int start = IndexOfLine(o, Pd("Shutdown() ----<<"), from);
        ASSERT_GE(start, 0) << "round " << round;
        const int exit = IndexOfLine(o, Pd("Shutdown() : call NTGTEN_MAIN_Exit()"), start);
        const int freeze =
            IndexOfLine(o, Pd("NTGTEN_MAIN_Exit : Capture still activated. -> Call NTGTEN_GRABBER_freeze()"), exit);
        const int closed = IndexOfLine(o, Pd("NTGTEN_MAIN_Exit : Device close success"), freeze);
        const int unload = IndexOfLine(o, Pd("Shutdown() : call UnloadLibraryModule()"), closed);
        const int report = IndexOfLine(o, "[KLIX_PD.dll][DYN_MEM_MGR][PRINT] CurMemAllocationCount=0", unload);
        const int end = IndexOfLine(o, Pd("Shutdown() ---->>"), report);
        // Lines of the event thread may come in between.
        EXPECT_TRUE(exit > start && freeze > exit && closed > freeze && unload > closed && report > unload &&
                    end > report)
            << "round " << round << ": " << start << " " << exit << " " << freeze << " " << closed << " " << unload
            << " " << report << " " << end;
        // If the end line is not found, going on one past start still keeps the next round from
        // finding the same start again.
        from = end < 0 ? start + 1 : end;
    }
    // The bracket after [PRINT] sets the block lines apart from the CurMemAllocationCount summary.
    EXPECT_EQ(CountLinesStarting(o, "[KLIX_PD.dll][DYN_MEM_MGR][PRINT]["), 0);
    // One close for each round: the detach does it, as capture_dynload itself does not call Exit.
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_CloseDevice"), 3);
}
