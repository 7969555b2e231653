// The shrinker and the replay line: a planted model rule that is false for
// one kind of step must come back as the few steps it needs, in this process
// (a synthetic failure) and through the child against the libraries.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model_parent.h"
#include "shrink.h"

namespace {

model::Steps Numbers(std::initializer_list<int> values) {
    model::Steps s;
    for (int v : values) s.push_back({"n", {v}});
    return s;
}

// Fails when a 3 comes before a 7 (at the 7); counts the candidates tried.
int FailsWhenThreeBeforeSeven(const model::Steps& steps) {
    bool three = false;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].Arg(0) == 3) three = true;
        if (steps[i].Arg(0) == 7 && three) return static_cast<int>(i) + 1;
    }
    return 0;
}

TEST(ModelShrink, KeepsOnlyTheStepsTheFailureNeeds) {
    const model::Steps failing = Numbers({1, 9, 3, 4, 4, 5, 2, 8, 7, 6, 3, 7, 1});
    const model::ShrinkResult r = model::Shrink(failing, FailsWhenThreeBeforeSeven(failing), FailsWhenThreeBeforeSeven, 500);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(model::Tokens(r.steps), "n:3 n:7");
    EXPECT_GT(r.runs, 0);
}

// Fails when a 2 comes before a value of 5 or more: the value comes down to 5.
int FailsWhenTwoBeforeFive(const model::Steps& steps) {
    bool two = false;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].Arg(0) == 2) two = true;
        if (steps[i].Arg(0) >= 5 && two) return static_cast<int>(i) + 1;
    }
    return 0;
}

TEST(ModelShrink, MakesArgumentsAsSmallAsTheFailureAllows) {
    const model::Steps failing = Numbers({1, 9, 2, 4, 8, 3});
    const model::ShrinkResult r = model::Shrink(failing, 0, FailsWhenTwoBeforeFive, 500);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(model::Tokens(r.steps), "n:2 n:5");
}

TEST(ModelShrink, StopsAtItsBudget) {
    const model::Steps failing = Numbers({1, 9, 3, 4, 4, 5, 2, 8, 7, 6});
    const model::ShrinkResult r = model::Shrink(failing, 0, FailsWhenThreeBeforeSeven, 3);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.runs, 3);
    EXPECT_GT(FailsWhenThreeBeforeSeven(r.steps), 0) << model::Tokens(r.steps);
}

TEST(ModelShrink, TokensReadBackAsTheSameSteps) {
    model::Steps steps;
    ASSERT_TRUE(model::ParseSteps("open:1 dev:0:2 take:0:1:3:1:-7 count", &steps));
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[2].a.size(), 5u);
    EXPECT_EQ(steps[2].Arg(4), -7);
    EXPECT_EQ(model::Tokens(steps), "open:1 dev:0:2 take:0:1:3:1:-7 count");
    model::Step bad;
    EXPECT_FALSE(model::ParseToken("open:", &bad));
    EXPECT_FALSE(model::ParseToken("open:x", &bad));
    EXPECT_FALSE(model::ParseToken(":1", &bad));
}

// A rule made false for the per-device call on an open handle: whatever
// sequence first breaks it shrinks to an open and that call, and its replay
// line breaks it again in a fresh child.
TEST(ModelShrink, PlantedRuleShrinksToAnOpenAndTheCall) {
    klixtest::ScenarioDir dir(modeltest::ModelSetup());
    modeltest::WriteModelSettings(dir);
    std::set<std::string> shrunk;
    const modeltest::RandomRun run = modeltest::RunRandom(dir, "klix", 20240607, 20, &shrunk, "dev");
    const modeltest::Finding* planted = nullptr;
    for (const modeltest::Finding& f : run.findings)
        if (f.rule == "planted" && !planted) planted = &f;
    ASSERT_NE(planted, nullptr) << run.output;
    const modeltest::Finding& f = *planted;
    std::printf("%s", f.report.c_str());
    EXPECT_NE(f.report.find("REPRODUCED yes"), std::string::npos) << f.report;
    // "<layer> <seed> <tokens>": two tokens, an open (of any kind) then the call.
    std::string layer;
    unsigned long long seed = 0;
    char tokens[512] = {};
    ASSERT_EQ(std::sscanf(f.replay.c_str(), "%*s %llu %511[^\n]", &seed, tokens), 2) << f.replay;
    model::Steps steps;
    ASSERT_TRUE(model::ParseSteps(tokens, &steps)) << f.replay;
    ASSERT_EQ(steps.size(), 2u) << f.replay;
    EXPECT_TRUE(steps[0].op == "open" || steps[0].op == "opens" || steps[0].op == "openat" || steps[0].op == "failopen")
        << f.replay;
    EXPECT_EQ(steps[1].op, "dev");
    EXPECT_EQ(steps[1].Arg(1), 0);
    // Without the planted rule the same two steps hold.
    const modeltest::ReplayOutcome clean = modeltest::ReplayInChild(dir, "klix", seed, steps);
    EXPECT_EQ(clean.rule, "") << clean.output;
}

}  // namespace
