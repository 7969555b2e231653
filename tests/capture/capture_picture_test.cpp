// KLIX_PD's picture routines as a process uses them: refusal with the
// guidance box, result image shapes, the waits and how they end.
#include "capture_test_support.h"

using namespace capturetest;
using Strings = std::vector<std::string>;

namespace {

// Puts KLIX_PD's log tag before a line, so the expected texts below read without it. Lines written
// by KLIXu carry the tag [KLIX] instead and have to be spelled out in full, as in PictureTimeout.
std::string Pd(const std::string& rest) { return "[KLIX_PD] " + rest; }

// Only the start of the line, up to "for ": the rest varies from run to run, so these two go to
// CountLinesStarting, never to HasLine. They already hold the tag and must not be passed through
// Pd. The older routine gives up with the finger text.
const char kGiveUp[] = "[KLIX_PD] NTGTEN_FINGER_takePicture : Capture stopped without a result for ";
const char kPalmGiveUp[] = "[KLIX_PD] NTGTEN_PALM_takePicture : Capture stopped without a result for ";

}  // namespace

// ---- refusal ------------------------------------------------------------------

struct RefusalCase {
    const char* family;
    // Sent to the child as a number after the family, and used here only for the name of the case.
    int window;
};

// GoogleTest finds PrintTo by argument lookup and shows its text as the parameter of a failing
// case. Without it a struct like this one is printed as raw bytes. The same holds for the other
// PrintTo functions below.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.family << (c.window ? "_window" : "_no_window"); }

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// The picture itself stays in the child process, so what the client got back is judged there and
// arrives through EXPECT_CHILD_OK. This side checks what the log and the scanner journal show of
// the refusal.
TEST_P(Refusal, NotAFingerGivesWhiteErrorBeepAndGuidance) {
    const RefusalCase& c = GetParam();
    const bool palm = std::string(c.family) == "palm";
    const Outcome o = RunScenario({"refusal_box", std::string(c.family) + " " + std::to_string(c.window)});
    EXPECT_CHILD_OK(o);
    EXPECT_TRUE(HasLine(o, palm ? Pd("NTGTEN_PALM_takePicture() : Non finger 1")
                                : Pd("NTGTEN_FINGER_takePicture() : Non finger 1")));
    EXPECT_EQ(CountLines(o, Pd("beepError() : 1")), 1);  // the kind-4 scanner's beeper
    // One error beep makes two beeper calls, each with 3 in the argument at index 3; the success
    // beep sends 4 in that place. Comparing the whole list also catches a call too many or too
    // few.
    EXPECT_EQ(ArgOf(o, "IBSU_SetBeeper", 3), (Strings{"3", "3"}));
    // The refusal is decided before the scanner is asked for anything, so the request must be
    // absent from the journal.
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_TakeResultImageManually"), 0);
}

INSTANTIATE_TEST_SUITE_P(Families, Refusal,
                         ::testing::Values(RefusalCase{"finger", 1}, RefusalCase{"finger", 0},
                                           RefusalCase{"palm", 1}));

// NOGUIDANCEBOX=1: the refusal without the box (its line says why), the
// error beep and the result as with it.
TEST(Refusal, NoGuidanceBoxLeavesTheResultAlone) {
    // This plain TEST can share the name Refusal with the fixture above, because GoogleTest
    // registers the parameterised cases as Families/Refusal and so keeps the two suites apart.
    for (const char* family : {"finger", "palm"}) {
        Request r{"refusal_box", std::string(family) + " 1 0"};
        r.options = "NOGUIDANCEBOX=1";
        const Outcome o = RunScenario(r);
        EXPECT_CHILD_OK(o);
        EXPECT_EQ(CountLines(o, Pd("ShowGuidanceMessage : NOGUIDANCEBOX=1 -> no message box")), 1) << family;
        EXPECT_EQ(CountLines(o, Pd("beepError() : 1")), 1) << family;
        EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_TakeResultImageManually"), 0) << family;
    }
}

// ---- result images --------------------------------------------------------------

