// KLIX_PD under faults: what the client's handlers do during a wait, null
// pointers, an unplug or a stop during the wait, malformed scanner events,
// no memory, and a picture asked for during another's wait.
#include "capture_test_support.h"

using namespace capturetest;

namespace {

// Puts the prefix of the library's log lines in front, so that the tests spell out only the
// message itself.
std::string Pd(const std::string& rest) { return "[KLIX_PD] " + rest; }

// Journal calls of `names` after the first call named `after`.
int CallsAfter(const Outcome& o, const std::string& after, const std::vector<std::string>& names) {
    // Nothing counts until `after` has been met. The result is therefore also 0 when `after` is
    // not in the journal at all.
    bool seen = false;
    int n = 0;
    for (const klixjournal::Call& c : o.journal) {
        // Because of the else, a call named `after` is itself not counted, neither the first nor a
        // later one, even if `names` holds it.
        if (c.name == after) seen = true;
        else if (seen)
            for (const std::string& name : names)
                if (c.name == name) ++n;
    }
    return n;
}

}  // namespace

// ---- the canvas is fixed when the picture call starts ---------------------------------

class CanvasFixed : public ::testing::TestWithParam<const char*> {};

// The parameter tells the child what its handler does while the picture waits. The result must
// still be handled as a rolled finger, the kind in force when the call started, and end in one
// success beep.
TEST_P(CanvasFixed, JobChangedDuringTheWaitWritesOnlyTheRolledCanvas) {
    const Outcome o = RunScenario({"canvas_fixed", GetParam()});
    EXPECT_CHILD_OK(o);
    EXPECT_TRUE(HasLine(o, Pd("onEvent_ResultImage_Ex : ROLL_SINGLE_FINGER")));
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 1);
}

INSTANTIATE_TEST_SUITE_P(Handlers, CanvasFixed, ::testing::Values("job13", "job11", "palm_init"));

// ---- null pointers ------------------------------------------------------------------------

TEST(CaptureFaults, NullPointersAreRefusedAndNothingIsWritten) {
    // The counts match the null calls the child makes, so they change together with its scenario.
    // No beep and no IBSU_TakeResultImageManually in the journal show that the picture calls were
    // refused before the scanner was asked for anything.
    const Outcome o = RunScenario({"null_pointers"});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_FINGER_takePicture() : pImage is null -> nothing written")), 3);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_PALM_takePicture() : pImage is null -> nothing written")), 1);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_KEYPAD_getActualState() : null output pointer -> nothing written")), 1);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_FINGER_Init : null output pointer -> nothing written")), 4);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_PALM_Init() : null output pointer -> nothing written")), 4);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 0);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 0);
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_TakeResultImageManually"), 0);
}

// ---- failure never reported as success ----------------------------------------------------

TEST(CaptureFaults, LateResultAfterAStoppedCaptureGetsNoSuccessBeep) {
    // Two steps: the stopped capture ends the wait with one error beep, then the result arrives
    // when no picture waits any more. It must be dropped, since a success beep now would
    // contradict the failure already reported.
    const Outcome o = RunScenario({"stalled_late_result"});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(CountLinesStarting(o, Pd("NTGTEN_FINGER_takePicture : Capture stopped without a result for ")), 1);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 1);
    EXPECT_TRUE(HasLine(o, Pd("onEvent_ResultImage_Ex : no picture waits -> image not kept")));
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 0);
}

// The child judges this one itself; here only its outcome is checked.
TEST(CaptureFaults, QuitPostedDuringAWaitIsKeptForTheClientWithoutSpinning) {
    const Outcome o = RunScenario({"quit_during_wait"});
    EXPECT_CHILD_OK(o);
}

// ---- exit from a handler always ends the wait ------------------------------------------------

struct ExitCase {
    const char* routine;
    // 1 or 0, handed to the child as text after the routine: {"old_count", 1} becomes "old_count
    // 1".
    int unplug;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.routine << (c.unplug ? "_unplugged" : "_plugged"); }

class ExitDuringWait : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitDuringWait, EndsTheWaitAndNeverCallsThroughTheClosedDevice) {
    const ExitCase& c = GetParam();
    Request request{"exit_during_wait", std::string(c.routine) + " " + std::to_string(c.unplug)};
    // A wait that the exit failed to end would run into this limit.
    request.timeoutMs = 30000;
    const Outcome o = RunScenario(request);
    EXPECT_CHILD_OK(o);
    // Proves that the exit met a picture still waiting; without this line the checks for absent
    // lines below could pass on a run in which no wait was under way.
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_MAIN_Exit : picture under way -> abandoned")));
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 0);
    // Ended by the exit itself, not by the stalled-capture watch.
    EXPECT_EQ(CountLinesStarting(o, Pd("NTGTEN_FINGER_takePicture : Capture stopped")), 0);
    EXPECT_EQ(CountLinesStarting(o, Pd("NTGTEN_PALM_takePicture : Capture stopped")), 0);
    // Nothing reaches the scanner through the device once it was closed.
    EXPECT_EQ(CallsAfter(o, "IBSU_CloseDevice",
                         {"IBSU_BGetRollingInfo", "IBSU_IsCaptureActive", "IBSU_TakeResultImageManually",
                          "IBSU_CancelCaptureImage", "IBSU_BeginCaptureImage"}),
              0);
}

// All four waits are tried with the unplug; "old_count" and "finger" also with the scanner still
// attached.
INSTANTIATE_TEST_SUITE_P(Routines, ExitDuringWait,
                         ::testing::Values(ExitCase{"finger", 1}, ExitCase{"palm", 1}, ExitCase{"old", 1},
                                           ExitCase{"old_count", 1}, ExitCase{"old_count", 0},
                                           ExitCase{"finger", 0}));

