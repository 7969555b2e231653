// Sequences the random test found and shrank, replayed as fixed tests: each
// broke a rule of the model when it was found (named after what it showed)
// and must hold now. All run in one child process, which starts again after
// a sequence that crashed or hung it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "model_parent.h"

namespace {

struct Found {
    const char* name;
    const char* replay;  // "<layer> <seed> <tokens>", as the REPLAY line printed it
};

const Found kFound[] = {
    // KLIX_: handles and the device list.
    {"a closed handle is refused, never reaching the library", "klix 1 open:1 close:0 dev:0:0 dev:0:1 dev:0:2 dev:0:3 cb7:0:0 close:0"},
    {"a handle never handed out is refused", "klix 1 dev:-1:0 dev:-1:1 dev:-1:2 dev:-1:3 close:-1 cb7:-1:1"},
    {"handle values are not handed out again", "klix 1 open:0 close:0 open:1 close:0 open:0 opens:0:0"},
    {"an open by index after a pull nobody was told of opens the scanner listed", "klix 1 count unplug:0:0 open:0"},
    {"an open by serial of a pulled scanner opens no other one", "klix 1 count unplug:1:0 opens:1:0"},
    {"KLIX_UnloadLibrary inside the unplug notice", "klix 1 reg0 open:2 cb0:3 unplug:2:0"},
    {"KLIX_CloseAllDevice inside the unplug notice", "klix 1 reg0 open:2 cb0:4 unplug:2:0"},
    {"a close while the device's callback sends the closing thread a message", "klix 1 open:0 cb7:0:1 fire7:0:1"},
    {"KLIX_CloseAllDevice while a callback sends a message", "klix 1 open:0 cb7:0:1 fire7:0:2"},
    {"KLIX_UnloadLibrary while a callback sends a message", "klix 1 open:0 cb7:0:1 fire7:0:3"},
    {"a close while the callback closes its own device", "klix 1 open:0 cb7:0:2 fire7:0:1"},
    {"the unplug notice comes when a record read fails during it", "klix 1 open:2 reg0 fail:1:0 unplug:2:0"},
    {"an open stays with the scanner listed when another is plugged in right after the library's open",
     "klix 1 count unplug:0:0 openat:1:0:1:0:1"},
    {"a scanner whose record read fails once during another's unplug has not left", "klix 1 reg0 opens:1:0 fail:1:0 unplug:0:0"},
    {"an open scanner's entry describes that scanner after a pull inside the open", "klix 1 count openat:1:1:0:0:1"},
    {"a scanner pulled inside another's open is still reported to the event-0 client",
     "klix 1 unplug:1:0 open:1 unplug:0:0 openat:0:2:1:0:1 reg0 openat:0:0:0:2:0"},
    {"a scanner plugged in while the list is read makes no open scanner leave",
     "klix 664619725332 unplug:0:0 openat:1:1:1:0:1 reg0 unplug:0:0"},
    // NTGTEN_: pictures.
    {"a result with a failing status gives no image (FINGER)", "pd 1 init finit:0 live person:1 take:0:1:2:1"},
    {"a result with a failing status gives no image (PALM)", "pd 1 init pinit:0 live person:1 take:1:1:3:1"},
    {"the finger count of an earlier capture does not let a picture through", "pd 1 init finit:0 live person:1 take:0:0:0 live take:0:1:0:1"},
    {"a picture with no finger on the platen is refused", "pd 1 init finit:0 live person:2 take:0:1:0:1"},
    {"a WM_QUIT posted during the wait leaves the client's timers running", "pd 1 init finit:0 live person:1 take:0:1:0:7:1"},
    {"the success beep sounds before the picture returns", "pd 1 init finit:0 job:1 live person:1 take:0:1:0:15"},
    {"a live whose question whether the capture runs fails keeps the running capture's finger",
     "pd 113672122337 init finit:0 live person:0 fault:7:0 live take:0:1:0:0:0:0"},
    {"a freeze whose question whether the capture runs fails still stops the capture",
     "pd 732598234624 init pinit:0 live person:0 fault:7:0 freeze take:1:0:0:0:0"},
    {"the older routine's result ending the capture starts none (a later picture of the older routine)",
     "pd 343085604160 init finit:0 live person:0 take:2:1:0:0:15 take:2:0:0:0:0"},
    {"the older routine's result ending the capture starts none (a later picture)",
     "pd 482522949795 init finit:0 live person:0 take:2:1:0:15 take:0:0:0:0:0"},
    {"MAIN_Init on a list older than a pull and a plug-in opens a scanner KLIXu listed",
     "pd 364802686751 cfg:0:1:2 check unplug:0 init plug:0 init"},
};

TEST(ModelReplay, FoundSequencesHold) {
    klixtest::ScenarioDir dir(modeltest::ModelSetup());
    modeltest::WriteModelSettings(dir);
    std::string file;
    const size_t count = sizeof kFound / sizeof kFound[0];
    for (const Found& f : kFound) file += std::string(f.name) + "|" + f.replay + "\n";
    dir.WriteFile("found.txt", file);
    std::vector<std::string> outcome(count, "not run");
    size_t first = 0;
    while (first < count) {
        const klixtest::RunResult r = dir.Run("model_child.exe", "fixed " + dir.Path() + "found.txt " + std::to_string(first), 300000);
        std::istringstream lines(r.output);
        std::string line, ended;
        long running = -1;
        bool done = false;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            unsigned long i = 0;
            char word[16] = {};
            if (std::sscanf(line.c_str(), "FIXED %lu %15s", &i, word) == 2 && i < count) {
                if (std::string(word) == "START") running = static_cast<long>(i);
                else {
                    outcome[i] = line.substr(line.find(word));
                    running = -1;
                }
            }
            if (line.rfind("CRASH ", 0) == 0 || line.rfind("HANG ", 0) == 0) ended = line;
            if (line == "FIXED DONE") done = true;
        }
        if (done || running < 0) break;
        outcome[running] = "FAIL " + (ended.empty() ? "child ended (exit " + std::to_string(r.exitCode) + ")" : ended);
        first = static_cast<size_t>(running) + 1;
    }
    for (size_t i = 0; i < count; ++i) {
        std::printf("%-4s %s: %s\n", outcome[i] == "ok" ? "ok" : "FAIL", kFound[i].name, outcome[i].c_str());
        EXPECT_EQ(outcome[i], "ok") << kFound[i].name << "; replay: " << kFound[i].replay;
    }
}

}  // namespace
