// IBSIM_ controls of the replay (sim_replay.h).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ibsim_control.h"
#include "sim_replay.h"

#define IBSIM_EXPORT extern "C" int WINAPI

IBSIM_EXPORT IBSIM_StartReplay(const char* path, int flags) {
    if (!path || !*path || (flags & ~(IBSIM_REPLAY_FAST | IBSIM_REPLAY_ACCEPT_CUT))) return IBSIM_ERR_INVALID_PARAM;
    const int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (n <= 0) return IBSIM_ERR_INVALID_PARAM;
    std::wstring wide(static_cast<std::size_t>(n - 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], n);
    std::string error;
    const int replayFlags = ((flags & IBSIM_REPLAY_FAST) ? sim::replay::kFastTiming : 0) |
                            ((flags & IBSIM_REPLAY_ACCEPT_CUT) ? sim::replay::kAcceptCut : 0);
    return sim::replay::Start(wide, replayFlags, std::wstring(), &error) == 0 ? IBSIM_STATUS_OK : IBSIM_ERR_INVALID_PARAM;
}

IBSIM_EXPORT IBSIM_StopReplay(void) {
    sim::replay::Stop();
    return IBSIM_STATUS_OK;
}

IBSIM_EXPORT IBSIM_GetReplayReport(char* buffer, int size) {
    const std::string text = sim::replay::Report();
    if (buffer) {
        if (size <= 0) return IBSIM_ERR_INVALID_PARAM;
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}
