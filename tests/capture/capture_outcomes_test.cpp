// What a picture tells the client: a failing result event, a capture that
// has reported nothing yet, an empty platen, a quit posted during the wait,
// and when the success beep sounds.
#include "capture_test_support.h"

using namespace capturetest;

namespace {

std::string Pd(const std::string& rest) { return "[KLIX_PD] " + rest; }

// Index of the first journal call `name` whose argument `arg` is `value`
// ("" any), -1 when none.
int JournalIndex(const Outcome& o, const std::string& name, size_t arg = 0, const std::string& value = "") {
    for (size_t i = 0; i < o.journal.size(); ++i) {
        const klixjournal::Call& c = o.journal[i];
        if (c.name != name) continue;
        if (value.empty() || (arg < c.args.size() && c.args[arg] == value)) return static_cast<int>(i);
    }
    return -1;
}

int LineStarting(const Outcome& o, const std::string& prefix) {
    for (size_t i = 0; i < o.lines.size(); ++i)
        if (o.lines[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    return -1;
}

}  // namespace

// ---- the result event's status ----------------------------------------------------------

struct StatusCase {
    const char* routine;
    int status;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.routine << "_" << (c.status < 0 ? "minus" : "plus") << (c.status < 0 ? -c.status : c.status);
}

class ResultStatus : public ::testing::TestWithParam<StatusCase> {};

// A negative status is a failure: no image, 996, the error beep. A positive
// one is a warning of the scanner library: the image is kept.
TEST_P(ResultStatus, FailureGivesNoImageAndTheErrorBeepAWarningKeepsTheImage) {
    const StatusCase& c = GetParam();
    const std::string routine = c.routine;
    const Outcome o = RunScenario({"result_status", routine + " " + std::to_string(c.status)});
    EXPECT_CHILD_OK(o);
    const std::string status = std::to_string(c.status);
    if (c.status < 0) {
        EXPECT_EQ(CountLines(o, Pd("onEvent_ResultImage_Ex : status " + status + " -> no image")), 1);
        EXPECT_EQ(CountLines(o, Pd("onEvent_ResultImage_Ex : ROLL_SINGLE_FINGER")), 0);
        EXPECT_EQ(CountLines(o, Pd("onEvent_ResultImage_Ex : FOUR_FINGER")), 0);
        EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 0);
        EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 1);
    } else {
        EXPECT_EQ(CountLines(o, Pd("onEvent_ResultImage_Ex : status " + status + " (a warning) -> image kept")), 1);
        // The result handler's beep, and the older routine's own.
        EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), routine == "old" ? 2 : 1);
        EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Statuses, ResultStatus,
                         ::testing::Values(StatusCase{"finger", -15}, StatusCase{"finger", -1},
                                           StatusCase{"finger", -13}, StatusCase{"palm", -15},
                                           StatusCase{"old", -1}, StatusCase{"finger", 3}, StatusCase{"palm", 1}));

// ---- nothing carries over into a new capture --------------------------------------------

struct FreshCase {
    const char* before;
    const char* refusalLine;
};

void PrintTo(const FreshCase& c, std::ostream* os) { *os << c.before; }

class FreshCapture : public ::testing::TestWithParam<FreshCase> {};

TEST_P(FreshCapture, PictureBeforeTheNewCaptureReportsIsRefused) {
    const FreshCase& c = GetParam();
    const Outcome o = RunScenario({"fresh_state", c.before});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(CountLines(o, Pd(c.refusalLine)), 1);
    // Only the first picture reached the scanner and was greeted.
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_TakeResultImageManually"), 1);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 1);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Before, FreshCapture,
    ::testing::Values(FreshCase{"session", "NTGTEN_FINGER_takePicture() : Non finger 1"},
                      FreshCase{"live", "NTGTEN_FINGER_takePicture() : Non finger 1"},
                      FreshCase{"qualities", "NTGTEN_FINGER_takePicture() : No finger on the platen"}));

// ---- a picture with no finger on the platen ------------------------------------------------

struct PlatenCase {
    const char* name;
    const char* routine;
    int job;
    int count;
    const char* qualities;
    bool refused;
};