// ---- malformed scanner events -----------------------------------------------------------------

struct MalformedCase {
    const char* name;
    // 1 to 4 spoil a result event, 5 and 6 a finger-quality event; the test relies on this split.
    int kind;
    // The palm rows pass 0 here.
    int job;
    const char* line;  // start of the line that tells why the event was dropped
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class MalformedEvent : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedEvent, IsDroppedWithALogLine) {
    const MalformedCase& c = GetParam();
    // Kind and job go as one argument: the row buffer_null_palm sends "2 0".
    const Outcome o = RunScenario({"malformed", std::to_string(c.kind) + " " + std::to_string(c.job)});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(CountLinesStarting(o, Pd(c.line)), 1);
    // A spoiled result leaves the picture without an image, so no success beep may follow. A
    // spoiled quality event (5 or 6) is dropped alone and the picture still succeeds, with exactly
    // one beep.
    const bool resultKind = c.kind <= 4;
    // Ended by the event, not by the stalled-capture watch.
    EXPECT_EQ(CountLinesStarting(o, Pd("NTGTEN_FINGER_takePicture : Capture stopped")), 0);
    EXPECT_EQ(CountLinesStarting(o, Pd("NTGTEN_PALM_takePicture : Capture stopped")), 0);
    // A result event without a usable image: no success beep for it.
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), resultKind ? 0 : 1);
}

// The expected texts are only the start of a line. The quality rows stop after "at ", which leaves
// the value that follows open. A new kind must keep to the split at 4 or the beep check expects
// the wrong count.
INSTANTIATE_TEST_SUITE_P(
    Kinds, MalformedEvent,
    ::testing::Values(
        MalformedCase{"segments_null_rolled", 1, 1, "onEvent_ResultImage_Ex : segment count 1 without segments"},
        MalformedCase{"segments_null_slap", 1, 13, "onEvent_ResultImage_Ex : segment count 1 without segments"},
        MalformedCase{"buffer_null_rolled", 2, 1, "onEvent_ResultImage_Ex : image record refused (no pixel buffer"},
        MalformedCase{"buffer_null_palm", 2, 0, "onEvent_ResultImage_Ex : image record refused (no pixel buffer"},
        MalformedCase{"size_huge_rolled", 3, 1, "onEvent_ResultImage_Ex : image record refused (size out of range"},
        MalformedCase{"size_huge_slap", 3, 13, "onEvent_ResultImage_Ex : image record refused (size out of range"},
        MalformedCase{"width_over_pitch_rolled", 4, 1,
                      "onEvent_ResultImage_Ex : image record refused (pitch smaller than the width"},
        MalformedCase{"width_over_pitch_palm", 4, 0,
                      "onEvent_ResultImage_Ex : image record refused (pitch smaller than the width"},
        MalformedCase{"qualities_null", 5, 1, "onEvent_FingerQuality : 4 qualities at "},
        MalformedCase{"quality_count_huge", 6, 13, "onEvent_FingerQuality : 16777216 qualities at "}));

// ---- a picture asked for during another's wait --------------------------------------------------

TEST(CaptureFaults, PictureDuringAnothersWaitIsRefused) {
    // Both inner requests are refused while the outer picture goes on undisturbed: the scanner is
    // asked for one result and one success beep sounds.
    const Outcome o = RunScenario({"nested_picture"});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_FINGER_takePicture() : a picture is already under way -> refused")), 2);
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_TakeResultImageManually"), 1);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 1);
}

// ---- no memory (the capture code linked into the program) ------------------------------------------

class NoMemory : public ::testing::TestWithParam<const char*> {};

// The first picture fails for want of memory and the second must work, so the failure may leave no
// picture marked as under way. The 2477472 bytes are 1576 x 1572 at one byte per pixel; a change
// of that canvas changes this line too.
TEST_P(NoMemory, PictureWithoutImageThenTheNextOneWorks) {
    Request request{"no_memory", GetParam()};
    request.program = "capture_inproc.exe";
    const Outcome o = RunScenario(request);
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(CountLines(o, Pd("NTGTEN_FINGER_takePicture() : no memory for the result image (2477472 bytes)")), 1);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 1);  // the second picture's
}

// Both ways an allocation can fail, a null result and an exception, must end in the same log line.
INSTANTIATE_TEST_SUITE_P(Allocators, NoMemory, ::testing::Values("null", "throw"));

// ---- the scanner does not answer whether it captures ---------------------------------------------

class ActivityUnanswered : public ::testing::TestWithParam<const char*> {};

// A failed query must not be taken for "not capturing": freeze and exit then cancel all the same,
// as skipping the cancel could leave a capture running.
TEST_P(ActivityUnanswered, IsNoAnswerThatTheCaptureStopped) {
    Request request{"activity_unanswered", GetParam()};
    request.options = "NOGUIDANCEBOX=1";
    const Outcome o = RunScenario(request);
    EXPECT_CHILD_OK(o);
    const std::string what = GetParam();
    // "freeze" expects the line of NTGTEN_GRABBER_freeze, "exit" that of NTGTEN_FINGER_exit.
    // "live" has no log line to check here and rests on the child's outcome.
    if (what == "freeze" || what == "exit") {
        EXPECT_EQ(CountLinesStarting(o, Pd("NTGTEN_" + std::string(what == "freeze" ? "GRABBER_freeze" : "FINGER_exit") +
                                           " : KLIX_IsCaptureActive() fail -> the capture is cancelled all the same")),
                  1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ActivityUnanswered, ::testing::Values("freeze", "exit", "live"));
