/*
 * Runs sequences of a layer's steps one after the other and prints what came of them, flushed as
 * it goes for the process that reads it. RunBatch derives a seed from each index and hands it to
 * RunOne, which goes through RunSequence and passes a failure on to ReportFailure for shrinking;
 * Replay calls RunSequence directly. Batch runs, shrink candidates and replays thus share one
 * path: Begin, the steps, End. They also share one step file, restarted for each sequence, so two
 * sequences must not overlap.
 */
#include "sequence_run.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "model_guard.h"
#include "private_bytes.h"
#include "scale.h"
#include "shrink.h"

namespace model {
namespace {

// The limit for Begin and for End; steps take theirs from the layer. All are multiplied by the
// time scale.
constexpr unsigned kEndLimitMs = 20000;
// Shrinking one failure ends at 200 candidates, or has the rest refused unrun after 180000 ms
// (three minutes, scaled).
constexpr int kShrinkBudget = 200;
constexpr ULONGLONG kShrinkMs = 180000;

// Null until the first sequence, or when the file could not be opened; the sequences then run
// without it.
FILE* g_stepFile = nullptr;

// KLIX_MODEL_TRACE set: every step's time is printed (finding where a
// sequence spends it).
bool Tracing() {
    static const bool on = GetEnvironmentVariableA("KLIX_MODEL_TRACE", nullptr, 0) > 0;
    return on;
}

void TraceTime(const char* what, const std::string& token, ULONGLONG since) {
    if (!Tracing()) return;
    std::printf("  trace %-8s %-24s %llu ms\n", what, token.c_str(), GetTickCount64() - since);
    std::fflush(stdout);
}

// Opening with "w" empties the file, so it describes only the sequence under way, be it a shrink
// candidate or a replay.
void StartStepFile(const Layer& layer, uint64_t seed) {
    if (g_stepFile) fclose(g_stepFile);
    g_stepFile = fopen(StepFilePath().c_str(), "w");
    if (!g_stepFile) return;
    std::fprintf(g_stepFile, "%s %llu\n", layer.Name(), static_cast<unsigned long long>(seed));
    std::fflush(g_stepFile);
}

// Called before the step is applied and flushed at once: if the step takes the process down, its
// token is already the last line.
void NoteStep(const Step& s) {
    if (!g_stepFile) return;
    std::fprintf(g_stepFile, "%s\n", Token(s).c_str());
    std::fflush(g_stepFile);
}

// The index is -1 for Begin and the number of steps run for End, so neither can be mistaken for a
// step.
std::string UnitName(const Layer& layer, uint64_t seed, int index, const std::string& what) {
    return "model:" + std::string(layer.Name()) + ":" + std::to_string(seed) + ":" + std::to_string(index) + ":" + what;
}

void PrintShrunk(Layer& layer, uint64_t seed, const std::string& rule, const ShrinkResult& s, size_t from) {
    std::printf("SHRUNK %s seed=%llu rule=%s steps=%zu from=%zu runs=%d%s\n", layer.Name(),
                static_cast<unsigned long long>(seed), rule.c_str(), s.steps.size(), from, s.runs,
                s.complete ? "" : " (budget used up)");
    for (size_t i = 0; i < s.steps.size(); ++i)
        std::printf("  %zu. %-16s %s\n", i + 1, Token(s.steps[i]).c_str(), layer.Describe(s.steps[i]).c_str());
    std::printf("REPLAY %s %llu %s\n", layer.Name(), static_cast<unsigned long long>(seed), Tokens(s.steps).c_str());
    std::fflush(stdout);
}

// Steps are counted from 0 in the verdict and from 1 in what is printed.
void ReportFailure(Layer& layer, uint64_t seed, const SequenceResult& failing, std::set<std::string>* shrunk) {
    const Verdict& f = failing.verdict;
    std::printf("FAILURE %s seed=%llu rule=%s step=%d: %s\n", layer.Name(), static_cast<unsigned long long>(seed),
                f.rule.c_str(), f.step + 1, f.text.c_str());
    std::fflush(stdout);
    // The insert both asks and records: a rule met for the first time is shrunk, a later failure
    // of it only gets its steps up to the failing one printed.
    if (!shrunk->insert(f.rule).second) {
        Steps upTo(failing.steps.begin(), failing.steps.begin() + std::min<size_t>(failing.steps.size(), f.step + 1));
        std::printf("REPLAY %s %llu %s\nREPRODUCED not tried (this rule was shrunk before in this run)\n", layer.Name(),
                    static_cast<unsigned long long>(seed), Tokens(upTo).c_str());
        std::fflush(stdout);
        return;
    }
    const ULONGLONG deadline = GetTickCount64() + kShrinkMs * klixtest::TimeScale();
    // A candidate that breaks a different rule counts as holding, otherwise shrinking could drift
    // to another failure. A break at index 4 returns 5, the length still needed.
    auto failsAt = [&](const Steps& candidate) {
        if (GetTickCount64() > deadline) return 0;
        const SequenceResult r = RunSequence(layer, seed, &candidate);
        if (!r.verdict.failed || r.verdict.rule != f.rule) return 0;
        return std::min<int>(r.verdict.step + 1, static_cast<int>(candidate.size()));
    };
    const ShrinkResult s = Shrink(failing.steps, f.step + 1, failsAt, kShrinkBudget);
    PrintShrunk(layer, seed, f.rule, s, failing.steps.size());
    // Run afresh, because the last candidate tried may have been one that held.
    const SequenceResult again = RunSequence(layer, seed, &s.steps);
    std::printf("REPRODUCED %s\n", again.verdict.failed && again.verdict.rule == f.rule ? "yes" : "no");
    std::fflush(stdout);
}

}  // namespace

std::string StepFilePath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    // Without any separator find_last_of gives npos, and npos + 1 is 0, which leaves the bare file
    // name.
    return p.substr(0, p.find_last_of("\\/") + 1) + "model_steps.txt";
}