void PrintTo(const PlatenCase& c, std::ostream* os) { *os << c.name; }

class Platen : public ::testing::TestWithParam<PlatenCase> {};

TEST_P(Platen, EmptyPlatenIsRefusedAFingerMissingFromASlapIsNot) {
    const PlatenCase& c = GetParam();
    const std::string routine = c.routine;
    char args[128];
    std::snprintf(args, sizeof args, "%s %d %d %s %s", c.routine, c.job, c.count, c.qualities,
                  c.refused ? "refused" : "taken");
    const Outcome o = RunScenario({"platen", args});
    EXPECT_CHILD_OK(o);
    const std::string family = routine == "palm" ? "NTGTEN_PALM_takePicture()" : "NTGTEN_FINGER_takePicture()";
    if (c.refused) {
        EXPECT_EQ(CountLines(o, Pd(family + " : No finger on the platen")), 1);
        EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_TakeResultImageManually"), 0);
        EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 1);
        EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 0);
    } else {
        EXPECT_EQ(CountLines(o, Pd(family + " : No finger on the platen")), 0);
        EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_TakeResultImageManually"), 1);
        EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 1);
    }
}

// Count states: 0 right, 2 not right. Qualities: 0 absent, 1 good, 2 fair.
INSTANTIATE_TEST_SUITE_P(
    Reports, Platen,
    ::testing::Values(PlatenCase{"rolled_absent", "finger", 1, 2, "0", true},
                      PlatenCase{"rolled_count_right_but_absent", "finger", 1, 0, "0", true},
                      PlatenCase{"thumb_count_wrong_no_quality", "finger", 11, 2, "none", true},
                      PlatenCase{"slap_all_absent", "finger", 13, 2, "0,0,0,0", true},
                      PlatenCase{"palm_all_absent", "palm", 0, 2, "0,0,0,0", true},
                      PlatenCase{"slap_one_finger_missing", "finger", 13, 2, "1,1,0,1", false},
                      PlatenCase{"left_slap_one_finger_missing", "finger", 14, 2, "0,1,2,1", false},
                      PlatenCase{"palm_one_finger_missing", "palm", 0, 2, "1,0,1,1", false},
                      PlatenCase{"rolled_count_right_no_quality", "finger", 1, 0, "none", false},
                      PlatenCase{"rolled_fair_count_wrong", "finger", 1, 2, "2", false}));

class EmptyPlatenAutomatic : public ::testing::TestWithParam<const char*> {};

// The simulated scanner on its own: the picture asked for before the finger
// has landed.
TEST_P(EmptyPlatenAutomatic, PictureBeforeTheFingerLandsIsRefused) {
    const std::string routine = GetParam();
    const Outcome o =
        RunScenario({"platen_empty_automatic", routine, "Mode=automatic\r\nFingerArriveMs=600000\r\n"});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(CountLines(o, Pd(routine == "palm" ? "NTGTEN_PALM_takePicture() : No finger on the platen"
                                                 : "NTGTEN_FINGER_takePicture() : No finger on the platen")),
              1);
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_TakeResultImageManually"), 0);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 0);
}

INSTANTIATE_TEST_SUITE_P(Routines, EmptyPlatenAutomatic, ::testing::Values("finger", "palm"));

class EmptyPlatenUnplugged : public ::testing::TestWithParam<const char*> {};

// Only a running capture's empty platen is refused: an unplugged scanner
// answers the request with its own status.
TEST_P(EmptyPlatenUnplugged, PictureGetsTheScannersStatus) {
    const std::string routine = GetParam();
    const Outcome o = RunScenario({"platen_unplugged", routine});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(CountLinesStarting(o, Pd(routine == "palm" ? "NTGTEN_PALM_takePicture() : No finger"
                                                         : "NTGTEN_FINGER_takePicture() : No finger")),
              0);
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_TakeResultImageManually"), 1);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 0);
}

INSTANTIATE_TEST_SUITE_P(Routines, EmptyPlatenUnplugged, ::testing::Values("finger", "palm"));