struct ShapeCase {
    const char* name;
    // negative is 1 for a segment whose rows run bottom-up (a negative pitch), else 0. It also
    // serves as the expected number of log lines about it, so other values would break the counts.
    int segWidth, segHeight, negative;
    // Where the segment lands on the 600 x 600 canvas, how much of it is copied, and the first
    // source column and row. A smaller side is centred, a larger one cropped evenly, with halves
    // rounded down. For 500x700: left = (600 - 500) / 2 = 50, top = 0, 500 x 600 copied, first row
    // (700 - 600) / 2 = 50. For 597 wide, left = 3 / 2 = 1.
    int left, top, copyWidth, copyHeight, srcColumn, srcRow;
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class RolledShape : public ::testing::TestWithParam<ShapeCase> {};

// The expected placement travels to the child as arguments, since only the child holds the picture
// to compare. The log then shows that the rolled branch ran and whether the image was mirrored.
TEST_P(RolledShape, SegmentIsCentredOnTheRolledCanvas) {
    const ShapeCase& c = GetParam();
    char args[128];
    // The scenario reads these nine numbers by position, so their order must match it. The buffer
    // is large enough for any values: nine ints of at most 11 characters, eight spaces and the end
    // make 108 of 128.
    std::snprintf(args, sizeof args, "%d %d %d %d %d %d %d %d %d", c.segWidth, c.segHeight, c.negative, c.left, c.top,
                  c.copyWidth, c.copyHeight, c.srcColumn, c.srcRow);
    const Outcome o = RunScenario({"rolled_shape", args});
    EXPECT_CHILD_OK(o);
    EXPECT_TRUE(HasLine(o, Pd("onEvent_ResultImage_Ex : ROLL_SINGLE_FINGER")));
    // A bottom-up segment logs one negative pitch and is mirrored once; a top-down one does
    // neither, so both counts equal the flag.
    EXPECT_EQ(CountLinesStarting(o, Pd("onEvent_ResultImage_Ex : image.Pitch = -")), c.negative);
    EXPECT_EQ(CountLines(o, Pd("onEvent_ResultImage_Ex : mirrorRaw")), c.negative);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 1);
}

// Expected placements worked out by hand from the sizes.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RolledShape,
    ::testing::Values(ShapeCase{"500x700", 500, 700, 0, 50, 0, 500, 600, 0, 50},
                      ShapeCase{"500x700_bottom_up", 500, 700, 1, 50, 0, 500, 600, 0, 50},
                      ShapeCase{"599x600", 599, 600, 0, 0, 0, 599, 600, 0, 0},
                      ShapeCase{"597x600", 597, 600, 0, 1, 0, 597, 600, 0, 0},
                      ShapeCase{"700x500", 700, 500, 0, 0, 50, 600, 500, 50, 0},
                      ShapeCase{"601x601", 601, 601, 0, 0, 0, 600, 600, 0, 0},
                      ShapeCase{"400x300_bottom_up", 400, 300, 1, 100, 150, 400, 300, 0, 0}));

struct FlatCase {
    const char* kind;
    int width, height;
    // The same centring on the flat canvas of 1576 x 1572. An image of 800 x 750 gives left =
    // (1576 - 800) / 2 = 388 and top = (1572 - 750) / 2 = 411. One of 1600 x 1500 is too wide, so
    // left is 0 and 1576 columns are copied, with top = 72 / 2 = 36.
    int left, top, copyWidth, copyHeight;
    // The second argument expected in IBSU_BeginCaptureImage, kept as text because the journal
    // holds its arguments as strings.
    const char* captureType;
    // 0 makes the scanner report no segments. The default lets the ordinary rows leave it out;
    // PrintTo adds a suffix for 0, as some rows differ in nothing else.
    int segments = 1;
};

void PrintTo(const FlatCase& c, std::ostream* os) {
    *os << c.kind << "_" << c.width << "x" << c.height << (c.segments ? "" : "_no_segments");
}

class FlatSize : public ::testing::TestWithParam<FlatCase> {};

