// Following a recorded call sequence with the calls made now: the client
// polls at its own pace, so a poll asked more or less often than then, or
// where the recording has none (an event came a little later than then),
// is no difference; any other call out of place is.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "rec_follow.h"

namespace {

// "IBSU_SetLEDs(1, 16)" or "IBSU_IsCaptureActive(1, out)=1": a call, its
// words and what it answered.
rec::CallLine CallOf(const std::string& text, long number) {
    rec::CallLine call;
    call.number = number;
    call.line = static_cast<int>(number);
    const std::size_t open = text.find('('), close = text.find(')');
    call.name = text.substr(0, open);
    std::string args = text.substr(open + 1, close - open - 1);
    while (!args.empty()) {
        const std::size_t comma = args.find(", ");
        call.args.push_back(args.substr(0, comma));
        args = comma == std::string::npos ? std::string() : args.substr(comma + 2);
    }
    const std::size_t eq = text.find('=', close);
    call.status = eq == std::string::npos ? "0" : text.substr(eq + 1);
    return call;
}

struct Step {
    const char* now;
    rec::FollowStep::Kind kind;
    int answeredBy;  // index of the recorded call that answers, -1 none
    int passed;      // recorded calls reported as not made
};

struct FollowCase {
    const char* name;
    std::vector<const char*> recorded;
    std::vector<Step> steps;
    int remaining;  // recorded calls reported as not made at the end
};

void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.name; }

using K = rec::FollowStep;

const FollowCase kCases[] = {
    {"the same calls",
     {"IBSU_SetLEDs(1, 16)", "IBSU_TakeResultImageManually(1)", "IBSU_RedrawClientWindow(1)"},
     {{"IBSU_SetLEDs(1, 16)", K::Matched, 0, 0},
      {"IBSU_TakeResultImageManually(1)", K::Matched, 1, 0},
      {"IBSU_RedrawClientWindow(1)", K::Matched, 2, 0}},
     0},
    // The result came before the client polled then, after its first poll
    // now: polls the recording has nowhere are still differences (the
    // simulator answers them), a poll it has later answers as that one.
    {"a poll now where the recording has none",
     {"IBSU_TakeResultImageManually(1)", "IBSU_RedrawClientWindow(1)", "IBSU_IsCaptureActive(1, out)=0",
      "IBSU_RemoveAllOverlayObject(1)"},
     {{"IBSU_TakeResultImageManually(1)", K::Matched, 0, 0},
      {"IBSU_BGetRollingInfo(1, out, out)", K::Differs, -1, 0},
      {"IBSU_IsCaptureActive(1, out)", K::Repeated, 2, 0},
      {"IBSU_RedrawClientWindow(1)", K::Matched, 1, 0},
      {"IBSU_IsCaptureActive(1, out)", K::Matched, 2, 0},
      {"IBSU_RemoveAllOverlayObject(1)", K::Matched, 3, 0}},
     0},
    // Then the client polled once before the result; now it did not.
    {"a recorded poll not made now",
     {"IBSU_TakeResultImageManually(1)", "IBSU_IsCaptureActive(1, out)=0", "IBSU_RedrawClientWindow(1)",
      "IBSU_BGetRollingInfo(1, out, out)"},
     {{"IBSU_TakeResultImageManually(1)", K::Matched, 0, 0}, {"IBSU_RedrawClientWindow(1)", K::Matched, 2, 0}},
     0},
    // A poll asked long after the last one: answered as the last one before.
    {"a poll answered as the last one before",
     {"IBSU_IsTouchedFinger(1, out)", "IBSU_SetLEDs(1, 1)", "IBSU_SetLEDs(1, 2)", "IBSU_SetLEDs(1, 3)",
      "IBSU_SetLEDs(1, 4)", "IBSU_SetLEDs(1, 5)", "IBSU_SetLEDs(1, 6)", "IBSU_SetLEDs(1, 7)", "IBSU_SetLEDs(1, 8)",
      "IBSU_SetLEDs(1, 9)", "IBSU_CancelCaptureImage(1)"},
     {{"IBSU_IsTouchedFinger(1, out)", K::Matched, 0, 0}, {"IBSU_SetLEDs(1, 1)", K::Matched, 1, 0},
      {"IBSU_SetLEDs(1, 2)", K::Matched, 2, 0}, {"IBSU_SetLEDs(1, 3)", K::Matched, 3, 0},
      {"IBSU_SetLEDs(1, 4)", K::Matched, 4, 0}, {"IBSU_SetLEDs(1, 5)", K::Matched, 5, 0},
      {"IBSU_SetLEDs(1, 6)", K::Matched, 6, 0}, {"IBSU_SetLEDs(1, 7)", K::Matched, 7, 0},
      {"IBSU_SetLEDs(1, 8)", K::Matched, 8, 0}, {"IBSU_IsTouchedFinger(1, out)", K::Repeated, 0, 0},
      {"IBSU_SetLEDs(1, 9)", K::Matched, 9, 0}},
     1},
    // Calls that are not polls keep their place: one made twice, one left
    // out, one with other words.
    {"other calls out of place are differences",
     {"KLIX_SetContrast(H5, 8)", "KLIX_BeginCaptureImage(H5, 1, 500, 4)", "KLIX_SetLEDs(H5, 16)",
      "KLIX_IsCaptureActive(H5, out)=0"},
     {{"KLIX_BeginCaptureImage(H5, 1, 500, 5)", K::Differs, -1, 0},
      {"KLIX_SetLEDs(H5, 16)", K::Resumed, 2, 2},
      {"KLIX_SetContrast(H5, 8)", K::Differs, -1, 0}},
     0},
    // The description read at open and a picture's quality estimate are
    // made only while the log is on: a recording with the log off lacks
    // them, one with the log on has them where a replay may not make them.
    {"a log reading made now or then only",
     {"IBSU_OpenDevice(0, out)", "IBSU_GetNFIQScore(1, ptr, 600, 600, 8, out)=0", "IBSU_SetLEDs(1, 16)"},
     {{"IBSU_OpenDevice(0, out)", K::Matched, 0, 0},
      {"IBSU_GetDeviceDescription(0, out)", K::Differs, -1, 0},
      {"IBSU_SetLEDs(1, 16)", K::Matched, 2, 0}},
     0},
    // A poll of another scanner is another call.
    {"a poll with other words",
     {"IBSU_IsCaptureActive(1, out)", "IBSU_CloseDevice(1)"},
     {{"IBSU_IsCaptureActive(2, out)", K::Differs, -1, 0}, {"IBSU_CloseDevice(1)", K::Matched, 1, 0}},
     0},
};

