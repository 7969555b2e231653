// The command line of klix_replay.
#pragma once
#include <string>

struct ReplayOptions {
    std::wstring recording;  // the station's .rec file
    std::wstring client;     // empty: the recorded KLIX_ calls are made again
    std::wstring expect;     // the client's output then (with --client)
    std::wstring env;        // the station's KLIX.env, its options used too
    std::wstring work;       // work folder; empty: <recording>.replay
    bool fast = false;
    bool acceptCut = false;
    int show = 10;           // differences shown of each kind
    int timeoutMs = 0;       // 0: twice the recording's length and a minute
};

const char* ReplayUsage();
// False with `error` set on a bad command line; `help` for --help.
bool ParseReplayOptions(int argc, wchar_t** argv, ReplayOptions* out, bool* help, std::string* error);