TEST_P(FlatSize, WholeImageOnTheFlatCanvas) {
    const FlatCase& c = GetParam();
    char args[128];
    std::snprintf(args, sizeof args, "%s %d %d %d %d %d %d %d", c.kind, c.width, c.height, c.left, c.top, c.copyWidth,
                  c.copyHeight, c.segments);
    const Outcome o = RunScenario({"flat_size", args});
    EXPECT_CHILD_OK(o);
    // Every flat row goes through this branch of the handler, also job 11 and the capture without
    // a job.
    EXPECT_TRUE(HasLine(o, Pd("onEvent_ResultImage_Ex : FOUR_FINGER")));
    // A list of one: the capture must have been begun exactly once, and with this type.
    EXPECT_EQ(ArgOf(o, "IBSU_BeginCaptureImage", 1), Strings{c.captureType});
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 1);
}

INSTANTIATE_TEST_SUITE_P(Jobs, FlatSize,
                         ::testing::Values(FlatCase{"job13", 1600, 1500, 0, 36, 1576, 1500, "4"},
                                           FlatCase{"palm", 1600, 1500, 0, 36, 1576, 1500, "4"},
                                           FlatCase{"job11", 800, 750, 388, 411, 800, 750, "2"},
                                           FlatCase{"nojob", 800, 750, 388, 411, 800, 750, "1"},
                                           // The whole platen image, also without segments.
                                           FlatCase{"palm", 1600, 1500, 0, 36, 1576, 1500, "4", 0},
                                           FlatCase{"job13", 800, 750, 388, 411, 800, 750, "4", 0},
                                           FlatCase{"job11", 800, 750, 388, 411, 800, 750, "2", 0}));

// The rolled job needs its segment: without one, no image, reported as such.
TEST(CapturePicture, RolledResultWithoutSegmentIsNoImage) {
    const Outcome o = RunScenario({"segment_zero"});
    EXPECT_CHILD_OK(o);
    EXPECT_TRUE(HasLine(o, Pd("onEvent_ResultImage_Ex() ----<<")));
    EXPECT_TRUE(HasLine(o, Pd("onEvent_ResultImage_Ex : ROLL_SINGLE_FINGER without a segment -> no image")));
    // This works only because HasLine compares whole lines: the refusal line above begins with the
    // same words, so a search by prefix would find it and fail the test.
    EXPECT_FALSE(HasLine(o, Pd("onEvent_ResultImage_Ex : ROLL_SINGLE_FINGER")));
    // The handler hands no image over, yet the wait must still end, and with a line of its own
    // rather than by running into the time limit.
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_FINGER_takePicture : result without image")));
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 0);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 1);
}

// ---- the picture's line for support ---------------------------------------------

struct PictureLineCase {
    const char* name;
    // The scenarios are those of the tests above, run again for the line they log. The flat_size
    // arguments here leave out the last number, the segments flag that FlatSize sends.
    const char* scenario;
    const char* args;
    const char* line;  // the whole line; "Q" stands for the scanner library's quality estimate
    int estimates;     // IBSU_GetNFIQScore calls with the log on
};

void PrintTo(const PictureLineCase& c, std::ostream* os) { *os << c.name; }

class PictureLine : public ::testing::TestWithParam<PictureLineCase> {};