class Follow : public ::testing::TestWithParam<FollowCase> {};

TEST_P(Follow, PollsAtTheClientsPaceAreNoDifference) {
    const FollowCase& c = GetParam();
    std::vector<rec::CallLine> recorded;
    for (std::size_t i = 0; i < c.recorded.size(); ++i) recorded.push_back(CallOf(c.recorded[i], static_cast<long>(i)));
    std::vector<const rec::CallLine*> sequence;
    for (const rec::CallLine& call : recorded) sequence.push_back(&call);
    rec::Follower follower(sequence);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        SCOPED_TRACE(std::string("call ") + std::to_string(i) + " " + s.now);
        const rec::CallLine now = CallOf(s.now, 100);
        const rec::FollowStep step = follower.Next(now.name, now.args);
        EXPECT_EQ(step.kind, s.kind);
        if (s.answeredBy < 0) EXPECT_EQ(step.recorded, nullptr);
        else EXPECT_EQ(step.recorded, &recorded[s.answeredBy]);
        EXPECT_EQ(static_cast<int>(step.passed.size()), s.passed);
    }
    EXPECT_EQ(static_cast<int>(follower.Remaining().size()), c.remaining);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Follow, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<FollowCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(FollowPolls, AreTheWaitsQueriesOnBothSides) {
    for (const char* poll : {"IBSU_BGetRollingInfo", "KLIX_BGetRollingInfo", "IBSU_IsCaptureActive", "KLIX_IsTouchedFinger",
                             "IBSU_BGetClearPlatenAtCapture", "KLIX_BGetInitProgress", "IBSU_GetDeviceDescription",
                             "KLIX_GetNFIQScore"})
        EXPECT_TRUE(rec::IsPoll(poll)) << poll;
    for (const char* call : {"IBSU_SetLEDs", "KLIX_TakeResultImageManually", "IBSU_GetDeviceCount", "IBSU_IsCaptureAvailable",
                             "BGetRollingInfoX", ""})
        EXPECT_FALSE(rec::IsPoll(call)) << call;
}

}  // namespace