TEST(CapturePicture, OlderRoutineWaitsUntilAFingerIsOnThePlaten) {
    const Outcome o = RunScenario({"old_waits_for_a_finger"});
    EXPECT_CHILD_OK(o);
    const int waited = IndexOfLine(o, Pd("NTGTEN_FINGER_takePicture() : Non finger 1"));
    const int asked = IndexOfLine(o, Pd("NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() Ok"));
    ASSERT_GE(waited, 0);
    ASSERT_GE(asked, 0);
    EXPECT_LT(waited, asked);
    EXPECT_GE(CountLines(o, Pd("NTGTEN_FINGER_takePicture() : Non finger 1")), 3);  // 100 ms steps for 450 ms
}

// ---- a quit posted during the wait ------------------------------------------------------------

class QuitDuringAWait : public ::testing::TestWithParam<const char*> {};

TEST_P(QuitDuringAWait, LeavesTheClientsTimersAndRepaintsRunningAndStaysForTheClient) {
    const Outcome o = RunScenario({"quit_keeps_timers", GetParam()});
    EXPECT_CHILD_OK(o);
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_FINGER_takePicture : g_bRequestCancel = true")));
    if (std::string(GetParam()) == "exit") {
        EXPECT_TRUE(HasLine(o, Pd("NTGTEN_MAIN_Exit : picture under way -> abandoned")));
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, QuitDuringAWait, ::testing::Values("freeze", "exit"));

// ---- the success beep ---------------------------------------------------------------------------

struct BeepCase {
    const char* routine;
    const char* then;
    int slowMs;          // the scanner's answer to the beeper query
    const char* device;  // simulator's Device0 line, "" for the default (KOJAK: its own beeper)
    const char* beepLine;
};

void PrintTo(const BeepCase& c, std::ostream* os) {
    *os << c.routine << "_" << c.then << (c.slowMs ? "_slow_beeper" : "") << (*c.device ? "_speaker" : "");
}

class SuccessBeep : public ::testing::TestWithParam<BeepCase> {};

TEST_P(SuccessBeep, SoundsBeforeThePictureReturnsAndIsNotCutByTheNextCall) {
    const BeepCase& c = GetParam();
    const std::string routine = c.routine;
    const Outcome o = RunScenario({"beep_then", routine + " " + c.then + " " + std::to_string(c.slowMs), c.device});
    EXPECT_CHILD_OK(o);
    const std::string exitLine =
        Pd(routine == "palm" ? "NTGTEN_PALM_takePicture() ---->>" : "NTGTEN_FINGER_takePicture() ---->>");
    const int beep = IndexOfLine(o, Pd(c.beepLine));
    const int returned = IndexOfLine(o, exitLine);
    ASSERT_GE(beep, 0);
    ASSERT_GE(returned, 0);
    EXPECT_LT(beep, returned);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 1);
    if (*c.device) return;  // the speaker: the scanner library sees nothing of it
    // The scanner's beeper was told before the client's next call reached the
    // scanner, and its sound (4 x 25 ms) was over before the picture returned.
    const int beeper = JournalIndex(o, "IBSU_SetBeeper", 3, "4");
    ASSERT_GE(beeper, 0);
    for (const char* next : {"IBSU_ReleaseCallbacks", "IBSU_CloseDevice", "IBSU_CancelCaptureImage"}) {
        const int at = JournalIndex(o, next);
        if (at >= 0) {
            EXPECT_LT(beeper, at) << next;
        }
    }
    const int built = LineStarting(o, Pd("onEvent_ResultImage_Ex : image.Pitch = "));
    ASSERT_GE(built, 0);
    EXPECT_GE(MsBetween(o, built, returned), 100);
}

INSTANTIATE_TEST_SUITE_P(
    Then, SuccessBeep,
    ::testing::Values(BeepCase{"finger", "main_exit", 300, "", "beepOk() : 1"},
                      BeepCase{"finger", "freeze", 300, "", "beepOk() : 1"},
                      BeepCase{"palm", "main_exit", 300, "", "beepOk() : 1"},
                      BeepCase{"finger", "main_exit", 0, "", "beepOk() : 1"},
                      BeepCase{"finger", "main_exit", 0, "Device0=FIVE-0|SIM1001|1\r\n", "beepOk() : 0"}));