// Each picture request writes one line with its job, canvas, image, roll,
// quality and blank (the roll is the last state the wait read, also for a
// flat job; a palm's wait reads none); the quality estimate and the scanner's description
// are asked only while the log is on, so a station without the log sees
// the scanner calls it always saw.
TEST_P(PictureLine, TellsThePictureAndCostsNoCallWithTheLogOff) {
    // Two runs of the same scenario: the first with the log on checks the line and the calls made
    // for it, the second with the log off checks that those calls are gone.
    const PictureLineCase& c = GetParam();
    const Outcome o = RunScenario({c.scenario, c.args});
    EXPECT_CHILD_OK(o);
    std::vector<std::string> lines;
    for (const std::string& l : o.lines)
        if (l.find("() : picture : ") != std::string::npos) lines.push_back(l);
    // An assert, not an expect, because lines[0] is read below and must exist.
    ASSERT_EQ(lines.size(), 1u) << o.Output();
    std::string expected = Pd(c.line);
    // The quality depends on the library's estimate, so only its range can be checked. "quality "
    // is 8 characters long, so q + 8 is the place of the Q. Once the digit there is known to be 1
    // to 5, it is copied into the expected text and the rest of the line can be compared exactly.
    // A row with "quality -" has no Q and is compared as it stands.
    const std::size_t q = expected.find("quality Q,");
    if (q != std::string::npos) {
        const std::size_t at = q + 8;
        ASSERT_GT(lines[0].size(), at);
        EXPECT_TRUE(lines[0][at] >= '1' && lines[0][at] <= '5') << lines[0];
        expected[at] = lines[0][at];
    }
    EXPECT_EQ(lines[0], expected);
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_GetNFIQScore"), c.estimates);
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_GetDeviceDescription"), 1);

    // The journal is kept apart from the log, so the scanner calls can still be counted in a run
    // that logs nothing.
    Request quiet{c.scenario, c.args};
    quiet.log = false;
    const Outcome off = RunScenario(quiet);
    EXPECT_CHILD_OK(off);
    EXPECT_TRUE(off.lines.empty());
    EXPECT_EQ(klixjournal::CountNamed(off.journal, "IBSU_GetNFIQScore"), 0);
    EXPECT_EQ(klixjournal::CountNamed(off.journal, "IBSU_GetDeviceDescription"), 0);
    // Guards the two zeros above: they should mean that the calls were left out, not that the
    // quiet run ended before it got to the scanner.
    EXPECT_EQ(klixjournal::CountNamed(off.journal, "IBSU_OpenDevice"), klixjournal::CountNamed(o.journal, "IBSU_OpenDevice"));
}

// The last row has no image, so there is nothing to estimate: quality and blank read "-" and no
// IBSU_GetNFIQScore call is expected, while the scanner's description is still asked for once.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PictureLine,
    ::testing::Values(
        PictureLineCase{"flat_four", "flat_size", "job13 1600 1500 0 36 1576 1500",
                        "NTGTEN_FINGER_takePicture() : picture : job 13 right four fingers flat, canvas 1576 x 1572, "
                        "image 1600 x 1500, roll 0, quality Q, blank no -> image copied",
                        1},
        PictureLineCase{"palm", "flat_size", "palm 1600 1500 0 36 1576 1500",
                        "NTGTEN_PALM_takePicture() : picture : job palm, canvas 1576 x 1572, image 1600 x 1500, "
                        "roll -, quality Q, blank no -> image copied",
                        1},
        PictureLineCase{"no_job", "flat_size", "nojob 800 750 388 411 800 750",
                        "NTGTEN_FINGER_takePicture() : picture : job - (image type 1, finger 0), canvas 1576 x 1572, "
                        "image 800 x 750, roll 0, quality Q, blank no -> image copied",
                        1},
        PictureLineCase{"rolled_without_segment", "segment_zero", "",
                        "NTGTEN_FINGER_takePicture() : picture : job 1 right thumb rolled, canvas 600 x 600, "
                        "image none, roll 0, quality -, blank - -> no image",
                        0}));

// ---- the waits --------------------------------------------------------------------

TEST(CapturePicture, FingerLeavingThePlatenAbandonsThePicture) {
    const Outcome o = RunScenario({"roll_lift"});
    EXPECT_CHILD_OK(o);
    // Here the routine cancels the capture itself, and its wait then ends through the same line
    // that a client's freeze or exit produces. Exactly one cancel may reach the scanner.
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_FINGER_takePicture : KLIX_CancelCaptureImage()")));
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_FINGER_takePicture : g_bRequestCancel = true")));
    EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 2);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 0);
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_CancelCaptureImage"), 1);
}

TEST(CapturePicture, RollStayingZeroDoesNotAbandon) {
    // The counterpart of the lifted finger: a roll state that is 0 from the start is no sign that
    // a finger left. Flat pictures depend on this, as their roll reads 0 too.
    const Outcome o = RunScenario({"roll_stays_zero"});
    EXPECT_CHILD_OK(o);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 0);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 1);
}

