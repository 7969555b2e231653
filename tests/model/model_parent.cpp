/*
 * Runs random sequences in child processes and turns the lines they print into findings, with a
 * report and a replay command. RunRandom starts a child and reads its output; when the child ended
 * early, it recovers the sequence under way from the step file and starts another child beyond it.
 * A crash or hang is shrunk here, by replaying candidates through ReplayInChild, because the
 * process that met it is gone. The caller's set of rules already shrunk goes to each new child and
 * grows with what comes back.
 */
#include "model_parent.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "scale.h"
#include "shrink.h"

namespace modeltest {
namespace {

constexpr int kBatchTimeoutMs = 1800000;
constexpr int kReplayTimeoutMs = 120000;
// Each shrinking run here costs a whole process and may last up to kReplayTimeoutMs, so 40 runs
// could take 80 minutes at worst.
constexpr int kParentShrinkBudget = 40;

bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // A carriage return left at the end would defeat the suffix test for " ok" in RunRandom.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// The value ends at a space or a colon: in "seed=77 rule=leak step=5: text" the key "step" gives
// "5". A missing key gives an empty string, which the callers' number parsing turns into 0.
std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    if (at == std::string::npos) return std::string();
    const size_t from = at + key.size() + 1;
    const size_t end = line.find_first_of(" :", from);
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// "CRASH model:<layer>:<seed>:<step>:<token> step - ..." -> the rule
// ("crash:<op>" or "hang:<op>", after the step under way) and the step.
bool CrashOrHang(const std::string& line, std::string* rule, int* step) {
    const bool crash = StartsWith(line, "CRASH model:");
    const bool hang = StartsWith(line, "HANG model:");
    // Neither output is touched on this path, so RunRandom keeps the fallback rule it set
    // beforehand.
    if (!crash && !hang) return false;
    std::istringstream in(line.substr(line.find("model:") + 6));
    std::string layer, seed, index, op;
    std::getline(in, layer, ':');
    std::getline(in, seed, ':');
    std::getline(in, index, ':');
    in >> op;
    // Only the part of the token before its first colon names the rule: with index 4 and a token
    // such as "open:2", a crash gives "crash:open" and step 4. The step still counts from 0 here;
    // callers add 1.
    op = op.substr(0, op.find(':'));
    *rule = std::string(crash ? "crash:" : "hang:") + op;
    *step = std::atoi(index.c_str());
    return true;
}

// The step file the child left: its layer, seed and steps.
bool ReadStepFile(const klixtest::ScenarioDir& dir, std::string* layer, uint64_t* seed, model::Steps* steps) {
    const std::vector<std::string> lines = Lines(dir.ReadFile("model_steps.txt"));
    if (lines.empty()) return false;
    std::istringstream head(lines[0]);
    unsigned long long s = 0;
    head >> *layer >> s;
    *seed = s;
    steps->clear();
    // After the head line with layer and seed comes one token a line; lines that do not parse are
    // left out of the sequence.
    for (size_t i = 1; i < lines.size(); ++i) {
        model::Step st;
        if (!lines[i].empty() && model::ParseToken(lines[i], &st)) steps->push_back(st);
    }
    return true;
}

// The same words the child's replay command takes after "replay", so the line can be passed to it
// as it stands.
std::string ReplayLine(const std::string& layer, uint64_t seed, const model::Steps& steps) {
    return layer + " " + std::to_string(seed) + " " + model::Tokens(steps);
}

// A crash or a hang: the steps shrunk by replaying them in fresh children.
Finding ShrinkInChildren(const klixtest::ScenarioDir& dir, const std::string& layer, uint64_t seed,
                         const model::Steps& steps, const std::string& rule, int step, const std::string& line) {
    Finding f;
    f.layer = layer;
    f.seed = seed;
    f.rule = rule;
    // Tells the shrinker the 1-based step at which a candidate fails, or 0 when it holds or breaks
    // a different rule; otherwise shrinking could drift to another failure. A failure numbered
    // beyond the last step is capped at the candidate's length, so step 6 of 5 becomes 5.
    auto failsAt = [&](const model::Steps& candidate) {
        const ReplayOutcome o = ReplayInChild(dir, layer, seed, candidate);
        return o.rule == rule ? std::min<int>(o.step, static_cast<int>(candidate.size())) : 0;
    };
    const model::ShrinkResult s = model::Shrink(steps, step, failsAt, kParentShrinkBudget);
    f.replay = ReplayLine(layer, seed, s.steps);
    std::ostringstream r;
    r << "FAILURE " << layer << " seed=" << seed << " rule=" << rule << " step=" << step << ": " << line << "\n";
    r << "SHRUNK " << layer << " seed=" << seed << " rule=" << rule << " steps=" << s.steps.size()
      << " from=" << steps.size() << " runs=" << s.runs << (s.complete ? "" : " (budget used up)") << " (in fresh children)\n";
    for (size_t i = 0; i < s.steps.size(); ++i) r << "  " << i + 1 << ". " << model::Token(s.steps[i]) << "\n";
    r << "REPLAY " << f.replay << "\n";
    f.report = r.str();
    return f;
}

}  // namespace

klixtest::ScenarioSetup ModelSetup() {
    klixtest::ScenarioSetup setup;
    setup.files = {"KLIXu.dll", "KLIX_PD.dll", "model_child.exe"};
    setup.log = false;
    return setup;
}

void WriteModelSettings(const klixtest::ScenarioDir& dir) {
    dir.WriteFile("KLIX.env", "[DEBUG]\r\nDEBUGPRINT=1\r\nDEBUGLEVEL=3\r\nDEBUGPATH=" + dir.Path() + "log\r\n");
}

// An empty rule in the outcome means the sequence held. A crash or hang line replaces a result
// read before it, and its 0-based step is raised by 1.
ReplayOutcome ReplayInChild(const klixtest::ScenarioDir& dir, const std::string& layer, uint64_t seed,
                            const model::Steps& steps) {
    ReplayOutcome o;
    const klixtest::RunResult r =
        dir.Run("model_child.exe", "replay " + layer + " " + std::to_string(seed) + " " + model::Tokens(steps), kReplayTimeoutMs);
    o.output = r.output;
    for (const std::string& line : Lines(r.output)) {
        if (StartsWith(line, "REPLAY RESULT FAIL")) {
            o.rule = Field(line, "rule");
            o.step = std::atoi(Field(line, "step").c_str());
        }
        std::string rule;
        int step = 0;
        if (CrashOrHang(line, &rule, &step)) {
            o.rule = rule;
            o.step = step + 1;
        }
    }
    // Without a verdict or a crash line the child ended silently, so the failure is put at the
    // last step. The fallback names match those in RunRandom, which lets failsAt recognise the
    // same silent ending.
    if (o.rule.empty() && r.output.find("REPLAY RESULT ok") == std::string::npos) {
        o.rule = r.timedOut ? "hang" : "crash";
        o.step = static_cast<int>(steps.size());
    }
    return o;
}

RandomRun RunRandom(const klixtest::ScenarioDir& dir, const std::string& layer, uint64_t batchSeed, int count,
                    std::set<std::string>* shrunk, const std::string& planted) {
    RandomRun run;
    int first = 0;
    while (first < count) {
        // Rules are joined with commas, as the child splits them. A "-" stands in for an empty
        // planted rule or list, so that the later arguments keep their positions.
        std::string skip;
        for (const std::string& rule : *shrunk) skip += (skip.empty() ? "" : ",") + rule;
        const klixtest::RunResult r =
            dir.Run("model_child.exe", "batch " + layer + " " + std::to_string(batchSeed) + " " + std::to_string(first) +
                                           " " + std::to_string(count) + " " + (planted.empty() ? "-" : planted) + " " +
                                           (skip.empty() ? "-" : skip),
                    kBatchTimeoutMs);
        run.output += r.output;
        // Starts one before the first sequence, so a child that dies before its first SEQ line is
        // taken to have died in sequence "first".
        int lastSeq = first - 1;
        bool done = false, inReport = false, shrinking = false;
        std::string crashLine, report;
        Finding current;
        for (const std::string& line : Lines(r.output)) {
            if (StartsWith(line, "SEQ ")) {
                lastSeq = std::atoi(line.c_str() + 4);
                ++run.sequences;
                if (line.size() >= 3 && line.compare(line.size() - 3, 3, " ok") == 0) ++run.ok;
            }
            if (StartsWith(line, "FAILURE ")) {
                inReport = true;
                shrinking = true;
                current = Finding();
                current.layer = layer;
                current.seed = std::strtoull(Field(line, "seed").c_str(), nullptr, 10);
                current.rule = Field(line, "rule");
                current.report.clear();
                // Recorded as soon as the failure is announced, so the next child is told of it
                // even if this one dies while shrinking.
                shrunk->insert(current.rule);
                // A memory failure is complete with its one line; waiting for a REPRODUCED line
                // would hold the finding back.
                if (current.rule == "memory") {
                    current.report = line + "\n";
                    run.findings.push_back(current);
                    inReport = shrinking = false;
                    continue;
                }
            }
            if (inReport) current.report += line + "\n";
            if (StartsWith(line, "REPLAY ") && !StartsWith(line, "REPLAY RESULT")) current.replay = line.substr(7);
            // This line closes the report; until it arrives the finding exists only in "current".
            if (StartsWith(line, "REPRODUCED ")) {
                run.findings.push_back(current);
                inReport = shrinking = false;
            }
            if (StartsWith(line, "CRASH ") || StartsWith(line, "HANG ")) crashLine = line;
            if (StartsWith(line, "NOTE ")) run.notes.push_back(line);
            if (StartsWith(line, "BATCH DONE")) done = true;
        }
        if (done) break;
        // The child ended inside a sequence (or inside the shrinking of one).
        std::string stepLayer;
        uint64_t seed = 0;
        model::Steps steps;
        std::string rule = r.timedOut ? "hang" : "crash";
        int step = 0;
        if (!CrashOrHang(crashLine, &rule, &step)) step = 0;
        // The steps are read into memory before any replay child runs in the same directory.
        if (ReadStepFile(dir, &stepLayer, &seed, &steps) && !steps.empty()) {
            // The unfinished report is kept as a finding of its own; the crash or hang that cut it
            // off is then handled below as another.
            if (shrinking) {
                current.report += "(the child ended while shrinking: " + crashLine + ")\n";
                run.findings.push_back(current);
            }
            const std::string why = crashLine.empty() ? "child ended (exit " + std::to_string(r.exitCode) + ")" : crashLine;
            // insert reports true only for a rule not yet in the set, so the costly shrinking in
            // children happens once per rule, also across calls that share the set.
            if (shrunk->insert(rule).second) {
                run.findings.push_back(ShrinkInChildren(dir, stepLayer, seed, steps, rule, step + 1, why));
            } else {
                // Shrunk once already in this run: reported as it came.
                Finding f;
                f.layer = stepLayer;
                f.seed = seed;
                f.rule = rule;
                f.replay = ReplayLine(stepLayer, seed, steps);
                f.report = "FAILURE " + stepLayer + " seed=" + std::to_string(seed) + " rule=" + rule + " step=" +
                           std::to_string(step + 1) + ": " + why + " (shrunk before in this run)\nREPLAY " + f.replay + "\n";
                run.findings.push_back(f);
            }
        } else {
            // With no usable steps there is nothing to replay, and a new child would begin in the
            // same way, so the run stops here.
            Finding f;
            f.layer = layer;
            f.rule = rule;
            f.report = "child ended outside a sequence (exit " + std::to_string(r.exitCode) + "): " + crashLine + "\n";
            run.findings.push_back(f);
            break;
        }
        // If the last SEQ line was 6, the child died in sequence 7 and the next one starts at 8.
        // If it died while shrinking, sequence 6 was already reported and 7 has not run, so the
        // next one starts at 7.
        first = lastSeq + (shrinking ? 1 : 2);
    }
    return run;
}

uint64_t RunSeed() {
    char text[32] = {};
    const DWORD n = GetEnvironmentVariableA("KLIX_MODEL_SEED", text, sizeof text);
    // The call returns 0 for an unset variable and the needed size when the buffer is too small,
    // so a value of 32 characters or more counts as unset and the clock supplies the seed.
    if (n > 0 && n < sizeof text) return std::strtoull(text, nullptr, 10);
    return model::ClockSeed();
}

double LongRunMinutes() {
    char text[32] = {};
    const DWORD n = GetEnvironmentVariableA("KLIX_MODEL_MINUTES", text, sizeof text);
    if (n > 0 && n < sizeof text) return std::atof(text);
    // An unset, empty or overlong value gives 0 minutes, the same as text that is not a number.
    return 0;
}

}  // namespace modeltest
