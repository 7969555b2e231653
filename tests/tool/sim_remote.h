// The blocks a test writes into the tool's memory for tool_sim_remote.dll.
#pragma once

namespace tooltest {

struct RemoteSimCall {
    char name[48];  // an IBSIM_ export of the simulated scanner library
    int argc;       // 0 to 3 integer arguments
    int args[3];
    int status;     // what the call returned
};

// The text of a menu item of the tool, read where the menu lives.
struct RemoteMenuText {
    unsigned long long menu;  // the HMENU
    unsigned id;              // the item's command
    int length;               // what GetMenuStringW returned
    wchar_t text[128];
};

constexpr int kRemoteNoCall = -9001;      // no block, or more arguments than supported
constexpr int kRemoteNoFunction = -9002;  // no simulated scanner library, or no such export
constexpr int kRemoteNotRun = -9003;      // the helper could not be loaded or run in the tool

}  // namespace tooltest