TEST(CapturePicture, FailedRequestGivesItsResultAndWhite) {
    const Outcome o = RunScenario({"request_fails"});
    EXPECT_CHILD_OK(o);
    // The three lines belong to three requests, one accepted and two refused; each status is
    // logged as the scanner library gave it.
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() : 0")));
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() : -13")));
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() : -12")));
    // The success beep of the first picture only: none over a white image.
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 1);
}

struct CancelCase {
    const char* family;
    const char* how;
    const char* beepError;  // the error beep's line, "" for none
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.family << "_" << c.how; }

class CancelFromHandler : public ::testing::TestWithParam<CancelCase> {};

// A client handler that runs during the wait calls freeze, exit or main_exit, and each must end
// the wait. The finger routine answers with one error beep, the palm routine with none.
TEST_P(CancelFromHandler, ClientHandlerAbandonsTheWait) {
    const CancelCase& c = GetParam();
    const bool palm = std::string(c.family) == "palm";
    const Outcome o = RunScenario({"cancel_wait", std::string(c.family) + " " + c.how});
    EXPECT_CHILD_OK(o);
    EXPECT_TRUE(HasLine(o, palm ? Pd("NTGTEN_PALM_takePicture : g_bRequestCancel = true")
                                : Pd("NTGTEN_FINGER_takePicture : g_bRequestCancel = true")));
    // Looks at the first character: an empty text means that no error beep is expected.
    if (*c.beepError) {
        EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 1);
        EXPECT_TRUE(HasLine(o, Pd(c.beepError)));
    } else {
        EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 0);
    }
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 0);
}

INSTANTIATE_TEST_SUITE_P(Handlers, CancelFromHandler,
                         ::testing::Values(CancelCase{"finger", "freeze", "beepError() : 1"},
                                           CancelCase{"finger", "exit", "beepError() : 1"},
                                           CancelCase{"finger", "main_exit", "beepError() : 0"},  // device closed
                                           CancelCase{"palm", "freeze", ""},
                                           CancelCase{"palm", "exit", ""},
                                           CancelCase{"palm", "main_exit", ""}));

class EarlyResult : public ::testing::TestWithParam<const char*> {};

// The result arrives before the request has returned and still counts.
TEST_P(EarlyResult, ResultBeforeTheRequestReturnsCounts) {
    const bool old = std::string(GetParam()) == "old";
    const Outcome o = RunScenario({"early_result", GetParam()});
    EXPECT_CHILD_OK(o);
    const int result = IndexOfLine(o, Pd("onEvent_ResultImage_Ex() ---->>"));
    const int returned = IndexOfLine(o, old ? Pd("NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() Ok")
                                            : Pd("NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() : 0"));
    // A line that is missing gives a negative index, which would pass the comparison below; both
    // are therefore asserted first.
    ASSERT_GE(result, 0);
    ASSERT_GE(returned, 0);
    EXPECT_LT(result, returned);
}

INSTANTIATE_TEST_SUITE_P(Routines, EarlyResult, ::testing::Values("finger", "old"));

struct UnplugCase {
    const char* routine;
    const char* giveUpLine;
};

void PrintTo(const UnplugCase& c, std::ostream* os) { *os << c.routine; }

class UnplugDuringWait : public ::testing::TestWithParam<UnplugCase> {};

TEST_P(UnplugDuringWait, WaitEndsWithErrorBeep) {
    const UnplugCase& c = GetParam();
    const Outcome o = RunScenario({"unplug_wait", c.routine});
    EXPECT_CHILD_OK(o);
    // The wait notices that the capture has stopped and gives up by itself; no PICTURETIMEOUT is
    // set here, and the limit's own line is a different one.
    EXPECT_EQ(CountLinesStarting(o, c.giveUpLine), 1);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 1);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 0);
    // The client can still shut down in the normal way after the scanner was pulled out.
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_MAIN_Exit() ---->>")));
}

INSTANTIATE_TEST_SUITE_P(Routines, UnplugDuringWait,
                         ::testing::Values(UnplugCase{"finger", kGiveUp}, UnplugCase{"palm", kPalmGiveUp},
                                           UnplugCase{"old", kGiveUp}));

