// What the random test's child plays besides the libraries: the client's
// windows on the main thread (a top-level window for the preview, a hidden
// one that counts the messages posted or sent to it), the simulator's
// controls the model needs beyond the shared ones, and the journal.
#pragma once
#include <windows.h>

#include <string>

#include "ibsim_control.h"
#include "attack_sim.h"
#include "sim_control.h"

namespace model {

// Messages of the hidden window.
constexpr UINT kPostedMessage = WM_APP + 40;  // posted by a client action
constexpr UINT kSentMessage = WM_APP + 41;    // sent by a callback on the library's thread

// Created once per process, before any counters are taken.
HWND PreviewParent();
HWND MessageWindow();
// Messages the hidden window has handled so far.
long PostedHandled();
long SentHandled();

// The simulator's controls that neither tests/capture/sim_control.h nor
// tests/attack/attack_sim.h binds (those are Sim() and attack::Sim2()).
struct SimMore {
    decltype(&IBSIM_FailNextCalls) FailNextCalls = nullptr;
    decltype(&IBSIM_FailNextOpen) FailNextOpen = nullptr;
    decltype(&IBSIM_FireInitProgress) FireInitProgress = nullptr;
    decltype(&IBSIM_AtNextCall) AtNextCall = nullptr;
    decltype(&IBSIM_WaitHeldCall) WaitHeldCall = nullptr;
    decltype(&IBSIM_ReleaseHeldCall) ReleaseHeldCall = nullptr;
};
const SimMore& Sim3();

// The whole journal, and the journal emptied.
std::string Journal();
void ClearJournal();

// Waits until the simulator has delivered every queued event, handling the
// thread's messages meanwhile (a callback may be sending one to it); false
// when `ms` (times the machine's time scale) ran out first.
bool WaitIdlePumping(int ms);

// From now on every message box this thread opens is counted and refused
// before its window exists (MessageBox then returns 0): under Wine without a
// window manager, taking a top-level window down again costs 2 s, and the
// guidance box of a refused picture would cost every refusal that much.
void RefuseMessageBoxes();
long MessageBoxesRefused();

// Handles the thread's messages for `ms` milliseconds; a WM_QUIT met is
// taken out of the queue and reported.
bool PumpFor(DWORD ms);

}  // namespace model
