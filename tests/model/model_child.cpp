// The random test's child program:
//   batch <layer> <batch seed> <first> <count> [planted rule|-] [rules shrunk before, comma-separated|-]
//   replay <layer> <seed> <token>...
//   seq <layer> <sequence seed>
//   fixed <file> <first>
// <layer> is "klix" or "pd". A crash or a hang prints one line naming the
// layer, seed and step (child_guard.h) and ends the process.
#define KLIX_SCENARIO_MAIN
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "model_guard.h"
#include "client.h"
#include "klix_layer.h"
#include "pd_layer.h"
#include "scenario_child.h"
#include "sequence_run.h"

namespace {

std::unique_ptr<model::Layer> LayerNamed(const std::string& name) {
    if (name == "klix") return model::NewKlixLayer();
    if (name == "pd") return model::NewPdLayer();
    std::printf("FAIL: no layer \"%s\"\n", name.c_str());
    return nullptr;
}

void Prepare(model::Layer& layer) {
    model::StartGuard();
    model::RefuseMessageBoxes();
    // Windows of the client exist before any sequence counts the process's objects.
    model::PreviewParent();
    model::MessageWindow();
    model::Sim3();
    const model::Steps warm = layer.WarmUp();
    const std::string planted = layer.planted;
    layer.planted.clear();
    const model::SequenceResult r = model::RunSequence(layer, 0, &warm, true);
    layer.planted = planted;
    std::printf("WARM-UP %s %s %lu ms\n", layer.Name(), r.verdict.failed ? ("broke " + r.verdict.rule).c_str() : "held", r.ms);
    std::fflush(stdout);
}

}  // namespace

SCENARIO(batch) {
    if (args.size() < 4) {
        std::printf("FAIL: batch <layer> <seed> <first> <count> [planted]\n");
        klixchild::Fail(__FILE__, __LINE__, "arguments");
        return;
    }
    std::unique_ptr<model::Layer> layer = LayerNamed(args[0]);
    if (!layer) return;
    if (args.size() > 4 && args[4] != "-") layer->planted = args[4];
    std::set<std::string> shrunk;
    if (args.size() > 5 && args[5] != "-") {
        std::istringstream rules(args[5]);
        std::string rule;
        while (std::getline(rules, rule, ',')) shrunk.insert(rule);
    }
    Prepare(*layer);
    const uint64_t seed = std::strtoull(args[1].c_str(), nullptr, 10);
    const int failures = model::RunBatch(*layer, seed, std::atoi(args[2].c_str()), std::atoi(args[3].c_str()), &shrunk);
    if (failures) klixchild::Fail(__FILE__, __LINE__, std::to_string(failures) + " sequences failed");
    model::EndChild();
}

SCENARIO(replay) {
    if (args.size() < 2) {
        klixchild::Fail(__FILE__, __LINE__, "replay <layer> <seed> <token>...");
        return;
    }
    std::unique_ptr<model::Layer> layer = LayerNamed(args[0]);
    if (!layer) return;
    model::Steps steps;
    for (size_t i = 2; i < args.size(); ++i) {
        model::Step s;
        if (!model::ParseToken(args[i], &s)) {
            klixchild::Fail(__FILE__, __LINE__, "bad step " + args[i]);
            return;
        }
        steps.push_back(s);
    }
    Prepare(*layer);
    if (!model::Replay(*layer, std::strtoull(args[1].c_str(), nullptr, 10), steps))
        klixchild::Fail(__FILE__, __LINE__, "the replayed sequence broke a rule");
    model::EndChild();
}


// seq <layer> <sequence seed>: the one generated sequence of that seed, shrunk
// when it fails (the seeds of the SEQ lines).
SCENARIO(seq) {
    if (args.size() < 2) {
        klixchild::Fail(__FILE__, __LINE__, "seq <layer> <seed>");
        return;
    }
    std::unique_ptr<model::Layer> layer = LayerNamed(args[0]);
    if (!layer) return;
    Prepare(*layer);
    std::set<std::string> shrunk;
    if (model::RunOne(*layer, std::strtoull(args[1].c_str(), nullptr, 10), &shrunk))
        klixchild::Fail(__FILE__, __LINE__, "the sequence broke a rule");
    model::EndChild();
}

// fixed <file> <first>: the sequences of the file, one a line
// "<name>|<layer> <seed> <token>...", from line <first> on; each prints
// "FIXED <i> START" before it runs and "FIXED <i> ok" or
// "FIXED <i> FAIL <rule>: <what>" after it.
SCENARIO(fixed) {
    if (args.size() < 2) {
        klixchild::Fail(__FILE__, __LINE__, "fixed <file> <first>");
        return;
    }
    std::vector<std::string> lines;
    {
        std::ifstream in(args[0]);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
    }
    std::unique_ptr<model::Layer> klix = model::NewKlixLayer(), pd = model::NewPdLayer();
    model::StartGuard();
    model::RefuseMessageBoxes();
    model::PreviewParent();
    model::MessageWindow();
    model::Sim3();
    bool warm[2] = {false, false};
    for (size_t i = static_cast<size_t>(std::atoi(args[1].c_str())); i < lines.size(); ++i) {
        std::istringstream in(lines[i].substr(lines[i].find('|') + 1));
        std::string layerName, token;
        unsigned long long seed = 0;
        in >> layerName >> seed;
        model::Steps steps;
        while (in >> token) {
            model::Step s;
            if (model::ParseToken(token, &s)) steps.push_back(s);
        }
        model::Layer& layer = layerName == "pd" ? *pd : *klix;
        bool& w = warm[layerName == "pd" ? 1 : 0];
        if (!w) {
            const model::Steps up = layer.WarmUp();
            model::RunSequence(layer, 0, &up, true);
            w = true;
        }
        std::printf("FIXED %zu START\n", i);
        std::fflush(stdout);
        const model::SequenceResult r = model::RunSequence(layer, seed, &steps);
        if (r.verdict.failed) {
            std::printf("FIXED %zu FAIL %s: step %d: %s\n", i, r.verdict.rule.c_str(), r.verdict.step + 1,
                        r.verdict.text.c_str());
            klixchild::Fail(__FILE__, __LINE__, lines[i]);
        } else {
            std::printf("FIXED %zu ok\n", i);
        }
        std::fflush(stdout);
    }
    std::printf("FIXED DONE\n");
    model::EndChild();
}