// A result that never comes, the capture still running: the wait ends at
// PICTURETIMEOUT (here its least, 1 s) with its own result and line, and the
// log does not fill meanwhile (the check of the capture asks twice a second,
// the roll state's lines are per-frame ones).
class PictureTimeout : public ::testing::TestWithParam<const char*> {};

TEST_P(PictureTimeout, WaitGivesUpAtTheLimit) {
    const std::string routine = GetParam();
    Request r{"picture_timeout", routine + " 1000"};
    r.options = "PICTURETIMEOUT=1";
    const Outcome o = RunScenario(r);
    EXPECT_CHILD_OK(o);
    // The older routine logs under the finger family's name, so only palm differs.
    const std::string family = routine == "palm" ? "PALM" : "FINGER";
    const std::string line = Pd("NTGTEN_" + family + "_takePicture : no result within PICTURETIMEOUT=1 s -> give up");
    EXPECT_EQ(CountLines(o, line), 1);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 1);
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 0);
    // KLIXu's line is taken as the start because it is the same for all three routines, whose own
    // lines about the request differ.
    const int request = IndexOfLine(o, "[KLIX] KLIX_TakeResultImageManually() ---->> : 0");
    const int end = IndexOfLine(o, line);
    ASSERT_GE(request, 0);
    ASSERT_GT(end, request);
    // The difference of the two indexes counts the log lines of the wait, the give-up line
    // included. The capture check comes about twice in that second, so 12 leaves room for it,
    // while a wait that logged each turn of its loop could overrun it.
    EXPECT_LE(end - request, 12) << "log lines written while the picture waited 1 s";
}

INSTANTIATE_TEST_SUITE_P(Routines, PictureTimeout, ::testing::Values("finger", "palm", "old"));

// A limit outside 1..3600 s is taken to the default or the nearer end, and
// the log says so.
TEST(PictureTimeout, LimitOutsideItsRangeIsTold) {
    struct Case {
        const char* value;
        const char* line;
    };
    // Values below the range do not go to the nearer end: 0 and -5 both give the default of 120,
    // not 1. Only a value above it is cut to the end, 99999 to 3600.
    const Case cases[] = {
        {"0", "ReadSettings() : PICTURETIMEOUT=0 outside 1..3600 -> 120 used"},
        {"-5", "ReadSettings() : PICTURETIMEOUT=-5 outside 1..3600 -> 120 used"},
        {"99999", "ReadSettings() : PICTURETIMEOUT=99999 outside 1..3600 -> 3600 used"},
    };
    for (const Case& c : cases) {
        // The settings are read whether or not a scanner is attached, so the shortest scenario
        // will do.
        Request r{"no_device", "", "DeviceCount=0\r\n"};
        r.options = std::string("PICTURETIMEOUT=") + c.value;
        const Outcome o = RunScenario(r);
        EXPECT_CHILD_OK(o);
        EXPECT_TRUE(HasLine(o, Pd(c.line))) << c.value;
    }
}

// ---- the older routine ---------------------------------------------------------------

struct OldCase {
    const char* mode;
    // Whole log lines without the tag, which the test adds. present must all occur and absent must
    // not; their order is not checked.
    Strings present;
    Strings absent;
    // 2 for one successful picture, since the handler and the older routine each beep, and 0 where
    // the wait was abandoned. A restart must not add to it.
    int beepOk;
};

void PrintTo(const OldCase& c, std::ostream* os) { *os << c.mode; }

class OldRoutine : public ::testing::TestWithParam<OldCase> {};

TEST_P(OldRoutine, WaitsForTheFingerAndRestarts) {
    const OldCase& c = GetParam();
    const Outcome o = RunScenario({"old_routine", c.mode});
    EXPECT_CHILD_OK(o);
    for (const std::string& line : c.present) EXPECT_TRUE(HasLine(o, Pd(line))) << line;
    for (const std::string& line : c.absent) EXPECT_FALSE(HasLine(o, Pd(line))) << line;
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), c.beepOk);
}