SequenceResult RunSequence(Layer& layer, uint64_t seed, const Steps* fixed, bool toTheEnd) {
    SequenceResult out;
    if (!layer.planted.empty()) out.verdict.only = "planted";
    const ULONGLONG start = GetTickCount64();
    // The length is drawn first and the steps after it from the same generator, so a change in the
    // order of draws changes what a seed stands for.
    Rng rng(seed);
    const int length = fixed ? static_cast<int>(fixed->size()) : layer.Length(rng);
    StartStepFile(layer, seed);
    BeginUnit(UnitName(layer, seed, -1, "begin").c_str(), kEndLimitMs * klixtest::TimeScale());
    ULONGLONG t = GetTickCount64();
    layer.Begin(out.verdict);
    TraceTime("begin", "", t);
    for (int i = 0; i < length && (toTheEnd || !out.verdict.failed); ++i) {
        const Step s = fixed ? (*fixed)[i] : layer.Generate(rng);
        out.steps.push_back(s);
        NoteStep(s);
        BeginUnit(UnitName(layer, seed, i, Token(s)).c_str(), layer.StepLimitMs() * klixtest::TimeScale());
        t = GetTickCount64();
        layer.Apply(s, out.verdict);
        TraceTime("step", Token(s), t);
        // Set once: with `toTheEnd` later failures do not move the index.
        if (out.verdict.failed && out.verdict.step < 0) out.verdict.step = i;
    }
    BeginUnit(UnitName(layer, seed, static_cast<int>(out.steps.size()), "end").c_str(), kEndLimitMs * klixtest::TimeScale());
    const bool before = out.verdict.failed;
    t = GetTickCount64();
    // Runs after a failed step too, so that the layer can finish before the next sequence begins.
    layer.End(out.verdict);
    TraceTime("end", "", t);
    // A rule first broken in End is put on the last step: after five steps that is index 4, and
    // shrinking then starts from all five.
    if (!before && out.verdict.failed) out.verdict.step = static_cast<int>(out.steps.size()) - 1;
    EndUnit();
    out.ms = static_cast<unsigned long>(GetTickCount64() - start);
    out.privateAfter = klixtest::PrivateBytes();
    return out;
}

