// The stateful random test of both interfaces: a seeded generator picks
// sequences of calls, scanner and client actions, runs them against the
// libraries with the simulated scanners and checks every step against a
// small model (klix_layer.cpp, pd_layer.cpp). A failing sequence is shrunk
// and printed with its replay line. The seed changes from run to run and is
// printed; KLIX_MODEL_SEED runs a seed again, KLIX_MODEL_MINUTES turns a run
// into the long one (scripts/model-long.sh).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

#include "model_parent.h"
#include "scale.h"

namespace {

struct Bounded {
    const char* layer;
    int sequences;  // per batch of the bounded run
};

void RunLayer(const Bounded& b) {
    const uint64_t base = modeltest::RunSeed();
    const double minutes = modeltest::LongRunMinutes();
    char span[48] = "";
    if (minutes > 0) std::snprintf(span, sizeof span, " for %g minutes", minutes);
    std::printf("model %s: seed %llu (KLIX_MODEL_SEED=%llu runs it again)%s\n", b.layer,
                static_cast<unsigned long long>(base), static_cast<unsigned long long>(base), span);
    std::fflush(stdout);
    klixtest::ScenarioDir dir(modeltest::ModelSetup());
    modeltest::WriteModelSettings(dir);
    // A slower machine does fewer (tests/support/scale.h).
    const int sequences0 = klixtest::ScaledRounds((std::string("model ") + b.layer).c_str(), b.sequences, 8);
    const ULONGLONG start = GetTickCount64();
    const ULONGLONG end = start + static_cast<ULONGLONG>(minutes * 60000.0);
    int sequences = 0, ok = 0, batch = 0;
    std::vector<modeltest::Finding> findings;
    std::set<std::string> shrunk;
    do {
        // Batch 0 uses the printed seed itself; later batches seeds drawn from it.
        const uint64_t batchSeed = batch == 0 ? base : model::SequenceSeed(base ^ 0xB47C4ull, batch);
        const ULONGLONG t = GetTickCount64();
        const modeltest::RandomRun run = modeltest::RunRandom(dir, b.layer, batchSeed, sequences0, &shrunk);
        sequences += run.sequences;
        ok += run.ok;
        std::printf("model %s batch %d: seed %llu, %d sequences, %d held, %zu findings, %.1f s\n", b.layer, batch,
                    static_cast<unsigned long long>(batchSeed), run.sequences, run.ok, run.findings.size(),
                    (GetTickCount64() - t) / 1000.0);
        for (const modeltest::Finding& f : run.findings) std::printf("%s", f.report.c_str());
        for (const std::string& n : run.notes) std::printf("%s\n", n.c_str());
        std::fflush(stdout);
        findings.insert(findings.end(), run.findings.begin(), run.findings.end());
        if (run.sequences == 0) {
            std::printf("%s", run.output.c_str());
            break;
        }
        ++batch;
    } while (GetTickCount64() < end);
    std::printf("model %s: %d batches, %d sequences, %d held, %zu findings in %.1f s\n", b.layer, batch, sequences, ok,
                findings.size(), (GetTickCount64() - start) / 1000.0);
    EXPECT_GT(sequences, 0);
    for (const modeltest::Finding& f : findings)
        ADD_FAILURE() << f.layer << " seed " << f.seed << " broke \"" << f.rule << "\"; replay: " << f.replay;
}

// Bounded: about half a minute each on this machine when nothing fails (the
// sequences are scripted: a step costs milliseconds, a KLIX_ sequence about
// 0.1 s, an NTGTEN one about 0.5 s; a pulled scanner during a picture waits
// out its 3 s). Shrinking what fails costs more.
TEST(ModelRandom, KlixSequences) { RunLayer({"klix", 250}); }
TEST(ModelRandom, NtgtenSequences) { RunLayer({"pd", 80}); }

}  // namespace