// The number that ends a line tells the waits apart: "Canceled 1" comes from the wait for the
// finger count, "Canceled 3" from the wait for the result.
INSTANTIATE_TEST_SUITE_P(
    Modes, OldRoutine,
    ::testing::Values(
        // The handler's beep and the routine's own.
        OldCase{"success", {"NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() Ok"}, {}, 2},
        OldCase{"count_wait_freeze",
                {"NTGTEN_FINGER_takePicture() : Roll finger count not ok 1", "NTGTEN_FINGER_takePicture() : Canceled 1"},
                {"NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() Ok"}, 0},
        // freeze sets the cancel request, which is looked at first: result 0, no image, no beep.
        OldCase{"result_wait_freeze", {"NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() Ok"},
                {"NTGTEN_FINGER_takePicture() : Canceled 3"}, 0},
        OldCase{"result_wait_init", {"NTGTEN_FINGER_takePicture() : Canceled 3"}, {}, 0},
        OldCase{"roll_restart",
                {"NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() Ok",
                 "NTGTEN_FINGER_takePicture : KLIX_BeginCaptureImage()",
                 "NTGTEN_FINGER_takePicture() : Finger count not ok 2"},
                {}, 2},
        // The count the first capture reported does not let the restarted one through.
        OldCase{"roll_restart_silent",
                {"NTGTEN_FINGER_takePicture : KLIX_BeginCaptureImage()",
                 "NTGTEN_FINGER_takePicture() : Finger count not ok 2"},
                {}, 2},
        // The roll reads 0 because the result ended the capture: no restart.
        OldCase{"result_ends_capture", {"NTGTEN_FINGER_takePicture : KLIX_TakeResultImageManually() Ok"},
                {"NTGTEN_FINGER_takePicture : KLIX_BeginCaptureImage()"}, 2}));

TEST(CapturePicture, OlderPalmRoutineNeedsTheFingerFamily) {
    const Outcome o = RunScenario({"old_palm"});
    EXPECT_CHILD_OK(o);
    const int palm = IndexOfLine(o, Pd("NTGTEN_PALM_takePicture()"));
    ASSERT_GE(palm, 0);
    // The search starts at the palm line, so an earlier refusal does not count. The finger
    // routine's refusal must be the very next line: the older palm routine passes straight into
    // the finger one and stops at its check for init.
    EXPECT_EQ(IndexOfLine(o, Pd("NTGTEN_FINGER_takePicture() : Not init"), palm), palm + 1);
}

// ---- palm ------------------------------------------------------------------------------

TEST(CapturePalm, NotAFingerDuringTheWaitEndsItWithoutCancelling) {
    const Outcome o = RunScenario({"palm_non_finger_wait"});
    EXPECT_CHILD_OK(o);
    // Unlike a finger lifted during a roll, this ends the wait silently and sends no cancel. The
    // scanner's capture therefore runs on and can still deliver a result, which the handler must
    // drop.
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_PALM_takePicture : Non finger 2")));
    EXPECT_EQ(CountLinesStarting(o, Pd("beepError() : ")), 0);
    EXPECT_EQ(klixjournal::CountNamed(o.journal, "IBSU_CancelCaptureImage"), 0);
    // The late result finds no picture waiting: no success beep.
    EXPECT_TRUE(HasLine(o, Pd("onEvent_ResultImage_Ex : no picture waits -> image not kept")));
    EXPECT_EQ(CountLinesStarting(o, Pd("beepOk() : ")), 0);
}

TEST(CapturePalm, ScannerWithoutFlatImageRefusesPalm) {
    // The third part replaces the simulator's default scanner with a model on which the palm
    // capture is not available.
    const Outcome o = RunScenario({"palm_unavailable", "", "Device0=WATSON MINI|SIM1001|1\r\n"});
    EXPECT_CHILD_OK(o);
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_PALM_Init : KLIX_IsCaptureAvailable() fail")));
    EXPECT_TRUE(HasLine(o, Pd("NTGTEN_PALM_takePicture() : Not init")));
    // Init has to stop at the availability check, before it makes the client window; a picture
    // asked for afterwards is then refused as not initialised.
    EXPECT_FALSE(HasLine(o, Pd("NTGTEN_PALM_Init : call KLIX_CreateClientWindow()")));
}