bool RunOne(Layer& layer, uint64_t seed, std::set<std::string>* shrunk, int index, size_t* privateAfter) {
    SequenceResult r = RunSequence(layer, seed, nullptr);
    if (r.verdict.failed && r.verdict.rule == "leak") {
        // An object the system or a runtime makes once, at a rare moment (a
        // lock's event at its first contention), is no leak of the
        // sequence: a leak is what the same steps leave again.
        const SequenceResult again = RunSequence(layer, seed, &r.steps);
        // The second verdict stands in for the first, so the sequence passes unless that run broke
        // some other rule.
        if (!again.verdict.failed || again.verdict.rule != "leak") {
            std::printf("NOTE %s seed=%llu: not left again when the steps ran once more: %s\n", layer.Name(),
                        static_cast<unsigned long long>(seed), r.verdict.text.c_str());
            r.verdict = again.verdict;
        }
    }
    // Measured at the end of the first run, before any shrinking adds its own sequences.
    if (privateAfter) *privateAfter = r.privateAfter;
    std::printf("SEQ %d %s seed=%llu steps=%zu %lu ms %s%s\n", index, layer.Name(), static_cast<unsigned long long>(seed),
                r.steps.size(), r.ms, r.verdict.failed ? "FAIL " : "ok", r.verdict.rule.c_str());
    std::fflush(stdout);
    if (r.verdict.failed) ReportFailure(layer, seed, r, shrunk);
    return r.verdict.failed;
}

int RunBatch(Layer& layer, uint64_t batchSeed, int first, int count, std::set<std::string>* shrunk) {
    int failures = 0;
    std::vector<size_t> memory;
    for (int i = first; i < count; ++i) {
        size_t privateAfter = 0;
        // The seed depends only on the batch seed and the index, so a batch taken up again at
        // `first` runs the same sequences it would have run.
        if (RunOne(layer, SequenceSeed(batchSeed, i), shrunk, i, &privateAfter)) ++failures;
        memory.push_back(privateAfter);
    }
    // Memory: the lowest level late in the batch against the lowest early on
    // (the heap keeps segments it grew, so single sequences are not judged).
    // Every load and unload of one of the project's DLLs keeps about 75 KB
    // of private memory (a DLL of the common support alone does too, a plain
    // C DLL does not: the statically linked C++ runtime's own), so the
    // allowance grows by 100 KB for each DLL a sequence loads.
    if (memory.size() >= 9) {
        // With 9 sequences the lowest of the first three is set against the lowest of the last
        // three; fewer than 9 are not judged.
        const size_t third = memory.size() / 3;
        const size_t early = *std::min_element(memory.begin(), memory.begin() + third);
        const size_t late = *std::min_element(memory.end() - third, memory.end());
        const long long growth = static_cast<long long>(late) - static_cast<long long>(early);
        // For a layer loading 2 DLLs and 60 sequences: 8388608 + 102400 * 2 * 60 = 20676608 bytes.
        // The sums are signed because memory may also shrink.
        const long long allowed = 8ll * 1024 * 1024 + 100ll * 1024 * layer.DllsLoaded() * static_cast<long long>(memory.size());
        std::printf("MEMORY %s private bytes: lowest early %zu, lowest late %zu, growth %lld (%lld a sequence), allowed %lld\n",
                    layer.Name(), early, late, growth, growth / static_cast<long long>(memory.size()), allowed);
        if (growth > allowed) {
            std::printf("FAILURE %s seed=%llu rule=memory step=0: private memory grew by %lld bytes over the batch\n",
                        layer.Name(), static_cast<unsigned long long>(batchSeed), growth);
            // Counts as one more failure, beside those of the sequences; it belongs to the whole
            // batch and has no steps to replay.
            ++failures;
        }
    }
    std::printf("BATCH DONE %s sequences=%d failures=%d\n", layer.Name(), count - first, failures);
    std::fflush(stdout);
    return failures;
}

// Neither shrinks a failure nor repeats a leak as RunOne does: the verdict of this single run is
// the answer.
bool Replay(Layer& layer, uint64_t seed, const Steps& steps) {
    const SequenceResult r = RunSequence(layer, seed, &steps);
    if (!r.verdict.failed) {
        std::printf("REPLAY RESULT ok (%lu ms)\n", r.ms);
    } else {
        std::printf("REPLAY RESULT FAIL rule=%s step=%d: %s\n", r.verdict.rule.c_str(), r.verdict.step + 1,
                    r.verdict.text.c_str());
    }
    std::fflush(stdout);
    return !r.verdict.failed;
}

}  // namespace model
